#pragma once

#include <cstdint>

namespace core {
class OutputStream;
}

namespace engine {

// Writes the magic and header of a 2-D DDS file of a format (DDS_FORMAT_A8R8G8B8,
// DDS_FORMAT_DXT1, DDS_FORMAT_DXT3 or DDS_FORMAT_DXT5), a level-0 size and a level count,
// as DdsFile reads them back; the caller then writes the levels, largest first, each of
// DdsFile::computeLevelSize bytes. Throws core::Exception for another format, a size
// below 1 or a level count outside 1 to DdsFile::MAX_LEVELS.
void writeDdsHeader(core::OutputStream& out, uint32_t format, int width, int height, int levelCount);

} // namespace engine
