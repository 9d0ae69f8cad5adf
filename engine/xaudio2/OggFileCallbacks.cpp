#include "OggFileCallbacks.h"

#include "core/src/Exception.h"
#include "core/src/FileSystem.h"

#include <climits>
#include <cstdio>

namespace engine {

size_t oggReadProc(void* buffer, size_t size, size_t count, void* datasource) {
    core::File* file = static_cast<core::File*>(datasource);
    if (size == 0) {
        return 0;
    }
    try {
        const int position = file->tell();
        const size_t left = static_cast<size_t>(file->length() > position ? file->length() - position : 0);
        const size_t wanted = count <= left / size ? size * count : (left / size) * size;
        file->read(buffer, static_cast<int>(wanted));
        return static_cast<size_t>(file->tell() - position) / size;
    } catch (const core::Exception&) {
        return 0;
    }
}

int oggSeekProc(void* datasource, int64_t offset, int origin) {
    core::File* file = static_cast<core::File*>(datasource);
    // Files are addressed with 32-bit positions; anything beyond them cannot be reached.
    if (offset < INT_MIN || offset > INT_MAX) {
        return -1;
    }
    try {
        // The target is worked out in 64 bits: a 32-bit offset from the position or the
        // end may still pass the 32-bit positions.
        int64_t target;
        switch (origin) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = file->tell() + offset;
            break;
        case SEEK_END:
            target = file->length() + offset;
            break;
        default:
            return -1;
        }
        if (target < 0 || target > INT_MAX) {
            return -1;
        }
        file->seek(static_cast<int>(target));
        return 0;
    } catch (const core::Exception&) {
        return -1;
    }
}

int oggCloseProc(void* datasource) {
    delete static_cast<core::File*>(datasource);
    return 0;
}

long oggTellProc(void* datasource) { return static_cast<core::File*>(datasource)->tell(); }

} // namespace engine
