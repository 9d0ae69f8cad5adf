// The pool of temporary render textures.
#include "RenderableTexture.h"

#include "Renderer.h"

#include "core/src/Exception.h"

namespace engine {

namespace {

// Constant-initialised, so valid from static initialisation to exit.
core::Array<core::Ref<RenderableTexture>> freeTextures;
core::Array<core::Ref<RenderableTexture>> texturesInUse;
// How many textures at the front of the in-use list were in use at the last resize.
// They leave the pool when handed back: their size was most likely the old frame's.
int retiredInUse = 0;

int indexOf(const core::Array<core::Ref<RenderableTexture>>& list, const RenderableTexture* texture) {
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].get() == texture) {
            return i;
        }
    }
    return -1;
}

// Takes a texture out of the in-use list before it may be destroyed, so that its
// destructor finds the list whole.
void dropInUse(int i) {
    const core::Ref<RenderableTexture> dropped(texturesInUse[i]);
    texturesInUse.removeAt(i);
    if (i < retiredInUse) {
        --retiredInUse;
    }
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
    if (i >= 0 && i < retiredInUse) {
        dropInUse(i);
    } else if (i >= 0) {
        freeTextures.append(texturesInUse[i]);
        texturesInUse.removeAt(i);
    }
}

void RenderableTexture::releaseTemporaries() {
    dropRetiredTemporaries();
    for (const core::Ref<RenderableTexture>& texture : texturesInUse) {
        freeTextures.append(texture);
    }
    texturesInUse.clear();
}

void RenderableTexture::clearTemporaries() {
    retiredInUse = 0;
    // Moved out first: a texture's destructor must not find itself in a list being emptied.
    core::Array<core::Ref<RenderableTexture>> inUse(std::move(texturesInUse));
    core::Array<core::Ref<RenderableTexture>> unused(std::move(freeTextures));
    inUse.clear();
    unused.clear();
}

void RenderableTexture::retireTemporaries() {
    core::Array<core::Ref<RenderableTexture>> unused(std::move(freeTextures));
    unused.clear();
    retiredInUse = texturesInUse.size();
}

void RenderableTexture::dropRetiredTemporaries() {
    while (retiredInUse > 0) {
        dropInUse(0);
    }
}

const core::Array<core::Ref<RenderableTexture>>& RenderableTexture::getFreeTemporaries() {
    return freeTextures;
}

const core::Array<core::Ref<RenderableTexture>>& RenderableTexture::getTemporariesInUse() {
    return texturesInUse;
}

int RenderableTexture::getRetiredTemporaryCount() {
    return retiredInUse;
}

} // namespace engine
