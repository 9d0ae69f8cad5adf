#pragma once

#include <cstddef>
#include <cstdint>

namespace core {

// A 32-bit picture in memory, rows top to bottom and pixels left to right. Each pixel
// is stored as the bytes blue, green, red, alpha (the order textures upload in); the
// pixel operations take and give red, green, blue, alpha and swap on the way. An image
// with a side of 0 or less holds no pixels. Files are read with FreeImage through the
// virtual file system and written directly to a named file; failures throw
// core::Exception with the file's name in the text, and a failed load leaves the image
// 0 by 0.
class Image {
public:
    // Makes a 0 by 0 image without pixels.
    Image();
    // Makes a width by height image with every byte 0.
    Image(int width, int height);
    // Loads a file through the virtual file system (see load).
    explicit Image(const char* path);
    // Copies the other image's pixels.
    Image(const Image& other);
    // Takes over the other image's pixels, leaving it 0 by 0.
    Image(Image&& other) noexcept;
    // Frees the pixels.
    ~Image();

    // Replaces the pixels with a copy of the other's (nothing when assigned to itself).
    Image& operator=(const Image& other);
    // Takes over the other image's pixels, leaving it 0 by 0.
    Image& operator=(Image&& other) noexcept;

    // Replaces the image with a file read through the virtual file system, converted to 32 bits.
    void load(const char* path);
    // Writes the named host file in the format its extension selects, at 32 bits or 24 without alpha.
    void save(const char* path, bool withAlpha) const;

    // Returns the width in pixels.
    int getWidth() const { return m_width; }
    // Returns the height in pixels.
    int getHeight() const { return m_height; }
    // Returns the stored bytes (blue, green, red, alpha), or null without pixels.
    uint8_t* getPixels() { return m_pixels; }
    const uint8_t* getPixels() const { return m_pixels; }

    // Copies the colour at x, y (inside the image) into rgba as red, green, blue, alpha.
    void getPixel(int x, int y, uint8_t rgba[4]) const {
        const uint8_t* p = m_pixels + pixelOffset(x, y);
        rgba[0] = p[2];
        rgba[1] = p[1];
        rgba[2] = p[0];
        rgba[3] = p[3];
    }
    // Writes the colour rgba (red, green, blue, alpha) at x, y (inside the image).
    void setPixel(int x, int y, const uint8_t rgba[4]) {
        uint8_t* p = m_pixels + pixelOffset(x, y);
        p[0] = rgba[2];
        p[1] = rgba[1];
        p[2] = rgba[0];
        p[3] = rgba[3];
    }
    // Copies the colour at x, y into rgba, or four zero bytes when x, y lies outside.
    void getPixelChecked(int x, int y, uint8_t rgba[4]) const {
        if (contains(x, y)) {
            getPixel(x, y, rgba);
        } else {
            rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
        }
    }
    // Writes the colour at x, y; does nothing when x, y lies outside.
    void setPixelChecked(int x, int y, const uint8_t rgba[4]) {
        if (contains(x, y)) {
            setPixel(x, y, rgba);
        }
    }
    // Returns whether x, y lies inside the image.
    bool contains(int x, int y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }

    // Fills every pixel from width times height colours (red, green, blue, alpha).
    void setRGBA(const uint8_t* rgba);
    // Copies a rectangle of source (which must hold it) to x, y, skipping pixels outside this image.
    void copy(int x, int y, const Image& source, int sourceX, int sourceY, int width, int height);
    // Turns the image upside down.
    void flipVertical();
    // Halves the image: a box filter for power-of-two sides, else a tent; no side drops below 1.
    void downsample();

private:
    // Returns the index of the first byte of the pixel at x, y.
    size_t pixelOffset(int x, int y) const { return (static_cast<size_t>(y) * m_width + x) * 4; }
    // Replaces the pixels with zeroed ones for width by height (none when a side is below 1).
    void allocate(int width, int height);
    // Halves with the mean of each 2 by 2 block, rounded down; a side of 1 stays 1.
    void halveBox();
    // Halves (to at least 1) with the 1 2 1 tent over each 3 by 3 block.
    void halveTent();

    int m_width;
    int m_height;
    uint8_t* m_pixels;
};

} // namespace core
