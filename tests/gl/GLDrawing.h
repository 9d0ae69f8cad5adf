#pragma once

// Small scenes for the frame tests: a textured quad mesh drawn with a program of the
// default surface shader into a render target, and DDS files written to a folder.

#include "GLTestRenderer.h"

#include "support/DdsWriter.h"
#include "support/QuadMesh.h"
#include "support/TempDir.h"

#include "engine/Mesh.h"
#include "engine/MeshSegment.h"
#include "engine/gl/RenderableMeshGL.h"
#include "engine/gl/RenderableShaderGL.h"
#include "engine/gl/ShaderProgramGL.h"

#include "core/src/Mat4.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// Returns a renderable of a mesh, which it deletes.
inline std::unique_ptr<engine::RenderableMeshGL> renderableOf(engine::Mesh* mesh) {
    const std::unique_ptr<engine::Mesh> owned(mesh);
    std::unique_ptr<engine::RenderableMeshGL> renderable(new engine::RenderableMeshGL);
    renderable->init(owned.get(), false);
    return renderable;
}

// Draws a renderable with a program whose "modelViewProj" is the identity (positions
// are in clip space), "modelView" too, "diffuseMap" a texture sampled with a filter,
// "emissiveColor" black.
inline void drawWith(engine::RenderContextGL& context, engine::RenderableMeshGL& mesh, engine::ShaderProgramGL& program,
                     const engine::TextureGL& texture, int filter = 0) {
    context.useProgram(&program);
    const core::Mat4 identity;
    glUniformMatrix4fv(program.getUniformLocation(engine::UNIFORM_MODEL_VIEW_PROJ), 1, GL_FALSE, &identity.row[0].x);
    glUniformMatrix4fv(program.getUniformLocation(engine::UNIFORM_MODEL_VIEW), 1, GL_FALSE, &identity.row[0].x);
    glUniform3f(program.findUniform("emissiveColor"), 0.0f, 0.0f, 0.0f);
    context.bindTexture("diffuseMap", texture, filter, 1);
    context.drawMesh(mesh);
}

// A render target of a size with its GL texture.
struct Target {
    Target(engine::Renderer& renderer, int width, int height)
        : texture(static_cast<engine::RenderableTextureGL*>(renderer.createRenderTarget(width, height))) {}
    const engine::TextureGL& gl() const { return *texture->getTexture(); }
    std::unique_ptr<engine::RenderableTextureGL> texture;
};

// Returns the stored bytes of one A8R8G8B8 level of a size, filled by colour(x, y)
// giving red, green, blue, alpha.
template <typename Colour> std::string argbLevel(int width, int height, Colour colour) {
    std::string bytes;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::vector<uint8_t> rgba = colour(x, y);
            bytes.push_back(static_cast<char>(rgba[2]));
            bytes.push_back(static_cast<char>(rgba[1]));
            bytes.push_back(static_cast<char>(rgba[0]));
            bytes.push_back(static_cast<char>(rgba[3]));
        }
    }
    return bytes;
}

// Returns a colour as RGB 5:6:5.
inline uint16_t rgb565(int r, int g, int b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Returns one DXT colour block of a single colour.
inline std::string solidColourBlock(uint16_t colour) {
    std::string block;
    for (int i = 0; i < 2; ++i) {
        block.push_back(static_cast<char>(colour & 0xFF));
        block.push_back(static_cast<char>(colour >> 8));
    }
    block.append(4, '\0');  // every texel takes colour 0
    return block;
}

// Returns one DXT5 alpha block of a single alpha.
inline std::string solidAlphaBlock(uint8_t alpha) {
    std::string block;
    block.push_back(static_cast<char>(alpha));
    block.push_back(static_cast<char>(alpha));
    block.append(6, '\0');
    return block;
}

} // namespace testing_support
