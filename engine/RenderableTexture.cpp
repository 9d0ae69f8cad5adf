#include "RenderableTexture.h"

#include "AssetProcessor.h"
#include "DdsFile.h"
#include "Material.h"
#include "RenderableShader.h"
#include "Renderer.h"

#include "core/src/Exception.h"
#include "core/src/FileSystem.h"

#include <cstring>

namespace engine {

namespace {

// Both are constant-initialised, so they are valid from static initialisation to exit:
// every texture that exists (so that a renderer's destruction reaches all it made),
// and the live ones that lookups see.
core::Array<RenderableTexture*> allTextures;
core::Array<RenderableTexture*> liveTextures;

// Returns the active renderer, or throws a text that says what needed it.
Renderer* activeRenderer(const char* what, const char* fileName) {
    Renderer* renderer = Renderer::getActive();
    if (!renderer) {
        throw core::Exception("Cannot %s texture %s: there is no renderer", what, fileName);
    }
    return renderer;
}

// Returns a new empty texture of the renderer, owned by the caller.
std::unique_ptr<RenderableTexture> makeTexture(Renderer* renderer) {
    std::unique_ptr<RenderableTexture> texture(renderer->createRenderableTexture());
    if (!texture) {
        throw core::Exception("The renderer made no texture");
    }
    return texture;
}

} // namespace

RenderableTexture::RenderableTexture() : m_renderer(Renderer::getActive()) {
    allTextures.append(this);
}

RenderableTexture::~RenderableTexture() {
    liveTextures.removeValue(this);
    allTextures.removeValue(this);
}

void RenderableTexture::makeLive() {
    liveTextures.append(this);
}

RenderableTexture* RenderableTexture::create(const core::Image& image) {
    std::unique_ptr<RenderableTexture> texture = makeTexture(activeRenderer("create", "from an image"));
    texture->initFromImage(image);
    texture->makeLive();
    return texture.release();
}

RenderableTexture* RenderableTexture::getTextureByFilename(const char* fileName) {
    const char* name = fileName ? fileName : "";
    for (RenderableTexture* texture : liveTextures) {
        if (strcmp(texture->m_fileName.c_str(), name) == 0) {
            return texture;
        }
    }
    return nullptr;
}

RenderableTexture* RenderableTexture::load(const char* fileName, int skipLevels, bool srgb) {
    if (RenderableTexture* texture = getTextureByFilename(fileName)) {
        return texture;
    }
    std::unique_ptr<RenderableTexture> texture = makeTexture(activeRenderer("load", fileName));
    texture->loadFromFile(fileName, skipLevels, srgb);
    // The texture is found by the name it was asked for, whatever the back end stored.
    texture->m_fileName = fileName;
    texture->makeLive();
    return texture.release();
}

const core::Array<RenderableTexture*>& RenderableTexture::getLiveTextures() {
    return liveTextures;
}

void RenderableTexture::releaseRenderer(Renderer* renderer) {
    for (RenderableTexture* texture : allTextures) {
        if (texture->m_renderer == renderer) {
            texture->m_renderer = nullptr;
            liveTextures.removeValue(texture);
        }
    }
}

RenderableTexture::LevelRange RenderableTexture::chooseLevels(int type, int width, int height, int levelCount,
                                                              int skipLevels) {
    LevelRange range = {0, levelCount > 0 ? levelCount : 1, width, height};
    if (type != DDS_TYPE_2D || skipLevels <= 0 || width < 64 || height < 64 || levelCount < 3) {
        return range;
    }
    // At least one level stays, and halving stops at 1 as the levels of the file do.
    const int skipped = skipLevels < levelCount - 1 ? skipLevels : levelCount - 1;
    range.first = skipped;
    range.count = levelCount - skipped;
    range.width = width >> skipped > 0 ? width >> skipped : 1;
    range.height = height >> skipped > 0 ? height >> skipped : 1;
    return range;
}

RenderableTexture::LevelRange RenderableTexture::chooseLevels(const DdsFile& file, int skipLevels) {
    return chooseLevels(file.getType(), file.getWidth(), file.getHeight(), file.getLevelCount(), skipLevels);
}

std::unique_ptr<DdsFile> RenderableTexture::openNativeFile(const char* fileName, const char* unconvertedNote) {
    AssetProcessor* processor = AssetProcessor::find(AssetProcessor::ASSET_TEXTURE, fileName);
    processor->processFile(fileName);
    const core::String native = processor->getNativeFile(fileName);
    m_fileName = fileName;
    // The bare "File not found" would name a file the game never asked for.
    if (unconvertedNote && native != fileName && !core::fileExists(native.c_str())) {
        throw core::Exception("File not found: %s (%s)", native.c_str(), unconvertedNote);
    }
    return std::unique_ptr<DdsFile>(new DdsFile(native.c_str()));
}

void releaseRendererResources(Renderer* renderer) {
    if (!renderer) {
        return;
    }
    // Materials compare makers, so they go before the makers are forgotten.
    Material::releaseRenderer(renderer);
    RenderableTexture::releaseRenderer(renderer);
    RenderableShader::releaseRenderer(renderer);
    BaseTextureAssetProcessor::releaseRenderer(renderer);
}

} // namespace engine
