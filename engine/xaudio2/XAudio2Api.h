#pragma once

// The XAudio2 2.7 interfaces as the cross compiler's header describes them, and the
// conversions between its 2.7 voice types and the later-version types that some of its
// method signatures name for the same objects.

#include <windows.h>

#include <xaudio2.h>

namespace engine {

// Returns a 2.7 voice (source, submix or mastering) as the voice type that sends and
// output matrices name.
inline IXAudio2Voice* asVoice(IXAudio27Voice* voice) { return reinterpret_cast<IXAudio2Voice*>(voice); }

} // namespace engine
