#pragma once

#include "engine/Renderer.h"

#include "core/src/Array.h"

namespace engine {

// One mode of a display as the system lists it.
struct DisplayModeGL {
    int width;
    int height;
    int bitsPerPixel;
};

// Appends to resolutions each width and height of the modes that has at least 15 bits
// per pixel and is not there yet, then sorts the whole array by width, then height.
void collectResolutions(const core::Array<DisplayModeGL>& modes, core::Array<Resolution>& resolutions);

} // namespace engine
