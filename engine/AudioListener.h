#pragma once

#include "Node.h"

namespace engine {

// The ear: a scene node whose world transform places the listener (row 2 of the basis
// is the front, row 1 the top) and whose gain scales everything it hears.
class AudioListener : public Node {
public:
    ~AudioListener() override = default;

    // Sets the gain.
    virtual void setVolume(float volume) = 0;
    // Returns the gain.
    virtual float getVolume() = 0;

protected:
    AudioListener() = default;
};

} // namespace engine
