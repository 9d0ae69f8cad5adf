#pragma once

#include "Color.h"
#include "Renderer.h"

namespace engine {

// The renderer's settings that a deferred pipeline reads while it draws, copied from the
// renderer before every frame, so that both back ends' pipelines take the same ones the
// same way. The OpenGL pipeline carries the clear colour and the wireframe flag too but
// applies neither, by its design: its material pass clears to transparent black and it
// draws every pass filled.
struct DeferredSettings {
    Viewport viewport = Viewport{0, 0, 0, 0};
    Color clearColour;
    bool wireframe = false;
    bool diffuseMapping = true;
    bool normalMapping = true;
    bool renderMeshes = true;
    bool renderShadows = true;
    int textureFilter = 0;
    int shadowQuality = 0;

    // Returns the settings that a pipeline starts with before its first frame: the given
    // size as the viewport, the rest as above.
    static DeferredSettings initial(int width, int height);
    // Returns a renderer's current settings.
    static DeferredSettings of(const Renderer& renderer);
};

// Returns whether two sets of settings are the same in every field.
bool operator==(const DeferredSettings& a, const DeferredSettings& b);
inline bool operator!=(const DeferredSettings& a, const DeferredSettings& b) { return !(a == b); }

} // namespace engine
