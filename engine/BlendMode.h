#pragma once

namespace engine {

// How a colour meets what is already drawn, for materials and immediate-mode drawing
// (script names "Opaque", "Additive", "Modulative", "Translucent").
enum BlendMode {
    BLEND_MODE_OPAQUE = 0,
    BLEND_MODE_ADDITIVE = 1,
    BLEND_MODE_MODULATIVE = 2,
    BLEND_MODE_TRANSLUCENT = 3,
};

} // namespace engine
