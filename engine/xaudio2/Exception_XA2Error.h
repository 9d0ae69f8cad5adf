#pragma once

#include "core/src/Exception.h"

namespace engine {

// Thrown when an XAudio2 call (or a platform call the back end needs) fails; the text
// names the call.
class Exception_XA2Error : public core::Exception {
public:
    // Selects the error of a system without an audio output device.
    enum NoOutputDevice { NO_OUTPUT_DEVICE };

    explicit Exception_XA2Error(const char* call) : core::Exception("XAudio2 error in %s", call) {}
    explicit Exception_XA2Error(NoOutputDevice) : core::Exception("XAudio2 found no audio output device") {}
};

} // namespace engine
