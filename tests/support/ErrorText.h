#pragma once

#include "Exception.h"

#include <functional>

// The message of the Exception that action throws, or "<no error>".
inline QString ErrorText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}
