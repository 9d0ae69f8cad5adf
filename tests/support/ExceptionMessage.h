#pragma once

#include "core/src/Exception.h"

#include <functional>
#include <string>

namespace testing_support {

// Returns the message of the core::Exception that action throws, or "<no exception>";
// an exception of any other type escapes and fails the test.
inline std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const core::Exception&) {
        return core::Exception::getMessage();
    }
    return "<no exception>";
}

} // namespace testing_support
