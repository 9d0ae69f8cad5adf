#pragma once

#include <cstdint>

namespace engine {

// The five process-wide counters of a frame. A back end's beginRender zeroes them;
// gathering sets the visible counts of the scene it gathers, and the passes add one
// draw segment per mesh segment drawn into the geometry buffer (or, in the notebook
// renderer, the frame) and one shadow segment per segment drawn into a shadow map.
struct RenderStats {
    static int32_t visibleMeshes;
    static int32_t visibleLights;
    static int32_t visibleParticles;
    static int32_t drawSegments;
    static int32_t shadowSegments;

    // Sets all five to 0.
    static void reset();
};

} // namespace engine
