#pragma once

#include "core/src/Array.h"
#include "core/src/Ref.h"
#include "core/src/String.h"

#include <memory>

namespace core {
class Image;
}

namespace engine {

class DdsFile;
class Renderer;

// The renderer-side texture that materials, fonts, immediate-mode drawing and render
// targets use; each back end implements it. Shared through counted handles.
//
// Textures made by load or create are live: found by file name until they are
// destroyed or their renderer goes. A texture joins the live list only once its load
// or image has succeeded, so a failed load never leaves a texture behind under its name.
class RenderableTexture {
public:
    // The levels of a DDS file that a load keeps.
    struct LevelRange {
        int first;   // the first file level kept (the number of levels skipped)
        int count;   // the number of levels kept, at least 1
        int width;   // the size of the first kept level in pixels, at least 1 by 1
        int height;
    };

    // Leaves the live list.
    virtual ~RenderableTexture();
    RenderableTexture(const RenderableTexture&) = delete;
    RenderableTexture& operator=(const RenderableTexture&) = delete;

    // Fills the texture from an image: one level of 32-bit pixels.
    virtual void initFromImage(const core::Image& image) = 0;
    // Loads the texture from a source file through the asset pipeline, skipping the
    // largest levels as asked; back ends follow the steps of openNativeFile and
    // chooseLevels. Throws core::Exception on failure.
    virtual void loadFromFile(const char* fileName, int skipLevels, bool srgb) = 0;
    // Repeats the last load.
    virtual void reload() = 0;
    // Writes the texture to a file.
    virtual void save(const char* fileName) = 0;
    // Returns the width and height in pixels.
    virtual int getWidth() = 0;
    virtual int getHeight() = 0;

    // Returns the source name of the last load ("" for images and render targets).
    const core::String& getFileName() const { return m_fileName; }
    // Returns the renderer that was active when the texture was made, or null once
    // that renderer is gone.
    Renderer* getRenderer() const { return m_renderer; }

    // Returns a new live texture of the active renderer made from an image; throws
    // core::Exception without an active renderer or when the image cannot be used.
    static RenderableTexture* create(const core::Image& image);
    // Returns a new live texture made from an image file read through the virtual file
    // system (Windows only: images are read with FreeImage).
    static RenderableTexture* createFromImageFile(const char* fileName);
    // Returns the live texture of a file name (exact comparison, oldest first), or null.
    static RenderableTexture* getTextureByFilename(const char* fileName);
    // Returns the live texture of a file name, whatever it was loaded with, or else a
    // new texture of the active renderer loaded from the file, which then becomes
    // live. When loading throws, the new texture is destroyed and the error passes on.
    static RenderableTexture* load(const char* fileName, int skipLevels, bool srgb);
    // Returns the live textures, oldest first.
    static const core::Array<RenderableTexture*>& getLiveTextures();
    // Takes the textures of a renderer that is being destroyed out of the live list,
    // so that no later lookup finds a texture of a dead device.
    static void releaseRenderer(Renderer* renderer);

    // The pool of temporary render targets that scripts borrow for a frame: a free list
    // and an in-use list of counted handles, each pooled texture in exactly one.
    // Returns the first free texture of exactly that size, else a new render target of
    // the active renderer, and marks it in use; the pool owns it. Throws core::Exception
    // without an active renderer; what createRenderTarget throws passes on.
    static RenderableTexture* getTemporary(int width, int height);
    // Moves a texture in use to the end of the free list, or out of the pool when it was
    // in use at the last resize; nothing for any other.
    static void releaseTemporary(RenderableTexture* texture);
    // Moves every texture in use, in order, to the end of the free list, but for those
    // in use at the last resize, which leave the pool.
    static void releaseTemporaries();
    // Empties both lists, destroying the textures that nothing else holds.
    static void clearTemporaries();
    // Empties the free list, destroying the textures that nothing else holds, and marks
    // those in use to leave the pool when handed back or at the frame's end. Renderers'
    // resizes call it first: a frame-sized texture would never be asked for again, and
    // the pool would keep one more of them for every size a window takes.
    static void retireTemporaries();
    // Lets go of the textures in use at the last resize (the frame's end of a renderer
    // that does not hand the temporaries back).
    static void dropRetiredTemporaries();
    // Return the pool's lists, oldest first.
    static const core::Array<core::Ref<RenderableTexture>>& getFreeTemporaries();
    static const core::Array<core::Ref<RenderableTexture>>& getTemporariesInUse();
    // Returns how many textures at the front of the in-use list were in use at the last
    // resize.
    static int getRetiredTemporaryCount();

    // Returns the levels that a load keeps of a file with a type, level 0 size and level
    // count: for a 2-D texture of at least 64 by 64 with 3 levels or more, skipLevels
    // largest levels are dropped, but never so many that no level remains; other
    // textures keep every level.
    static LevelRange chooseLevels(int type, int width, int height, int levelCount, int skipLevels);
    // Returns chooseLevels for an open DDS file.
    static LevelRange chooseLevels(const DdsFile& file, int skipLevels);

protected:
    // Records the active renderer as the texture's maker; the texture is not live yet.
    RenderableTexture();

    // Runs the shared first steps of loadFromFile: lets the texture processor of the
    // source process it, sets the file name and opens the native DDS file. A back end
    // that converts nothing gives a note: when the source's native file, of another
    // name, is missing, the error "File not found: NATIVE (NOTE)" says why.
    std::unique_ptr<DdsFile> openNativeFile(const char* fileName, const char* unconvertedNote = nullptr);
    // Sets the file name.
    void setFileName(const char* fileName) { m_fileName = fileName; }

private:
    // Appends the texture to the live list.
    void makeLive();

    core::String m_fileName;
    Renderer* m_renderer;
};

// Makes every material, the live texture list and the texture converters let go of
// what a renderer made. Its destructor calls this; a back end calls it first in its own
// destructor, so that the resources go while its device still exists.
void releaseRendererResources(Renderer* renderer);

} // namespace engine
