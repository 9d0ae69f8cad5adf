/*
 * Checks how animation clips are written, read back, refused, listed in the registry and loaded by
 * name, with bytes held in memory in place of files on disk. Well-formed bytes come from
 * Animation::write, malformed ones from FileBuilder, and readClip turns either into a clip or lets
 * the exception through to messageOf. The clip registry and the node name table are shared by the
 * whole process, so tests compare their sizes before and after a step instead of expecting fixed
 * numbers. The load tests also need a mounted file system and a registered asset processor, which
 * their fixture sets up for each test.
 */
#include "core/MathAsserts.h"
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"

#include "engine/Animation.h"
#include "engine/AssetProcessor.h"
#include "engine/NodeNameTable.h"

#include "core/src/ByteArrayInputStream.h"
#include "core/src/ByteArrayOutputStream.h"
#include "core/src/Ref.h"
#include "core/src/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

using core::Quat;
using core::Vec3;
using engine::Animation;
using engine::AnimationKey;
using engine::AssetProcessor;
using engine::NodeNameTable;
using mathtest::near;
using testing_support::MemoryFileSystem;
using testing_support::MountScope;
using testing_support::messageOf;

namespace {

// Sole owner of a clip that was read straight from a stream. Clips from Animation::load are shared
// and are held by core::Ref instead.
typedef std::unique_ptr<Animation> ClipPtr;

// The size is passed explicitly because the data is binary: a string built from the pointer alone
// would end at the first zero byte.
std::string bytesOf(const core::ByteArrayOutputStream& out) {
    return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getSize()));
}

// The byte order must match the one the output streams here are made with, or every integer and
// float would be misread. An exception from Animation::read passes through before there is a
// pointer to own.
ClipPtr readClip(const std::string& bytes) {
    core::ByteArrayInputStream in(bytes.data(), static_cast<int>(bytes.size()), false, core::BYTE_ORDER_LITTLE_ENDIAN);
    return ClipPtr(Animation::read(in));
}

// Returns n keys whose positions count up along x and whose scales grow from 1.
core::Array<AnimationKey> countingKeys(int n) {
    // Key 2, for example, has x = 2, the angle 0.2 and an x scale of 2. Since neighbouring keys
    // differ in all three parts, a swapped or shifted key shows up in a comparison.
    core::Array<AnimationKey> keys;
    for (int i = 0; i < n; ++i) {
        keys.append(AnimationKey{Vec3(static_cast<float>(i), 0, 0), Quat::fromAxisAngle(Vec3(0, 0, 1), 0.1f * i),
                                 Vec3(1 + 0.5f * i, 1, 1)});
    }
    return keys;
}

// Writes animation files field by field, for files the writer never makes.
class FileBuilder {
public:
    FileBuilder() : out(core::BYTE_ORDER_LITTLE_ENDIAN) {}
    // The defaults give a header that the reader accepts, so a case names only the value it wants
    // to spoil.
    FileBuilder& header(int32_t magic = Animation::FILE_MAGIC, int32_t version = Animation::FILE_VERSION) {
        out.writeInt(magic);
        out.writeInt(version);
        return *this;
    }
    FileBuilder& clip(float framesPerSecond, int32_t frameCount, int32_t trackCount) {
        out.writeCString("clip");
        out.writeFloat(framesPerSecond);
        out.writeInt(frameCount);
        out.writeInt(trackCount);
        return *this;
    }
    // The declared count and the number of keys really written are separate, so that a file can
    // promise more than it holds. A key is ten floats, 40 bytes: three for the position, four for
    // the rotation and three for the scale.
    FileBuilder& track(const char* name, int32_t keyCount, int keysWritten) {
        out.writeCString(name);
        out.writeInt(keyCount);
        for (int i = 0; i < keysWritten * 10; ++i) {
            out.writeFloat(1.0f);
        }
        return *this;
    }
    // Writes a bare integer where a field is expected. Strings start with their length as an
    // integer, so raw(1000) in place of a track name claims a name of 1000 bytes.
    FileBuilder& raw(int32_t value) {
        out.writeInt(value);
        return *this;
    }
    std::string bytes() const { return bytesOf(out); }

    core::ByteArrayOutputStream out;
};

TEST(AnimationTest, WritingAndReadingKeepTheClip) {
    Animation clip;
    clip.setName("walk cycle");
    clip.setFramesPerSecond(24.0f);
    clip.setFrameCount(3);
    clip.addTrack("hip", countingKeys(3));
    clip.addTrack("knee", countingKeys(5));
    clip.addEvent(0.25f, "step");

    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    Animation::write(out, clip);
    // Taken while the original clip already exists, so the difference of one below is due to the
    // clip that was read.
    const int registered = Animation::getRegistry().size();
    ClipPtr read = readClip(bytesOf(out));
    EXPECT_EQ(Animation::getRegistry().size(), registered + 1);
    EXPECT_EQ(Animation::getRegistry().back(), read.get());
    EXPECT_EQ(read->getName(), "walk cycle");
    EXPECT_EQ(read->getFileName(), "");
    EXPECT_FLOAT_EQ(read->getFramesPerSecond(), 24.0f);
    EXPECT_EQ(read->getFrameCount(), 3);
    EXPECT_TRUE(read->getEvents().isEmpty());  // events are not part of the file
    ASSERT_EQ(read->getTracks().size(), 2);
    for (int t = 0; t < 2; ++t) {
        const engine::AnimationTrack& original = clip.getTracks()[t];
        const engine::AnimationTrack& copy = read->getTracks()[t];
        EXPECT_EQ(copy.nodeName, original.nodeName);
        // The file holds the node name but no index; the reader gets the index from the name
        // table, which gives the same name the same number within a process.
        EXPECT_EQ(copy.nodeNameIndex, original.nodeNameIndex);
        ASSERT_EQ(copy.keys.size(), original.keys.size());
        for (int k = 0; k < copy.keys.size(); ++k) {
            EXPECT_TRUE(near(copy.keys[k].position, original.keys[k].position));
            EXPECT_TRUE(near(copy.keys[k].scale, original.keys[k].scale));
            EXPECT_FLOAT_EQ(copy.keys[k].rotation.z, original.keys[k].rotation.z);
            EXPECT_FLOAT_EQ(copy.keys[k].rotation.w, original.keys[k].rotation.w);
        }
    }
    // Destroying the clip must also take it out of the registry, which would otherwise keep a
    // dangling pointer.
    read.reset();
    EXPECT_EQ(Animation::getRegistry().size(), registered);
}

TEST(AnimationTest, TheLengthIsTheFrameCountOverTheFrameRate) {
    Animation clip;
    clip.setFramesPerSecond(15.0f);
    clip.setFrameCount(30);
    EXPECT_FLOAT_EQ(clip.getLength(), 2.0f);
}

// A new name gets the current count as its index and a known name gets its old one back, even from
// another clip. The long prefixes keep these names apart from those of other tests in the process:
// the tail name must not be in the table yet when the count is taken.
TEST(AnimationTest, TracksOfOneNodeNameShareTheTablesIndex) {
    Animation first;
    first.addTrack("animation-test-spine", countingKeys(1));
    first.addTrack("animation-test-spine", countingKeys(1));
    const int spine = first.getTracks()[0].nodeNameIndex;
    EXPECT_EQ(first.getTracks()[1].nodeNameIndex, spine);
    EXPECT_EQ(NodeNameTable::getName(spine), "animation-test-spine");

    const int count = NodeNameTable::getCount();
    Animation second;
    second.addTrack("animation-test-tail", countingKeys(1));
    second.addTrack("animation-test-spine", countingKeys(1));
    EXPECT_EQ(second.getTracks()[0].nodeNameIndex, count);
    EXPECT_EQ(second.getTracks()[1].nodeNameIndex, spine);
    EXPECT_EQ(NodeNameTable::getCount(), count + 1);
    EXPECT_EQ(NodeNameTable::find("animation-test-tail"), count);
    // Lookup is case-sensitive, and -1 stands for a name that the table lacks.
    EXPECT_EQ(NodeNameTable::find("Animation-test-tail"), -1);
}

// Only an event equal in both time and name is dropped, and case counts in the name. Four
// additions therefore leave three events, in the order they were added.
TEST(AnimationTest, AnEventOfTheSameTimeAndNameIsAddedOnce) {
    Animation clip;
    clip.addEvent(0.5f, "step");
    clip.addEvent(0.5f, "step");
    clip.addEvent(0.5f, "Step");
    clip.addEvent(0.75f, "step");
    ASSERT_EQ(clip.getEvents().size(), 3);
    EXPECT_EQ(clip.getEvents()[0].name, "step");
    EXPECT_EQ(clip.getEvents()[1].name, "Step");
    EXPECT_FLOAT_EQ(clip.getEvents()[2].time, 0.75f);
}

TEST(AnimationTest, BadFilesAreRefusedAndLeaveNoClip) {
    // NaN makes every ordered comparison false, so a check such as "rate <= 0" alone would let it
    // pass.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Counts are checked against the bytes left before the items are read. A track takes at least
    // 8 bytes, a name length and a key count, so three tracks need 24 where one track named "a"
    // leaves 4 + 1 + 4 = 9. Two keys need 80 bytes where 40 are left. The huge key count times 40
    // does not fit in 32 bits, so the check must not be fooled by a wrapped product.
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"wrong magic", FileBuilder().header(0x4853454D).clip(30, 1, 0).bytes(), "Invalid file format: <memory>"},
        {"version 2", FileBuilder().header(Animation::FILE_MAGIC, 2).clip(30, 1, 0).bytes(),
         "Invalid file version (expected v1, got v2): <memory>"},
        {"negative frame count", FileBuilder().header().clip(30, -1, 0).bytes(),
         "Invalid frame count -1 in file <memory>"},
        {"frame rate not a number", FileBuilder().header().clip(nan, 1, 0).bytes(),
         "Invalid frame rate in file <memory>"},
        {"more tracks than bytes", FileBuilder().header().clip(30, 1, 3).track("a", 0, 0).bytes(),
         "Count 3 (items of 8 bytes) exceeds the 9 bytes left in <memory>"},
        {"negative track count", FileBuilder().header().clip(30, 1, -1).bytes(), "Negative count -1 in <memory>"},
        {"more keys than bytes", FileBuilder().header().clip(30, 2, 1).track("a", 2, 1).bytes(),
         "Count 2 (items of 40 bytes) exceeds the 40 bytes left in <memory>"},
        {"a huge key count", FileBuilder().header().clip(30, 2, 1).track("a", 0x7FFFFFFF, 1).bytes(),
         "Count 2147483647 (items of 40 bytes) exceeds the 40 bytes left in <memory>"},
        {"a node name past the end", FileBuilder().header().clip(30, 2, 1).raw(1000).raw(0).bytes(),
         "Count 1000 (items of 1 bytes) exceeds the 4 bytes left in <memory>"},
        {"cut in the header", FileBuilder().header().bytes().substr(0, 6), "not enough bytes to read"},
    };
    for (const auto& c : cases) {
        // Measured anew for each case, so a clip left behind by a failed read is blamed on the
        // right one.
        const int registered = Animation::getRegistry().size();
        EXPECT_EQ(messageOf([&] { readClip(c.bytes); }), c.message) << c.what;
        EXPECT_EQ(Animation::getRegistry().size(), registered) << c.what;
    }
}

// The key count of a track is independent of the clip's frame count: with four frames, tracks of
// zero, one and six keys are all accepted and keep their sizes. Code that samples a clip must
// therefore not index keys by frame number unchecked.
TEST(AnimationTest, TracksMayHoldFewerOrMoreKeysThanFrames) {
    const ClipPtr clip =
        readClip(FileBuilder().header().clip(10, 4, 3).track("a", 0, 0).track("b", 1, 1).track("c", 6, 6).bytes());
    ASSERT_EQ(clip->getTracks().size(), 3);
    EXPECT_EQ(clip->getTracks()[0].keys.size(), 0);
    EXPECT_EQ(clip->getTracks()[1].keys.size(), 1);
    EXPECT_EQ(clip->getTracks()[2].keys.size(), 6);
}

TEST(AnimationTest, AClipMadeInMemoryIsNotFoundByTheEmptyName) {
    Animation clip;
    EXPECT_EQ(Animation::findByName(""), nullptr);
    EXPECT_EQ(Animation::findByName(nullptr), nullptr);
}

// The native extension is given without a dot. The refusal names the source path, not the target.
TEST(AnimationTest, TheConverterRefusesEverySource) {
    engine::AnimationAssetProcessor processor;
    EXPECT_EQ(processor.getNativeFileExtension(), "animation");
    EXPECT_EQ(messageOf([&] { processor.convert("walk.fbx", "walk.animation"); }), "Unknown file format: walk.fbx");
}

// Serves animation files from memory through an animation processor for "fbx".
class AnimationLoadTest : public testing::Test {
protected:
    void SetUp() override {
        mounts.only({&files});
        // Registered under a type and an extension; TearDown must use the same pair, or the
        // processor would stay registered for later tests.
        engine::registerAssetProcessor(AssetProcessor::ASSET_ANIMATION, "fbx", new engine::AnimationAssetProcessor);
    }
    void TearDown() override { engine::unregisterAssetProcessor(AssetProcessor::ASSET_ANIMATION, "fbx"); }

    static std::string fileOf(const char* name, int frames) {
        Animation clip;
        clip.setName(name);
        clip.setFramesPerSecond(30.0f);
        clip.setFrameCount(frames);
        clip.addTrack("root", countingKeys(frames));
        core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
        Animation::write(out, clip);
        return bytesOf(out);
    }

    // Declared before mounts, so it is destroyed after it and the mounted pointer stays valid for
    // as long as mounts exists.
    MemoryFileSystem files;
    MountScope mounts;
};

// The source name is mapped to its native file, anims/walk.animation, and with no source present
// that file is read as it is. The clip keeps the requested path as its file name, while its name
// comes from the file's contents. Lookups compare the path with case.
TEST_F(AnimationLoadTest, ANativeFileWithoutItsSourceLoadsOnceAndIsShared) {
    files.add("anims/walk.animation", fileOf("walk", 4));
    core::Ref<Animation> clip(Animation::load("anims/walk.fbx"));
    EXPECT_EQ(clip->getFileName(), "anims/walk.fbx");
    EXPECT_EQ(clip->getName(), "walk");
    EXPECT_EQ(clip->getFrameCount(), 4);
    EXPECT_EQ(Animation::load("anims/walk.fbx"), clip.get());
    EXPECT_EQ(Animation::findByName("anims/walk.fbx"), clip.get());
    EXPECT_EQ(Animation::findByName("anims/Walk.fbx"), nullptr);

    // This was the only reference, as the raw pointers compared above hold none, so the clip is
    // destroyed and leaves the registry.
    clip.release();
    EXPECT_EQ(Animation::findByName("anims/walk.fbx"), nullptr);
}

TEST_F(AnimationLoadTest, FailedLoadsLeaveNothingInTheRegistry) {
    files.add("run.fbx", "a source that nothing converts", 7);
    // The header takes 8 bytes, the name 4 + 6, the frame rate and frame count 8, which makes 26;
    // a cut at 28 leaves two of the four bytes of the track count.
    files.add("broken.animation", fileOf("broken", 4).substr(0, 28));  // cut in the track count
    // Each case fails at a different stage: converting a source that has no native file, reading a
    // damaged native file, finding neither file, and looking up a processor for an extension that
    // has none. Once a processor is found, read errors name the native file rather than the
    // requested one.
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"run.fbx", "Unknown file format: run.fbx"},
        {"broken.fbx", "Read failed on file broken.animation"},
        {"absent.fbx", "File not found: absent.animation"},
        {"walk.bvh", "Could not find asset processor for file: walk.bvh"},
    };
    for (const auto& c : cases) {
        const int registered = Animation::getRegistry().size();
        EXPECT_EQ(messageOf([&] { Animation::load(c.name); }), c.message) << c.name;
        EXPECT_EQ(Animation::getRegistry().size(), registered) << c.name;
    }
}

} // namespace
