#pragma once

#include "core/src/Exception.h"

namespace engine {

// Thrown when an XAudio2 call (or a platform call the back end needs) fails; the text
// names the call.
class Exception_XA2Error : public core::Exception {
public:
    explicit Exception_XA2Error(const char* call) : core::Exception("XAudio2 error in %s", call) {}
};

} // namespace engine
