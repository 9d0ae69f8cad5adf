#pragma once

#include "core/src/Ref.h"

namespace engine {

class RenderContextGL;
class ShaderProgramGL;
class Texture2DGL;
class TextureGL;

// Tone mapping: turns the half-float colour buffer, whose light may exceed 1, into the
// displayable range of a target texture or the window.
class TonemapPassGL {
public:
    // Builds the program; throws core::Exception on failure.
    explicit TonemapPassGL(RenderContextGL& context);
    ~TonemapPassGL();
    TonemapPassGL(const TonemapPassGL&) = delete;
    TonemapPassGL& operator=(const TonemapPassGL&) = delete;

    // Draws the tone-mapped source into a target texture, or into the window for null,
    // over the current GL viewport.
    void render(const Texture2DGL& source, const TextureGL* target);

private:
    RenderContextGL& m_context;
    core::ScopedPtr<ShaderProgramGL> m_program;
};

} // namespace engine
