#include "Image.h"

#include "DebugPrint.h"
#include "Exception.h"
#include "FileSystem.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

// FreeImage declares its own copies of the Windows types unless windows.h came first.
#include <windows.h>

#include <FreeImage.h>

namespace core {

// FreeImage's I/O and message callbacks; FreeImage calls them with a core::File as handle.
unsigned DLL_CALLCONV imageReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle);
int DLL_CALLCONV imageSeekProc(fi_handle handle, long offset, int origin);
long DLL_CALLCONV imageTellProc(fi_handle handle);
void freeImageMessage(FREE_IMAGE_FORMAT format, const char* message);

namespace {

// The error texts, each filled with the file's name.
const char* const IMAGE_UNKNOWN_FORMAT = "Unknown file format: %s";
const char* const IMAGE_NO_LOADER = "No image loader: %s";
const char* const IMAGE_LOAD_FAILED = "Error loading: %s";
const char* const IMAGE_UNKNOWN_BITMAP_TYPE = "Unknown bitmap type: %s";
const char* const IMAGE_SAVE_FAILED = "Error saving: %s";

// Initialises FreeImage and installs its message handler, once, before its first use.
void initialiseFreeImage() {
    static const bool initialised = [] {
        FreeImage_Initialise(TRUE);
        // Our FreeImage build keeps the formats it leaves out as registrations without an
        // extension list, and FreeImage's name lookup reads that list unchecked; switched
        // off, such formats are skipped, so their names count as unknown.
        for (int i = 0; i < FreeImage_GetFIFCount(); ++i) {
            const FREE_IMAGE_FORMAT format = static_cast<FREE_IMAGE_FORMAT>(i);
            if (!FreeImage_GetFIFExtensionList(format)) {
                FreeImage_SetPluginEnabled(format, FALSE);
            }
        }
        FreeImage_SetOutputMessage(freeImageMessage);
        return true;
    }();
    static_cast<void>(initialised);
}

// Unloads a FreeImage bitmap when it goes out of scope.
struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
typedef std::unique_ptr<FIBITMAP, BitmapDeleter> Bitmap;

bool isPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

int smaller(int a, int b) {
    return a < b ? a : b;
}

} // namespace

unsigned DLL_CALLCONV imageReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    File* file = static_cast<File*>(handle);
    try {
        const long long remaining = static_cast<long long>(file->length()) - file->tell();
        if (size == 0 || count == 0 || remaining <= 0) {
            return 0;
        }
        // FreeImage asks for more than is left near the end of a file; it gets what there is.
        if (static_cast<unsigned long long>(size) * count > static_cast<unsigned long long>(remaining)) {
            count = static_cast<unsigned>(remaining / size);
        }
        if (count > 0) {
            file->read(buffer, static_cast<int>(size * count));
        }
        return count;
    } catch (const Exception&) {
        // FreeImage is C and cannot pass an exception on; it sees a failed read instead.
        debugPrint("%s\n", Exception::getMessage());
        return 0;
    }
}

int DLL_CALLCONV imageSeekProc(fi_handle handle, long offset, int origin) {
    File* file = static_cast<File*>(handle);
    try {
        switch (origin) {
        case SEEK_SET:
            file->seek(static_cast<int>(offset));
            break;
        case SEEK_CUR:
            file->seek(static_cast<int>(file->tell() + offset));
            break;
        case SEEK_END:
            file->seek(static_cast<int>(file->length() + offset));
            break;
        default:
            break;
        }
        return 0;
    } catch (const Exception&) {
        debugPrint("%s\n", Exception::getMessage());
        return -1;
    }
}

long DLL_CALLCONV imageTellProc(fi_handle handle) {
    return static_cast<File*>(handle)->tell();
}

void freeImageMessage(FREE_IMAGE_FORMAT format, const char* message) {
    debugPrint("FreeImage error: %s\n", message);
}

Image::Image() : m_width(0), m_height(0), m_pixels(nullptr) {}

Image::Image(int width, int height) : Image() {
    initialiseFreeImage();
    allocate(width, height);
}

Image::Image(const char* path) : Image() {
    load(path);
}

Image::Image(const Image& other) : Image() {
    allocate(other.m_width, other.m_height);
    if (m_pixels) {
        memcpy(m_pixels, other.m_pixels, pixelOffset(0, m_height));
    }
}

Image::Image(Image&& other) noexcept : m_width(other.m_width), m_height(other.m_height), m_pixels(other.m_pixels) {
    other.m_width = 0;
    other.m_height = 0;
    other.m_pixels = nullptr;
}

Image::~Image() {
    delete[] m_pixels;
}

Image& Image::operator=(const Image& other) {
    if (this != &other) {
        Image copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Image& Image::operator=(Image&& other) noexcept {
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

void Image::allocate(int width, int height) {
    uint8_t* pixels = nullptr;
    if (width > 0 && height > 0) {
        pixels = new uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height) * 4]();
    }
    delete[] m_pixels;
    m_pixels = pixels;
    m_width = width;
    m_height = height;
}

void Image::load(const char* path) {
    allocate(0, 0);
    initialiseFreeImage();

    std::unique_ptr<File> file(openFile(path));
    FreeImageIO io;
    io.read_proc = imageReadProc;
    io.write_proc = nullptr;
    io.seek_proc = imageSeekProc;
    io.tell_proc = imageTellProc;

    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io, file.get());
    if (format == FIF_UNKNOWN) {
        format = FreeImage_GetFIFFromFilename(path);
    }
    if (format == FIF_UNKNOWN) {
        throw Exception(IMAGE_UNKNOWN_FORMAT, path);
    }
    if (!FreeImage_FIFSupportsReading(format)) {
        throw Exception(IMAGE_NO_LOADER, path);
    }
    Bitmap bitmap(FreeImage_LoadFromHandle(format, &io, file.get()));
    file.reset();
    if (!bitmap) {
        throw Exception(IMAGE_LOAD_FAILED, path);
    }
    if (FreeImage_GetImageType(bitmap.get()) != FIT_BITMAP) {
        throw Exception(IMAGE_UNKNOWN_BITMAP_TYPE, path);
    }
    unsigned bitsPerPixel = FreeImage_GetBPP(bitmap.get());
    if (bitsPerPixel != 24 && bitsPerPixel != 32) {
        bitmap.reset(FreeImage_ConvertTo32Bits(bitmap.get()));
        if (!bitmap) {
            throw Exception(IMAGE_LOAD_FAILED, path);
        }
        bitsPerPixel = 32;
    }

    const int width = static_cast<int>(FreeImage_GetWidth(bitmap.get()));
    const int height = static_cast<int>(FreeImage_GetHeight(bitmap.get()));
    allocate(width, height);
    const int step = static_cast<int>(bitsPerPixel / 8);
    for (int y = 0; y < height; ++y) {
        // FreeImage keeps the bottom row first.
        const BYTE* source = FreeImage_GetScanLine(bitmap.get(), height - 1 - y);
        uint8_t* target = m_pixels + pixelOffset(0, y);
        for (int x = 0; x < width; ++x, source += step, target += 4) {
            target[0] = source[FI_RGBA_BLUE];
            target[1] = source[FI_RGBA_GREEN];
            target[2] = source[FI_RGBA_RED];
            target[3] = step == 4 ? source[FI_RGBA_ALPHA] : 255;
        }
    }
}

void Image::save(const char* path, bool withAlpha) const {
    initialiseFreeImage();
    const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(path);
    if (format == FIF_UNKNOWN) {
        throw Exception(IMAGE_UNKNOWN_FORMAT, path);
    }
    const int step = withAlpha ? 4 : 3;
    Bitmap bitmap(m_pixels ? FreeImage_Allocate(m_width, m_height, step * 8) : nullptr);
    if (!bitmap) {
        throw Exception(IMAGE_SAVE_FAILED, path);
    }
    for (int y = 0; y < m_height; ++y) {
        BYTE* target = FreeImage_GetScanLine(bitmap.get(), m_height - 1 - y);
        const uint8_t* source = m_pixels + pixelOffset(0, y);
        for (int x = 0; x < m_width; ++x, source += 4, target += step) {
            target[FI_RGBA_BLUE] = source[0];
            target[FI_RGBA_GREEN] = source[1];
            target[FI_RGBA_RED] = source[2];
            if (withAlpha) {
                target[FI_RGBA_ALPHA] = source[3];
            }
        }
    }
    // A save can fail with nothing written (no such folder, a format that refuses the
    // depth); callers must not go on as if the file existed.
    if (!FreeImage_Save(format, bitmap.get(), path)) {
        throw Exception(IMAGE_SAVE_FAILED, path);
    }
}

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
                target[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k]) >> 2);
            }
        }
    }
    *this = std::move(half);
}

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
            target[0] = static_cast<uint8_t>(sums[0]);
            for (int k = 1; k < 4; ++k) {
                target[k] = static_cast<uint8_t>(sums[k] / 16);
            }
        }
    }
    *this = std::move(half);
}

} // namespace core
