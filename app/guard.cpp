/*
 * Keeps one process-wide handler in a function-local static; ShowError calls it while it is set,
 * or else shows the critical box titled with the application name.
 */
#include "app/guard.h"

#include <QApplication>
#include <QMessageBox>

namespace app {

namespace {
ErrorHandler &Handler()
{
    static ErrorHandler handler;
    return handler;
}
} // namespace

ErrorHandler SetErrorHandler(ErrorHandler handler)
{
    // Hands back the handler being replaced, so a caller can put it back later.
    return std::exchange(Handler(), std::move(handler));
}

void ShowError(QWidget *parent, const QString &message)
{
    if (Handler()) {
        Handler()(parent, message);
        return;
    }
    QMessageBox::critical(parent, QApplication::applicationName(), message, QMessageBox::Ok);
}

} // namespace app
