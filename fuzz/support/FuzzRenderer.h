#pragma once

#include "support/MeshRenderer.h"

namespace fuzzing {

// Makes the test renderer the active one (once), so that readers can make renderable
// meshes, which keep a copy of their mesh; forgets the calls it recorded before.
inline void useMeshRenderer() {
    static testing_support::MeshRenderer* const renderer = new testing_support::MeshRenderer;
    renderer->calls.clear();
}

} // namespace fuzzing
