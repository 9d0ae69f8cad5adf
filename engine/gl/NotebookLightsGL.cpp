/*
 * Turns a frame's visible lights into a main light pointer and fixed arrays of view-space
 * positions, colours and inverse ranges for the notebook shaders; the two free functions also
 * serve the main light at draw time.
 */
#include "NotebookLightsGL.h"

#include "engine/LightEntity.h"
#include "engine/Node.h"

#include <cfloat>

namespace engine {

float notebookInverseRange(float range) { return range > 0.0f ? 1.0f / range : FLT_MAX; }

core::Vec3 notebookLightPosition(const LightEntity& light, const core::Mat4x3& worldToView) {
    Node* owner = light.getOwner();
    const core::Vec3 world = owner ? owner->getLocalToWorldMatrix().translation : core::Vec3();
    return world * worldToView;
}

void NotebookLightsGL::choose(const core::Array<LightEntity*>& lights, const core::Mat4x3& worldToView) {
    mainLight = nullptr;
    used = 0;
    for (LightEntity* light : lights) {
        if (light->getPrimaryLight()) {
            mainLight = light;
        } else if (used < SLOT_COUNT) {
            colour[used] = light->getColor();
            position[used] = notebookLightPosition(*light, worldToView);
            invRange[used] = notebookInverseRange(light->getLightRange());
            ++used;
        }
    }
    // Values left from an earlier frame must go, since all six slots are uploaded whatever used
    // says.
    for (int i = used; i < SLOT_COUNT; ++i) {
        colour[i] = core::Vec3();
        position[i] = core::Vec3();
        invRange[i] = 1.0f;
    }
}

} // namespace engine
