// Records the window's error boxes instead of showing them, for as long as it lives.
#pragma once

#include "app/guard.h"

#include <QStringList>

namespace testing {

struct ErrorBoxes {
    ErrorBoxes()
    {
        previous = app::SetErrorHandler([this](QWidget *, const QString &message) { messages << message; });
    }
    ~ErrorBoxes() { app::SetErrorHandler(previous); }
    ErrorBoxes(const ErrorBoxes &) = delete;
    ErrorBoxes &operator=(const ErrorBoxes &) = delete;

    QStringList messages;
    app::ErrorHandler previous;
};

} // namespace testing
