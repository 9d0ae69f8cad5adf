#pragma once

#include "support/DdsWriter.h"
#include "support/Fuzz.h"
#include "support/MeshRenderer.h"

namespace fuzzing {

// Makes the test renderer the active one (once), so that readers can make renderable
// meshes, which keep a copy of their mesh; forgets the calls it recorded before.
inline void useMeshRenderer() {
    static testing_support::MeshRenderer* const renderer = new testing_support::MeshRenderer;
    renderer->calls.clear();
}

// Serves a small texture (an uncompressed DDS file of 8 by 4) as the file of that name,
// for readers that load the textures their files name.
inline void serveTexture(const char* name) {
    serveFile(name, testing_support::ddsFile(testing_support::DdsHeaderFields().size(8, 4), {16}));
}

} // namespace fuzzing
