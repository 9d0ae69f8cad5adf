/*
 * Reduces a display's mode list to distinct sizes, so modes that differ only in colour depth share
 * one entry.
 */
#include "DisplayModesGL.h"

#include <algorithm>

namespace engine {

void collectResolutions(const core::Array<DisplayModeGL>& modes, core::Array<Resolution>& resolutions) {
    for (const DisplayModeGL& mode : modes) {
        if (mode.bitsPerPixel < 15) {
            continue;
        }
        bool known = false;
        // The search also covers entries the caller passed in, so a second call with the same
        // modes adds nothing.
        for (const Resolution& resolution : resolutions) {
            known = known || (resolution.width == mode.width && resolution.height == mode.height);
        }
        if (!known) {
            resolutions.append(Resolution{mode.width, mode.height});
        }
    }
    std::sort(resolutions.begin(), resolutions.end(), [](const Resolution& a, const Resolution& b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
}

} // namespace engine
