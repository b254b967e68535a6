// The one place a click's escaping error turns into the standard error box.
#pragma once

#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

namespace app {

// Shows `message` in the standard error box (error icon, OK button) over `parent`.
void ShowError(QWidget *parent, const QString &message);

// Replaces the error box (tests record the messages instead of showing a modal box).
// Returns the previous handler; an empty function restores the box.
using ErrorHandler = std::function<void(QWidget *parent, const QString &message)>;
ErrorHandler SetErrorHandler(ErrorHandler handler);

// Runs a click handler; an exception that escapes it ends it where it was raised and is shown
// in the error box. Whatever the handler changed before stays changed.
template <typename Handler>
void Guarded(QWidget *parent, Handler &&handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        ShowError(parent, QString::fromUtf8(error.what()));
    } catch (...) {
        ShowError(parent, QString());
    }
}

} // namespace app
