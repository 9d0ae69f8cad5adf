/*
 * Holds an image as one owned block of four-byte pixels in blue, green, red, alpha order, and
 * copies, flips and halves it. An image without pixels has a null block, which most operations
 * test before they start. Every new block comes from allocate, and the halving methods fill a
 * separate image and then move it into this one, since they still read the old pixels while
 * writing.
 */
#include "Image.h"

#include <cstring>
#include <memory>
#include <utility>

// The pixel operations; reading and writing files with FreeImage is in ImageFile.cpp
// (Windows only), so that this part also builds for the host.

namespace core {

namespace {

bool isPowerOfTwo(int n) {
    // Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, but 6 & 5 is 4.
    return n > 0 && (n & (n - 1)) == 0;
}

int smaller(int a, int b) {
    return a < b ? a : b;
}

} // namespace

Image::Image() : m_width(0), m_height(0), m_pixels(nullptr) {}

// Delegating first makes the block null, because allocate deletes whatever block is there.
Image::Image(int width, int height) : Image() {
    allocate(width, height);
}

Image::Image(const Image& other) : Image() {
    allocate(other.m_width, other.m_height);
    if (m_pixels) {
        memcpy(m_pixels, other.m_pixels, pixelOffset(0, m_height));
    }
}

Image::Image(Image&& other) noexcept : m_width(other.m_width), m_height(other.m_height), m_pixels(other.m_pixels) {
    // The source gives up its block, so its destructor does not free it a second time.
    other.m_width = 0;
    other.m_height = 0;
    other.m_pixels = nullptr;
}

Image::~Image() {
    delete[] m_pixels;
}

Image& Image::operator=(const Image& other) {
    if (this != &other) {
        // The copy is made before the old pixels are freed, so a failed allocation leaves this
        // image unchanged.
        Image copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Image& Image::operator=(Image&& other) noexcept {
    // Without this test a self-move would free the pixels it is about to keep.
    if (this != &other) {
        delete[] m_pixels;
        m_width = other.m_width;
        m_height = other.m_height;
        m_pixels = other.m_pixels;
        other.m_width = 0;
        other.m_height = 0;
        other.m_pixels = nullptr;
    }
    return *this;
}

// Replaces the block with a zeroed one, discarding the old contents. The new block is obtained
// before the old one goes, so a throw changes nothing. A side of 0 or less gives a null block,
// though the sizes are stored as passed.
void Image::allocate(int width, int height) {
    uint8_t* pixels = nullptr;
    if (width > 0 && height > 0) {
        // The product is taken in size_t because 30000 by 20000 pixels need 2,400,000,000 bytes,
        // past the range of an int.
        pixels = new uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height) * 4]();
    }
    delete[] m_pixels;
    m_pixels = pixels;
    m_width = width;
    m_height = height;
}

// Swaps red and blue on the way in. The input must hold width * height * 4 bytes, without padding
// between rows.
void Image::setRGBA(const uint8_t* rgba) {
    if (!m_pixels) {
        return;
    }
    const size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    uint8_t* target = m_pixels;
    for (size_t i = 0; i < count; ++i, rgba += 4, target += 4) {
        target[0] = rgba[2];
        target[1] = rgba[1];
        target[2] = rgba[0];
        target[3] = rgba[3];
    }
}

// Clips against this image only; the caller must keep the source coordinates of every pixel that
// lands here inside the source. With x = -2 and width 4, the first two columns are dropped and
// sourceX + 2 lands in column 0.
void Image::copy(int x, int y, const Image& source, int sourceX, int sourceY, int width, int height) {
    for (int i = 0; i < height; ++i) {
        const int targetY = y + i;
        if (targetY < 0 || targetY >= m_height) {
            continue;
        }
        for (int l = 0; l < width; ++l) {
            const int targetX = x + l;
            if (targetX >= 0 && targetX < m_width) {
                memcpy(m_pixels + pixelOffset(targetX, targetY),
                       source.m_pixels + source.pixelOffset(sourceX + l, sourceY + i), 4);
            }
        }
    }
}

void Image::flipVertical() {
    if (!m_pixels) {
        return;
    }
    const size_t rowBytes = pixelOffset(0, 1);
    std::unique_ptr<uint8_t[]> row(new uint8_t[rowBytes]);
    // Rows are swapped in pairs from the outside in; with a height of 5, row 2 stays where it is.
    for (int i = 0; i < m_height / 2; ++i) {
        uint8_t* top = m_pixels + pixelOffset(0, i);
        uint8_t* bottom = m_pixels + pixelOffset(0, m_height - 1 - i);
        memcpy(row.get(), top, rowBytes);
        memcpy(top, bottom, rowBytes);
        memcpy(bottom, row.get(), rowBytes);
    }
}

void Image::downsample() {
    if (!m_pixels) {
        return;
    }
    // With both sides a power of two, 2 by 2 blocks cover the image exactly. Otherwise an odd side
    // would leave its last row or column unread, which the three-wide tent reaches. A side of 1
    // counts as a power of two.
    if (isPowerOfTwo(m_width) && isPowerOfTwo(m_height)) {
        halveBox();
    } else {
        halveTent();
    }
}

void Image::halveBox() {
    // A side of 1 cannot be halved; it is read twice instead, so a 4 by 1 image becomes
    // 2 by 1 (each pixel the mean of a pair) and a 1 by 1 image stays as it is, which is
    // what the last levels of a mipmap chain need.
    const int width = m_width > 1 ? m_width / 2 : 1;
    const int height = m_height > 1 ? m_height / 2 : 1;
    Image half(width, height);
    for (int y = 0; y < height; ++y) {
        const int y0 = 2 * y;
        const int y1 = smaller(y0 + 1, m_height - 1);
        for (int x = 0; x < width; ++x) {
            const int x0 = 2 * x;
            const int x1 = smaller(x0 + 1, m_width - 1);
            const uint8_t* a = m_pixels + pixelOffset(x0, y0);
            const uint8_t* b = m_pixels + pixelOffset(x1, y0);
            const uint8_t* c = m_pixels + pixelOffset(x0, y1);
            const uint8_t* d = m_pixels + pixelOffset(x1, y1);
            uint8_t* target = half.m_pixels + half.pixelOffset(x, y);
            for (int k = 0; k < 4; ++k) {
                // The sum reaches at most 1020, and the shift drops the fraction: 255, 255, 255
                // and 254 give 254.
                target[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k]) >> 2);
            }
        }
    }
    *this = std::move(half);
}

// Weighs a 3 by 3 neighbourhood by 1, 2, 1 in each direction, 16 in total. A width of 5 becomes 2,
// reading columns 0 to 2 and 2 to 4.
void Image::halveTent() {
    const int width = m_width > 1 ? m_width / 2 : 1;
    const int height = m_height > 1 ? m_height / 2 : 1;
    static const int WEIGHTS[3] = {1, 2, 1};
    Image half(width, height);
    for (int y = 0; y < height; ++y) {
        int rows[3];
        for (int j = 0; j < 3; ++j) {
            rows[j] = smaller(2 * y + j, m_height - 1);
        }
        for (int x = 0; x < width; ++x) {
            int columns[3];
            for (int i = 0; i < 3; ++i) {
                // Past the edge the last column repeats: at width 6, target column 2 reads 4, 5
                // and 5.
                columns[i] = smaller(2 * x + i, m_width - 1);
            }
            int sums[4] = {0, 0, 0, 0};
            for (int j = 0; j < 3; ++j) {
                for (int i = 0; i < 3; ++i) {
                    const uint8_t* p = m_pixels + pixelOffset(columns[i], rows[j]);
                    const int weight = WEIGHTS[i] * WEIGHTS[j];
                    // Blue rounds each weighted term down on its own (weight 1, 2 or 4 of
                    // 16 is a division by 16, 8 or 4): the textures converted so far were
                    // made this way, and converting again must give the same bytes.
                    sums[0] += p[0] / (16 / weight);
                    for (int k = 1; k < 4; ++k) {
                        sums[k] += p[k] * weight;
                    }
                }
            }
            uint8_t* target = half.m_pixels + half.pixelOffset(x, y);
            // For a flat area of 15, blue sums to 4 * 0 + 4 * 1 + 3 = 7, while the other channels,
            // divided once at the end, keep 15.
            target[0] = static_cast<uint8_t>(sums[0]);
            for (int k = 1; k < 4; ++k) {
                target[k] = static_cast<uint8_t>(sums[k] / 16);
            }
        }
    }
    *this = std::move(half);
}

} // namespace core
