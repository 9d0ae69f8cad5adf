#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"

#include "engine/DdsFile.h"
#include "engine/DdsFileWriter.h"

#include "core/src/ByteArrayOutputStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using testing_support::messageOf;

namespace {

// Writes a header and distinct bytes for each level, for the DDS reader to read back.
std::string writtenFile(uint32_t format, int width, int height, int levels, std::vector<std::string>& data) {
    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    engine::writeDdsHeader(out, format, width, height, levels);
    std::string bytes(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getSize()));
    uint32_t w = static_cast<uint32_t>(width);
    uint32_t h = static_cast<uint32_t>(height);
    for (int i = 0; i < levels; ++i) {
        data.push_back(std::string(static_cast<size_t>(engine::DdsFile::computeLevelSize(format, w, h)),
                                   static_cast<char>('A' + i)));
        bytes += data.back();
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return bytes;
}

} // namespace

TEST(DdsFileWriter, WrittenFilesReadBackWithTheirFormatSizeAndLevels) {
    struct Case {
        uint32_t format;
        int width;
        int height;
        int levels;
    };
    const Case cases[] = {
        {engine::DDS_FORMAT_A8R8G8B8, 16, 8, 5}, {engine::DDS_FORMAT_A8R8G8B8, 3, 5, 1},
        {engine::DDS_FORMAT_DXT1, 64, 64, 7},     {engine::DDS_FORMAT_DXT5, 256, 32, 9},
        {engine::DDS_FORMAT_DXT3, 6, 10, 4},      {engine::DDS_FORMAT_DXT5, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height << " " << c.levels);
        testing_support::MemoryFileSystem files;
        testing_support::MountScope mounts;
        mounts.only({&files});
        std::vector<std::string> levels;
        files.add("t.dds", writtenFile(c.format, c.width, c.height, c.levels, levels));
        engine::DdsFile file("t.dds");
        EXPECT_EQ(file.getType(), engine::DDS_TYPE_2D);
        EXPECT_EQ(file.getFormat(), c.format);
        EXPECT_EQ(file.getWidth(), c.width);
        EXPECT_EQ(file.getHeight(), c.height);
        ASSERT_EQ(file.getLevelCount(), c.levels);
        for (int i = 0; i < c.levels; ++i) {
            std::string read(static_cast<size_t>(file.getLevelSize(i)), '\0');
            file.readLevel(i, &read[0]);
            EXPECT_EQ(read, levels[static_cast<size_t>(i)]) << "level " << i;
        }
    }
}

TEST(DdsFileWriter, RefusesWhatItCannotWrite) {
    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    EXPECT_EQ(messageOf([&] { engine::writeDdsHeader(out, engine::DDS_FORMAT_X8R8G8B8, 4, 4, 1); }),
              "Cannot write DDS files of format 0x00000016");
    EXPECT_EQ(messageOf([&] { engine::writeDdsHeader(out, engine::DDS_FORMAT_DXT1, 0, 4, 1); }),
              "Cannot write a DDS file of 0x4 pixels with 1 levels");
    EXPECT_EQ(messageOf([&] { engine::writeDdsHeader(out, engine::DDS_FORMAT_DXT1, 4, 4, 17); }),
              "Cannot write a DDS file of 4x4 pixels with 17 levels");
    EXPECT_EQ(out.getSize(), 0);
}
