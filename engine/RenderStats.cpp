/*
 * Defines the frame counters, zero at start, and draws four of them as lines of debug text,
 * showing whatever has been counted by the time of the call.
 */
#include "RenderStats.h"

#include "DebugDraw.h"
#include "Renderer.h"

#include <cstdio>

namespace engine {

int32_t RenderStats::visibleMeshes = 0;
int32_t RenderStats::visibleLights = 0;
int32_t RenderStats::visibleParticles = 0;
int32_t RenderStats::drawSegments = 0;
int32_t RenderStats::shadowSegments = 0;

void RenderStats::reset() {
    visibleMeshes = 0;
    visibleLights = 0;
    visibleParticles = 0;
    drawSegments = 0;
    shadowSegments = 0;
}

void Renderer::drawStats() {
    const struct {
        const char* format;
        int32_t value;
    } rows[4] = {
        {"Visible meshes:   %d", RenderStats::visibleMeshes},
        {"Visible lights:   %d", RenderStats::visibleLights},
        {"Draw segments:    %d", RenderStats::drawSegments},
        {"Shadow segments:  %d", RenderStats::shadowSegments},
    };
    // The four rows land at y 120, 132, 144 and 156.
    float y = 120.0f;
    for (const auto& row : rows) {
        // A row needs at most 18 characters of label, 11 of number and the terminator.
        char line[64];
        snprintf(line, sizeof line, row.format, static_cast<int>(row.value));
        DebugDraw::drawText(line, core::Vec2(50.0f, y), DebugDraw::WHITE);
        y += 12.0f;
    }
}

} // namespace engine
