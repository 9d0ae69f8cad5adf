#pragma once

namespace core {
class Image;
}

namespace engine {

// The renderer-side texture that materials, fonts, immediate-mode drawing and render
// targets use; each back end implements it. Shared through counted handles.
class RenderableTexture {
public:
    virtual ~RenderableTexture() = default;

    // Fills the texture from an image: one level of 32-bit pixels.
    virtual void initFromImage(const core::Image& image) = 0;
    // Loads the texture from a file, skipping the largest levels as asked.
    virtual void loadFromFile(const char* fileName, int skipLevels, bool srgb) = 0;
    // Repeats the last load.
    virtual void reload() = 0;
    // Writes the texture to a file.
    virtual void save(const char* fileName) = 0;
    // Returns the width and height in pixels.
    virtual int getWidth() = 0;
    virtual int getHeight() = 0;

protected:
    RenderableTexture() = default;
    RenderableTexture(const RenderableTexture&) = delete;
    RenderableTexture& operator=(const RenderableTexture&) = delete;
};

} // namespace engine
