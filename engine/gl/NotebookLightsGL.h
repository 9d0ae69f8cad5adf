#pragma once

#include "core/src/Array.h"
#include "core/src/Mat4x3.h"
#include "core/src/Vec3.h"

namespace engine {

class LightEntity;

// The lights of the notebook renderer's opaque pass: one main light and six vertex-light
// slots, chosen from a frame's visible lights in their order. A light flagged primary
// becomes the main light (the last one flagged wins, and flagged lights take no slot);
// every other light, whatever its type, takes the next slot while one is free, with its
// colour, its node's position in view space and its inverse range. Free slots hold
// colour 0, position 0 and inverse range 1.
struct NotebookLightsGL {
    static constexpr int SLOT_COUNT = 6;

    LightEntity* mainLight = nullptr;
    core::Vec3 colour[SLOT_COUNT];
    core::Vec3 position[SLOT_COUNT];
    float invRange[SLOT_COUNT] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    int used = 0;

    // Chooses the lights of a frame for a camera's world-to-view matrix.
    void choose(const core::Array<LightEntity*>& lights, const core::Mat4x3& worldToView);
};

// Returns the inverse of a light's range for the shaders; a range of 0 or less reaches
// nothing, given as the largest float (finite, so the shaders' products stay numbers).
float notebookInverseRange(float range);
// Returns a light's node position in view space (the origin for a light without node).
core::Vec3 notebookLightPosition(const LightEntity& light, const core::Mat4x3& worldToView);

} // namespace engine
