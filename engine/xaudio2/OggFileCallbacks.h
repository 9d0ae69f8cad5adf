#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// The data-source callbacks through which vorbisfile reads an Ogg Vorbis stream from a
// core::File of the virtual file system (the data source), with the contracts of the C
// library's fread, fseek, fclose and ftell. They touch only the file, so they build
// without vorbisfile (its seek offset type is a 64-bit integer on every target).
//
// Reads whole items of size bytes, at most count, stopping at the end of the file;
// returns the number read (0 at the end, for size 0 and on a read error).
size_t oggReadProc(void* buffer, size_t size, size_t count, void* file);
// Moves to offset from the start (SEEK_SET), the position (SEEK_CUR) or the end
// (SEEK_END); returns 0, or -1 leaving the position where it was for another origin
// and for a place before the start or beyond a 32-bit position.
int oggSeekProc(void* file, int64_t offset, int origin);
// Deletes the file; returns 0.
int oggCloseProc(void* file);
// Returns the position.
long oggTellProc(void* file);

} // namespace engine
