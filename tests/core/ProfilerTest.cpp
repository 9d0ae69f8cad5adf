/*
 * Drives the static core::Profiler through frames and nested blocks and compares what it measured
 * with a clock that moves only when a test adds to fakeNow. The path is beginFrame, beginBlock and
 * endBlock pairs, then endFrame; after that the results are read through getBlocks,
 * getUnclassified and getFrameTime, or as the lines draw hands to a TextSink. The profiler's state
 * is shared by the whole process, so the fixture resets it before and after a test and lends it
 * the fake clock in between. Whether a frame is measured depends on the same clock, so a test has
 * to watch how far it moves time between frames.
 */
#include "core/src/Profiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The time the profiler reads, moved by hand.
float fakeNow = 0.0f;
// Handed to setClock as a plain function, so it can carry no state and reads the global instead.
float fakeClock() {
    return fakeNow;
}

struct Line {
    std::string text;
    float x, y;
    uint32_t colour;
};

struct RecordingSink : core::Profiler::TextSink {
    // Line keeps the text in a std::string, so the recorded lines stay valid after draw returns
    // and its text buffer is gone.
    void drawText(const char* text, float x, float y, uint32_t colour) override {
        lines.push_back(Line{text, x, y, colour});
    }
    std::vector<Line> lines;
};

class ProfilerTest : public testing::Test {
protected:
    void SetUp() override {
        // 100 and the binary fractions the tests add fit a float exactly, so differences between
        // two readings carry no rounding.
        fakeNow = 100.0f;
        core::Profiler::reset();
        core::Profiler::setClock(fakeClock);
    }
    void TearDown() override {
        core::Profiler::reset();
        // Takes the test's clock out again, so nothing that profiles later reads fakeNow.
        core::Profiler::setClock(nullptr);
    }
    // Runs one frame of the given length (seconds) with nothing in it.
    static void emptyFrame(float seconds) {
        core::Profiler::beginFrame();
        fakeNow += seconds;
        core::Profiler::endFrame();
    }
};

TEST_F(ProfilerTest, OneFrameInHalfASecondIsMeasured) {
    // Four seconds of frames of 1/16 s (exact in binary): the first frame, then the first
    // frame past each half second.
    std::vector<int> measured;
    for (int frame = 0; frame < 64; ++frame) {
        core::Profiler::beginFrame();
        if (core::Profiler::isSampling()) {
            measured.push_back(frame);
        }
        fakeNow += 1.0f / 16.0f;
        core::Profiler::endFrame();
    }
    // Frame n begins n/16 s after the first. Frame 8 begins at exactly 0.5 s and is still skipped;
    // frame 9, at 0.5625 s, is the first one past it. The next mark, 1.0 s, is passed by frame 17
    // at 1.0625 s, and so on every 8 frames.
    EXPECT_EQ(measured, (std::vector<int>{0, 9, 17, 25, 33, 41, 49, 57}));
}

TEST_F(ProfilerTest, BlocksSumTheirCallsAndNestedTime) {
    // One array per name, because the address of the name takes part in finding its block: both
    // openings of OUTER must pass the same pointer to add up.
    static const char OUTER[] = "outer";
    static const char INNER[] = "inner";
    core::Profiler::beginFrame();
    fakeNow += 1.0f;  // unclassified
    core::Profiler::beginBlock(OUTER);
    fakeNow += 2.0f;
    core::Profiler::beginBlock(INNER);
    fakeNow += 3.0f;
    core::Profiler::endBlock();
    core::Profiler::endBlock();
    fakeNow += 0.5f;  // unclassified
    core::Profiler::beginBlock(OUTER);
    fakeNow += 4.0f;
    core::Profiler::endBlock();
    core::Profiler::endFrame();

    const core::Array<core::Profiler::Block>& blocks = core::Profiler::getBlocks();
    // The first outer call lasts 2 + 3 = 5 s, as the nested inner time counts for it too, and the
    // second 4 s, which makes 9. Unclassified is the time outside the outermost blocks, 1 + 0.5,
    // so inner's 3 s are not taken off twice and 9 + 1.5 gives the frame's 10.5.
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_STREQ(blocks[0].name.c_str(), "outer");
    EXPECT_EQ(blocks[0].calls, 2);
    EXPECT_FLOAT_EQ(blocks[0].total, 9.0f);
    EXPECT_STREQ(blocks[1].name.c_str(), "inner");
    EXPECT_EQ(blocks[1].calls, 1);
    EXPECT_FLOAT_EQ(blocks[1].total, 3.0f);
    EXPECT_FLOAT_EQ(core::Profiler::getUnclassified(), 1.5f);
    EXPECT_FLOAT_EQ(core::Profiler::getFrameTime(), 10.5f);
}

TEST_F(ProfilerTest, EqualTextsAtTwoAddressesAreTwoBlocks) {
    // Two arrays and not two literals, since a compiler may store equal literals once and give
    // both the same address.
    char first[] = "draw";
    char second[] = "draw";
    core::Profiler::beginFrame();
    core::Profiler::beginBlock(first);
    core::Profiler::endBlock();
    core::Profiler::beginBlock(second);
    core::Profiler::endBlock();
    core::Profiler::beginBlock(first);
    core::Profiler::endBlock();
    core::Profiler::endFrame();
    const core::Array<core::Profiler::Block>& blocks = core::Profiler::getBlocks();
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0].calls, 2);
    EXPECT_EQ(blocks[1].calls, 1);
}

// A script's name string may be freed and its memory reused for another text; the
// profiler keeps copies, so it neither reads freed memory nor merges the two names.
TEST_F(ProfilerTest, NamesAreCopiesThatOutliveTheirStrings) {
    char buffer[16] = "physics";
    core::Profiler::beginFrame();
    core::Profiler::beginBlock(buffer);
    core::Profiler::endBlock();
    // Copies five letters and the terminating zero: the same address now holds another text, which
    // must open a second block.
    memcpy(buffer, "audio", 6);
    core::Profiler::beginBlock(buffer);
    core::Profiler::endBlock();
    core::Profiler::endFrame();
    // Leaves the last byte zero, so the buffer is still a terminated string. Names that pointed
    // into it would now read as a row of x.
    memset(buffer, 'x', sizeof buffer - 1);
    const core::Array<core::Profiler::Block>& blocks = core::Profiler::getBlocks();
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_STREQ(blocks[0].name.c_str(), "physics");
    EXPECT_STREQ(blocks[1].name.c_str(), "audio");
}

TEST_F(ProfilerTest, CallsOutsideMeasuredFramesChangeNothing) {
    static const char NAME[] = "work";
    core::Profiler::beginFrame();
    core::Profiler::beginBlock(NAME);
    fakeNow += 0.125f;
    core::Profiler::endBlock();
    core::Profiler::endFrame();
    // The next frames come within the half second and are not measured.
    core::Profiler::beginFrame();
    // This frame begins 0.125 s after the measured one. Had it been measured, there would be a
    // second block and a frame time of 0.25.
    ASSERT_FALSE(core::Profiler::isSampling());
    core::Profiler::beginBlock(NAME);
    core::Profiler::beginBlock("other");
    fakeNow += 0.25f;
    core::Profiler::endBlock();
    core::Profiler::endBlock();
    core::Profiler::endFrame();
    ASSERT_EQ(core::Profiler::getBlocks().size(), 1);
    EXPECT_EQ(core::Profiler::getBlocks()[0].calls, 1);
    EXPECT_FLOAT_EQ(core::Profiler::getFrameTime(), 0.125f);
}

TEST_F(ProfilerTest, AnEndWithoutABlockTouchesNoBlock) {
    static const char NAME[] = "work";
    core::Profiler::beginFrame();
    // Unmatched while no block has been opened yet; the second endBlock further down is unmatched
    // after one has closed. Neither may shift the time of "work" or of the unclassified rest.
    core::Profiler::endBlock();
    core::Profiler::beginBlock(NAME);
    fakeNow += 1.0f;
    core::Profiler::endBlock();
    core::Profiler::endBlock();
    fakeNow += 1.0f;
    core::Profiler::endFrame();
    ASSERT_EQ(core::Profiler::getBlocks().size(), 1);
    EXPECT_FLOAT_EQ(core::Profiler::getBlocks()[0].total, 1.0f);
    EXPECT_FLOAT_EQ(core::Profiler::getUnclassified(), 1.0f);
}

TEST_F(ProfilerTest, DrawQueuesOneWhiteLinePerBlockAndTheUnclassifiedTime) {
    static const char NAME[] = "Gather entities";
    core::Profiler::beginFrame();
    core::Profiler::beginBlock(NAME);
    fakeNow += 0.125f;
    core::Profiler::endBlock();
    fakeNow += 0.25f;
    core::Profiler::endFrame();
    // A later frame that is not measured leaves the drawn frame as it was.
    emptyFrame(0.0625f);
    ASSERT_FALSE(core::Profiler::isSampling());

    RecordingSink sink;
    core::Profiler::draw(sink);
    ASSERT_EQ(sink.lines.size(), 2u);
    // The name padded to 30 columns, then the calls in 3 (a blank for the unclassified line).
    EXPECT_EQ(sink.lines[0].text, "Gather entities" + std::string(15, ' ') + "   1 / 125.00ms /  33.3%");
    // Both labels fill 30 columns, 15 + 15 and 12 + 18, and seven blanks stand in for the calls
    // and their slash, so the times line up. The shares are of the 0.375 s frame: 0.125 is 33.3%
    // and 0.25 is 66.7%.
    EXPECT_EQ(sink.lines[1].text, "Unclassified" + std::string(18, ' ') + "       250.00ms /  66.7%");
    EXPECT_FLOAT_EQ(sink.lines[0].x, 40.0f);
    EXPECT_FLOAT_EQ(sink.lines[0].y, 144.0f);
    EXPECT_FLOAT_EQ(sink.lines[1].x, 40.0f);
    EXPECT_FLOAT_EQ(sink.lines[1].y, 158.0f);
    EXPECT_EQ(sink.lines[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(sink.lines[1].colour, 0xFFFFFFFFu);
}

TEST_F(ProfilerTest, LongNamesAreCutSoTheNumbersStayOnTheLine) {
    const std::string name(400, 'n');
    core::Profiler::beginFrame();
    core::Profiler::beginBlock(name.c_str());
    fakeNow += 0.5f;
    core::Profiler::endBlock();
    core::Profiler::endFrame();
    RecordingSink sink;
    core::Profiler::draw(sink);
    ASSERT_EQ(sink.lines.size(), 2u);
    // The 400 letters are cut to 200, which is already wider than the 30 columns, so no padding
    // follows.
    EXPECT_EQ(sink.lines[0].text, std::string(200, 'n') + "   1 / 500.00ms / 100.0%");
}

TEST_F(ProfilerTest, ResetForgetsTheBlocksOfARun) {
    std::string name = "script block";
    core::Profiler::beginFrame();
    core::Profiler::beginBlock(name.c_str());
    // The frame ends with its block still open, which leaves reset an open block to forget as well
    // as a finished list.
    core::Profiler::endFrame();
    core::Profiler::reset();
    // Overwrites or reallocates the string's memory, so a pointer kept from the run before the
    // reset would no longer lead to "script block".
    name.assign(100, 'z');
    RecordingSink sink;
    core::Profiler::draw(sink);
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].text.substr(0, 12), "Unclassified");
    // The block left open before the reset is not closed by the next run's endBlock.
    fakeNow += 1.0f;
    core::Profiler::beginFrame();
    core::Profiler::endBlock();
    core::Profiler::endFrame();
    EXPECT_EQ(core::Profiler::getBlocks().size(), 0);
}

} // namespace
