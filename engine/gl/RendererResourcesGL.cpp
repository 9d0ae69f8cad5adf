/*
 * Builds the GL renderer's default textures, meshes, font, shader and material, and publishes each
 * through a process-wide pointer. The constructor hands every object to the record's own lists,
 * which keep the references, so the pointers are plain views and own nothing. The small helpers
 * make an object, append it to its list and return the GL type for the pointer. The destructor
 * walks the same lists and nulls the pointers that still aim at this record's objects.
 */
#include "RendererResourcesGL.h"

#include "RenderableMeshGL.h"
#include "RenderableShaderGL.h"
#include "RenderableTextureGL.h"

#include "engine/Font.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/RotationTable.h"

#include "core/src/Image.h"

namespace engine {

// These do not keep their targets alive; the lists of the record that set them do. A second record
// built later overwrites them all.
RenderableTextureGL* whiteTextureGL = nullptr;
RenderableTextureGL* flatNormalTextureGL = nullptr;
RenderableTextureGL* rotationTextureGL = nullptr;
RenderableMeshGL* pointLightMeshGL = nullptr;
RenderableMeshGL* spotLightMeshGL = nullptr;
Font* defaultFontGL = nullptr;
RenderableShaderGL* postProcessShaderGL = nullptr;
Material* blitMaterialGL = nullptr;

namespace {

// Returns a new texture of an image, held by the record.
RenderableTextureGL* addTexture(RendererResources& record, const core::Image& image) {
    core::Ref<RenderableTexture> held(new RenderableTextureGL);
    held->initFromImage(image);
    record.textures.append(held);
    return static_cast<RenderableTextureGL*>(held.get());
}

// Returns a new texture of one colour (red, green, blue, alpha).
RenderableTextureGL* addPixel(RendererResources& record, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    core::Image image(1, 1);
    const uint8_t rgba[4] = {r, g, b, a};
    image.setPixel(0, 0, rgba);
    return addTexture(record, image);
}

// Returns a new renderable of a generated mesh, held by the record.
RenderableMeshGL* addMesh(RendererResources& record, Mesh* generated) {
    // The generated mesh is only the source for init and is deleted on return; the renderable is
    // what the record keeps.
    const core::ScopedPtr<Mesh> mesh(generated);
    core::Ref<RenderableMesh> held(new RenderableMeshGL);
    held->init(mesh.get(), false);
    record.meshes.append(held);
    return static_cast<RenderableMeshGL*>(held.get());
}

// Nulls the pointer only when it holds this very address, so destroying an older record leaves the
// pointers that a newer one has set.
template <typename T> void clearIfOwn(T*& pointer, const void* own) {
    if (pointer == own) {
        pointer = nullptr;
    }
}

} // namespace

RendererResourcesGL::RendererResourcesGL() {
    whiteTextureGL = addPixel(*this, 255, 255, 255, 255);
    flatNormalTextureGL = addPixel(*this, 128, 128, 255, 255);
    // The table fills the image row by row, 32 texels to a row: entry 33 lands at column 1, row 1.
    core::Image rotations(32, 32);
    const uint8_t* angles = rotationTable();
    for (int i = 0; i < ROTATION_TABLE_SIZE; ++i) {
        uint8_t rgba[4];
        rotationTexel(angles[i], rgba);
        rotations.setPixel(i % 32, i / 32, rgba);
    }
    rotationTextureGL = addTexture(*this, rotations);
    pointLightMeshGL = addMesh(*this, Mesh::createSphere(2));
    spotLightMeshGL = addMesh(*this, Mesh::createCone(10));
    core::Ref<Font> font(new Font(BUILTIN_FONT_CONSOLAS));
    fonts.append(font);
    defaultFontGL = font.get();

    // The shader comes before the material because the material is given it. Both are appended to
    // the record, so each has a holder once the local references go.
    core::Ref<RenderableShader> shader(new RenderableShaderGL);
    shader->initPostProcessShader("shaders/gl/PostProcess.fsh");
    shaders.append(shader);
    postProcessShaderGL = static_cast<RenderableShaderGL*>(shader.get());
    core::Ref<Material> blit(new Material(""));
    blit->setShader(shader.get());
    materials.append(blit);
    blitMaterialGL = blit.get();
}

RendererResourcesGL::~RendererResourcesGL() {
    for (const core::Ref<RenderableTexture>& texture : textures) {
        clearIfOwn(whiteTextureGL, texture.get());
        clearIfOwn(flatNormalTextureGL, texture.get());
        clearIfOwn(rotationTextureGL, texture.get());
    }
    for (const core::Ref<RenderableMesh>& mesh : meshes) {
        clearIfOwn(pointLightMeshGL, mesh.get());
        clearIfOwn(spotLightMeshGL, mesh.get());
    }
    for (const core::Ref<RenderableShader>& shader : shaders) {
        clearIfOwn(postProcessShaderGL, shader.get());
    }
    for (const core::Ref<Material>& material : materials) {
        clearIfOwn(blitMaterialGL, material.get());
    }
    for (const core::Ref<Font>& font : fonts) {
        clearIfOwn(defaultFontGL, font.get());
    }
}

} // namespace engine
