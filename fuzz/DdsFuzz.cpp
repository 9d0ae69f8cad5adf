// The DDS reader: the header checks and the level layout, and reading every level.

#include "support/Fuzz.h"

#include "support/DdsWriter.h"

#include "engine/DdsFile.h"

#include <vector>

using testing_support::DdsHeaderFields;
using testing_support::ddsFile;
using testing_support::fourCC;

// Each input is served as a file under a fixed name, since the reader opens a path, and its header
// is then turned into a list of levels that are read one by one. A header the reader refuses ends
// the input by its exception; once accepted, every level must lie in the file and read without
// failing.
void fuzzSeeds(fuzzing::Seeds& seeds) {
    seeds.add(ddsFile(DdsHeaderFields(), {8}));
    seeds.add(ddsFile(DdsHeaderFields().size(16, 8).levels(5), testing_support::dxt1Levels(16, 5)));
    // DXT5 stores 16 bytes for each 4x4 block: 8x8 is four blocks, 64 bytes, and 4x4 is one.
    seeds.add(ddsFile(DdsHeaderFields().compressed(fourCC("DXT5")).size(8, 8).levels(2), {64, 16}));
    seeds.add(ddsFile(DdsHeaderFields().rgb().size(2, 3), {24}));
    DdsHeaderFields cube = DdsHeaderFields().rgb();
    cube.caps2 = 0x200 | 0xFC00;
    seeds.add(ddsFile(cube.size(1, 1), {4, 4, 4, 4, 4, 4}));
}

void fuzzOne(const uint8_t* data, size_t size) {
    fuzzing::serveFile("fuzz.dds", fuzzing::toString(data, size));
    engine::DdsFile dds("fuzz.dds");
    fuzzing::check(dds.getLevelCount() >= 1 && dds.getLevelCount() <= engine::DdsFile::MAX_LEVELS,
                   "the level count is in range");
    std::vector<char> buffer;
    for (int level = 0; level < dds.getLevelCount(); ++level) {
        const int offset = dds.getLevelOffset(level);
        const int levelSize = dds.getLevelSize(level);
        // The signs are tested first, as a negative value would turn huge when cast to size_t.
        fuzzing::check(offset >= 0 && levelSize >= 0 && static_cast<size_t>(offset) + levelSize <= size,
                       "every level lies in the file");
        buffer.resize(static_cast<size_t>(levelSize));
        fuzzing::mustSucceed("a level in the file reads", [&] { dds.readLevel(level, buffer.data()); });
    }
}
