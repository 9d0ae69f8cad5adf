// The pool of temporary render textures.
#include "RenderableTexture.h"

#include "Renderer.h"

#include "core/src/Exception.h"

namespace engine {

namespace {

// Constant-initialised, so valid from static initialisation to exit.
core::Array<core::Ref<RenderableTexture>> freeTextures;
core::Array<core::Ref<RenderableTexture>> texturesInUse;

int indexOf(const core::Array<core::Ref<RenderableTexture>>& list, const RenderableTexture* texture) {
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].get() == texture) {
            return i;
        }
    }
    return -1;
}

} // namespace

RenderableTexture* RenderableTexture::getTemporary(int width, int height) {
    for (int i = 0; i < freeTextures.size(); ++i) {
        RenderableTexture* texture = freeTextures[i].get();
        if (texture->getWidth() == width && texture->getHeight() == height) {
            texturesInUse.append(freeTextures[i]);
            freeTextures.removeAt(i);
            return texture;
        }
    }
    Renderer* renderer = Renderer::getActive();
    if (!renderer) {
        throw core::Exception("Cannot make a temporary render texture of %d by %d: there is no renderer", width,
                              height);
    }
    RenderableTexture* texture = renderer->createRenderTarget(width, height);
    if (!texture) {
        throw core::Exception("The renderer made no render target of %d by %d", width, height);
    }
    texturesInUse.append(core::Ref<RenderableTexture>(texture));
    return texture;
}

void RenderableTexture::releaseTemporary(RenderableTexture* texture) {
    const int i = indexOf(texturesInUse, texture);
    if (i >= 0) {
        freeTextures.append(texturesInUse[i]);
        texturesInUse.removeAt(i);
    }
}

void RenderableTexture::releaseTemporaries() {
    for (const core::Ref<RenderableTexture>& texture : texturesInUse) {
        freeTextures.append(texture);
    }
    texturesInUse.clear();
}

void RenderableTexture::clearTemporaries() {
    // Moved out first: a texture's destructor must not find itself in a list being emptied.
    core::Array<core::Ref<RenderableTexture>> inUse(std::move(texturesInUse));
    core::Array<core::Ref<RenderableTexture>> unused(std::move(freeTextures));
    inUse.clear();
    unused.clear();
}

void RenderableTexture::clearFreeTemporaries() {
    core::Array<core::Ref<RenderableTexture>> unused(std::move(freeTextures));
    unused.clear();
}

const core::Array<core::Ref<RenderableTexture>>& RenderableTexture::getFreeTemporaries() {
    return freeTextures;
}

const core::Array<core::Ref<RenderableTexture>>& RenderableTexture::getTemporariesInUse() {
    return texturesInUse;
}

} // namespace engine
