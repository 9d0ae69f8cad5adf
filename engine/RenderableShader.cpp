#include "RenderableShader.h"

#include "Renderer.h"

#include "core/src/Array.h"

namespace engine {

namespace {

// Every shader that exists, so that a renderer's destruction reaches those it made;
// constant-initialised, so it is valid from static initialisation to exit.
core::Array<RenderableShader*> allShaders;

} // namespace

RenderableShader::RenderableShader() : m_renderer(Renderer::getActive()) {
    allShaders.append(this);
}

RenderableShader::~RenderableShader() {
    allShaders.removeValue(this);
}

void RenderableShader::releaseRenderer(Renderer* renderer) {
    for (RenderableShader* shader : allShaders) {
        if (shader->m_renderer == renderer) {
            shader->m_renderer = nullptr;
        }
    }
}

} // namespace engine
