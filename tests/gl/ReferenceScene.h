#pragma once

// The reference scene (support/ReferenceScene.h) with the GL frame tests' helpers.

#include "GLDrawing.h"

#include "support/ReferenceScene.h"

#include "engine/gl/RenderableTextureGL.h"

namespace testing_support {

// Returns a 1 by 1 GL texture of a colour.
inline engine::RenderableTextureGL* solidTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return static_cast<engine::RenderableTextureGL*>(solidColourTexture(r, g, b, a));
}

} // namespace testing_support
