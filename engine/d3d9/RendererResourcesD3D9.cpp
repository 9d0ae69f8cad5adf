/*
 * Creates the renderer's built-in textures, meshes, font and copy shader, and publishes them
 * through static pointers. The constructor builds each resource, appends a counted reference to
 * the matching list inherited from RendererResources, and then stores a raw pointer in a static.
 * The lists are the owners and the statics only observe. The destructor body walks the same lists
 * and clears matching statics while the objects still exist, because the inherited lists are
 * destroyed after it.
 */
#include "RendererResourcesD3D9.h"

#include "RenderableMeshD3D9.h"
#include "RenderableShaderD3D9.h"
#include "RenderableTextureD3D9.h"

#include "d3d/Texture.h"

#include "engine/Font.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/RotationTable.h"

#include "core/src/Ref.h"

#include <cstring>

namespace engine {

d3d::Texture2D* RendererResourcesD3D9::whiteTexture = nullptr;
d3d::Texture2D* RendererResourcesD3D9::flatNormalTexture = nullptr;
d3d::Texture2D* RendererResourcesD3D9::rotationTexture = nullptr;
RenderableMeshD3D9* RendererResourcesD3D9::sphereMesh = nullptr;
RenderableMeshD3D9* RendererResourcesD3D9::coneMesh = nullptr;
Font* RendererResourcesD3D9::defaultFont = nullptr;
RenderableShaderD3D9* RendererResourcesD3D9::copyShader = nullptr;
Material* RendererResourcesD3D9::copyMaterial = nullptr;

namespace {

// The copy programs: the full-screen quad's corners give texture coordinates (0, 0) at
// the top left and (1, 1) at the bottom right.
const char* const COPY_VERTEX_PROGRAM =
    "void main(float4 pos : POSITION, out float4 oPos : POSITION, out float2 oTexcoord : TEXCOORD ) { oPos = pos; "
    "oTexcoord = pos.xy * float2(0.5, -0.5) + float2(0.5, 0.5); }";
const char* const COPY_PIXEL_PROGRAM =
    "sampler2D g_sourceTex; void main(float2 texcoord : TEXCOORD, out float4 oColor : COLOR) { oColor = "
    "tex2D(g_sourceTex, texcoord); }";

// Returns a new managed A8R8G8B8 texture of one level filled with texels (row by row),
// held by the record.
d3d::Texture2D* addTexture(RendererResources& record, int width, int height, const uint32_t* texels) {
    d3d::Texture2D* texture = new d3d::Texture2D(width, height, 1, D3DFMT_A8R8G8B8, 0, D3DPOOL_MANAGED);
    const core::Ref<RenderableTexture> held(new RenderableTextureD3D9(texture));
    const D3DLOCKED_RECT locked = texture->lockRect(0);
    // Rows are copied one at a time because the driver may pad them: row y starts at y * Pitch
    // bytes in the texture but at y * width texels in the source.
    for (int y = 0; y < height; ++y) {
        memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch, texels + y * width,
               4 * static_cast<size_t>(width));
    }
    texture->unlockRect(0);
    record.textures.append(held);
    return texture;
}

// Returns a new renderable of a generated mesh, which it deletes, held by the record.
RenderableMeshD3D9* addMesh(RendererResources& record, Mesh* generated) {
    // Takes ownership first, so the generated mesh is deleted on return and also when init throws.
    const core::ScopedPtr<Mesh> mesh(generated);
    const core::Ref<RenderableMesh> held(new RenderableMeshD3D9);
    held->init(mesh.get(), false);
    record.meshes.append(held);
    return static_cast<RenderableMeshD3D9*>(held.get());
}

// Leaves a pointer alone when it holds another address, so a static that has since been set to a
// different object survives. The comparison is on plain addresses, so for meshes and shaders it
// relies on the base and the derived object starting at the same address.
template <typename T> void clearIfOwn(T*& pointer, const void* own) {
    if (pointer == own) {
        pointer = nullptr;
    }
}

} // namespace

RendererResourcesD3D9::RendererResourcesD3D9() {
    const uint32_t white = 0xFFFFFFFFu;
    whiteTexture = addTexture(*this, 1, 1, &white);
    // Alpha FF, red 80, green 80, blue FF. With the usual decoding of c * 2 - 1, 0x80 / 255 =
    // 0.502 gives about 0.004 for x and y, and blue gives 1 for z.
    const uint32_t flatNormal = 0xFF8080FFu;
    flatNormalTexture = addTexture(*this, 1, 1, &flatNormal);
    // addTexture reads 32 * 32 texels from this array, so ROTATION_TABLE_SIZE must not fall below
    // 1024.
    uint32_t rotations[ROTATION_TABLE_SIZE];
    const uint8_t* angles = rotationTable();
    for (int i = 0; i < ROTATION_TABLE_SIZE; ++i) {
        uint8_t rgba[4];
        rotationTexel(angles[i], rgba);
        // Moves the bytes from red, green, blue, alpha order into one A8R8G8B8 value: {1, 2, 3, 4}
        // becomes 0x04010203.
        rotations[i] = static_cast<uint32_t>(rgba[3]) << 24 | static_cast<uint32_t>(rgba[0]) << 16 |
                       static_cast<uint32_t>(rgba[1]) << 8 | rgba[2];
    }
    rotationTexture = addTexture(*this, 32, 32, rotations);
    sphereMesh = addMesh(*this, Mesh::createSphere(2));
    coneMesh = addMesh(*this, Mesh::createCone(10));

    const core::Ref<Font> font(new Font(1));
    // The list's reference keeps the font alive once the local one goes out of scope; the static
    // adds none.
    fonts.append(font);
    defaultFont = font.get();

    const core::Ref<RenderableShader> shader(new RenderableShaderD3D9);
    static_cast<RenderableShaderD3D9*>(shader.get())->initPostProcessText(COPY_VERTEX_PROGRAM, COPY_PIXEL_PROGRAM);
    shaders.append(shader);
    copyShader = static_cast<RenderableShaderD3D9*>(shader.get());
    const core::Ref<Material> copy(new Material(""));
    copy->setShader(shader.get());
    materials.append(copy);
    copyMaterial = copy.get();
}

RendererResourcesD3D9::~RendererResourcesD3D9() {
    for (const core::Ref<RenderableTexture>& texture : textures) {
        // The texture statics point at the Direct3D texture inside the renderable, not at the
        // renderable, so it is unwrapped before comparing. The cast requires every entry of the
        // list to be a RenderableTextureD3D9.
        const void* own = static_cast<RenderableTextureD3D9*>(texture.get())->getTexture();
        clearIfOwn(whiteTexture, own);
        clearIfOwn(flatNormalTexture, own);
        clearIfOwn(rotationTexture, own);
    }
    for (const core::Ref<RenderableMesh>& mesh : meshes) {
        clearIfOwn(sphereMesh, mesh.get());
        clearIfOwn(coneMesh, mesh.get());
    }
    for (const core::Ref<Font>& font : fonts) {
        clearIfOwn(defaultFont, font.get());
    }
    for (const core::Ref<RenderableShader>& shader : shaders) {
        clearIfOwn(copyShader, shader.get());
    }
    for (const core::Ref<Material>& material : materials) {
        clearIfOwn(copyMaterial, material.get());
    }
}

} // namespace engine
