#include "support/MemoryFileSystem.h"

#include "engine/xaudio2/OggFileCallbacks.h"

#include "core/src/FileSystem.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

using testing_support::MemoryFileSystem;
using testing_support::MountScope;

// The callbacks over a ten-byte file. The close is the only release of the file, so a
// close that kept it would show as a leak in the sanitizer build.
TEST(OggFileCallbacksTest, TheyReadSeekAndTellWithinTheFile) {
    MemoryFileSystem files;
    MountScope mounts;
    mounts.only({&files});
    files.add("bytes", "0123456789");
    core::File* file = core::openFile("bytes");
    char buffer[16] = {};
    EXPECT_EQ(engine::oggReadProc(buffer, 1, 4, file), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Reads stop at the end of the file, in whole items.
    EXPECT_EQ(engine::oggReadProc(buffer, 4, 4, file), 1u);
    EXPECT_EQ(std::string(buffer, 4), "4567");
    EXPECT_EQ(engine::oggReadProc(buffer, 1, 16, file), 2u);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(engine::oggReadProc(buffer, 1, 16, file), 0u);
    EXPECT_EQ(engine::oggReadProc(buffer, 0, 16, file), 0u);

    const struct {
        int64_t offset;
        int origin;
        int result;
        long position;
    } seeks[] = {
        {3, SEEK_SET, 0, 3}, {2, SEEK_CUR, 0, 5}, {-1, SEEK_END, 0, 9}, {-4, SEEK_CUR, 0, 5},
        {1, 7, -1, 5},                          // no such origin
        {-20, SEEK_CUR, -1, 5},                 // before the start
        {int64_t(1) << 32, SEEK_SET, -1, 5},    // beyond 32-bit positions
        {INT_MAX, SEEK_END, -1, 5},             // beyond them from the end
        {INT_MAX, SEEK_CUR, -1, 5},             // and from the position
        {INT64_MIN, SEEK_END, -1, 5},
        {INT64_MAX, SEEK_CUR, -1, 5},
        {0, SEEK_END, 0, 10},
    };
    for (const auto& s : seeks) {
        SCOPED_TRACE(s.offset);
        EXPECT_EQ(engine::oggSeekProc(file, s.offset, s.origin), s.result);
        EXPECT_EQ(engine::oggTellProc(file), s.position);
    }
    EXPECT_EQ(engine::oggCloseProc(file), 0);
}
