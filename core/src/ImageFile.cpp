#include "Image.h"

// Reading and writing image files with FreeImage (Windows only); the pixel operations
// are in Image.cpp.

#include "DebugPrint.h"
#include "Exception.h"
#include "FileSystem.h"
#include "StdFileSystem.h"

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

// Closes a FreeImage memory stream when it goes out of scope.
struct MemoryDeleter {
    void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};
typedef std::unique_ptr<FIMEMORY, MemoryDeleter> Memory;

// Writes bytes to the named host file, replacing it; throws IMAGE_SAVE_FAILED with the
// name when the host cannot make or write it.
void writeHostFile(const char* path, const void* bytes, size_t size) {
    try {
        StdFile file(path, "wb");
        file.write(bytes, static_cast<int>(size));
    } catch (const Exception&) {
        throw Exception(IMAGE_SAVE_FAILED, path);
    }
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

Image::Image(const char* path) : Image() {
    load(path);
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
    // Only the extension is compared; FreeImage is handed no name to open (below).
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
    // FreeImage encodes into memory and the file is written here: FreeImage formats the
    // name of a file it cannot open into a fixed buffer of its own, which long names
    // overran, and a format that refuses the bitmap (JPEG with alpha) leaves a file that
    // was there as it was. Callers must not go on as if a failed save had written.
    Memory memory(FreeImage_OpenMemory(nullptr, 0));
    BYTE* bytes = nullptr;
    DWORD size = 0;
    if (!memory || !FreeImage_SaveToMemory(format, bitmap.get(), memory.get(), 0) ||
        !FreeImage_AcquireMemory(memory.get(), &bytes, &size)) {
        throw Exception(IMAGE_SAVE_FAILED, path);
    }
    writeHostFile(path, bytes, size);
}

} // namespace core
