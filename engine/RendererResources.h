#pragma once

#include "Font.h"
#include "Material.h"
#include "RenderableMesh.h"
#include "RenderableShader.h"
#include "RenderableTexture.h"

#include "core/src/Array.h"
#include "core/src/Ref.h"

namespace engine {

// The default resources of a renderer, kept alive by one counted handle each until the
// renderer goes; each back end fills it in its own way.
struct RendererResources {
    core::Array<core::Ref<RenderableTexture>> textures;
    core::Array<core::Ref<RenderableMesh>> meshes;
    core::Array<core::Ref<RenderableShader>> shaders;
    core::Array<core::Ref<Material>> materials;
    core::Array<core::Ref<Font>> fonts;

    RendererResources() = default;
    RendererResources(const RendererResources&) = delete;
    RendererResources& operator=(const RendererResources&) = delete;
    // Lets go of the resources, users before what they use: fonts, materials, shaders,
    // meshes, textures.
    ~RendererResources();
};

} // namespace engine
