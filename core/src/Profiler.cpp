/*
 * Measures one frame about every half second and keeps its timings until the next measured frame
 * begins. beginFrame decides whether to measure; beginBlock and endBlock then maintain a stack of
 * open blocks, adding up time per block and time outside them all, and endFrame closes the totals
 * that draw prints. All of it works on one shared state, and calls must nest: frame around blocks,
 * inner blocks closed before outer ones.
 */
#include "Profiler.h"

#include "Timer.h"

#include <cstdio>
#include <cstring>

namespace core {

namespace {

// Seconds between two measured frames.
const float SAMPLE_INTERVAL = 0.5f;
// Room reserved for the blocks and the stack of a measured frame.
const int RESERVED_BLOCKS = 256;
// The longest part of a name that a drawn line shows, so its numbers always fit.
const int LONGEST_DRAWN_NAME = 200;

float timerClock() {
    static const Timer timer;
    return timer.elapsed();
}

struct ProfilerState {
    bool inFrame = false;
    bool sampling = false;
    // Seconds left until the next measured frame; below zero when one is due.
    float countdown = 0.0f;
    // Whether a frame has begun since the start or the last reset; the first frame is measured.
    bool started = false;
    float frameStart = 0.0f;
    float frameEnd = 0.0f;
    // Seconds outside any block: in a 9 ms frame with one block from 2 to 5 ms, 2 + 4 = 6 ms.
    float unclassified = 0.0f;
    // The clock reading of the previous beginFrame and of the last time the outermost
    // block closed (or the measured frame began).
    float lastFrameReading = 0.0f;
    float unclassifiedStart = 0.0f;
    Profiler::Clock clock = timerClock;
    Array<Profiler::Block> blocks;
    // Indices into blocks, innermost last; unlike pointers they stay valid when the array grows.
    Array<int> stack;
};

ProfilerState& state() {
    static ProfilerState s;
    return s;
}

} // namespace

void Profiler::beginFrame() {
    ProfilerState& s = state();
    s.inFrame = true;
    s.sampling = false;
    const float now = s.clock();
    const bool first = !s.started;
    // The first frame has no earlier reading to subtract.
    s.countdown -= first ? 0.0f : now - s.lastFrameReading;
    s.started = true;
    s.lastFrameReading = now;
    // Returning before the lists are emptied keeps the last measured frame available to draw.
    if (s.countdown >= 0.0f && !first) {
        return;
    }
    s.sampling = true;
    // A late frame keeps the half-second rhythm rather than counting from itself.
    do {
        // For example, 1.2 s after the first frame the countdown is 0.5 - 1.2 = -0.7; two steps
        // bring it to 0.3, so the next frame is due at 1.5 s.
        s.countdown += SAMPLE_INTERVAL;
    } while (s.countdown < 0.0f);
    s.frameStart = now;
    s.blocks.resize(0);
    s.stack.resize(0);
    s.blocks.reserve(RESERVED_BLOCKS);
    s.stack.reserve(RESERVED_BLOCKS);
    s.unclassified = 0.0f;
    s.unclassifiedStart = now;
}

void Profiler::endFrame() {
    ProfilerState& s = state();
    s.inFrame = false;
    if (s.sampling) {
        const float now = s.clock();
        s.frameEnd = now;
        // Adds the stretch since the outermost block last closed, which relies on every block
        // being closed by now. Sampling stays set until the next beginFrame.
        s.unclassified += now - s.unclassifiedStart;
    }
}

void Profiler::beginBlock(const char* name) {
    ProfilerState& s = state();
    if (!s.sampling) {
        return;
    }
    const char* text = name ? name : "";
    int index = -1;
    for (int i = 0; i < s.blocks.size(); ++i) {
        // Comparing addresses first avoids most text comparisons; equal text at two addresses
        // makes two blocks.
        if (s.blocks[i].key == name && strcmp(s.blocks[i].name.c_str(), text) == 0) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        index = s.blocks.size();
        s.blocks.append(Block{name, String(text), 0, 0.0f, 0.0f});
    }
    s.stack.append(index);
    // Read after the lookup, so the search and any append are not charged to this block.
    const float now = s.clock();
    Block& block = s.blocks[index];
    block.start = now;
    ++block.calls;
    // Only the outermost block ends an unclassified stretch; nested ones open inside time already
    // attributed.
    if (s.stack.size() == 1) {
        s.unclassified += now - s.unclassifiedStart;
    }
}

void Profiler::endBlock() {
    ProfilerState& s = state();
    if (!s.sampling || s.stack.isEmpty()) {
        return;
    }
    const float now = s.clock();
    Block& block = s.blocks[s.stack.back()];
    // Nested blocks count in their parents too, so the drawn percentages can add up to more than
    // 100.
    block.total += now - block.start;
    s.stack.removeLast();
    if (s.stack.isEmpty()) {
        s.unclassifiedStart = now;
    }
}

void Profiler::draw(TextSink& sink) {
    const ProfilerState& s = state();
    const float frameTime = s.frameEnd - s.frameStart;
    const uint32_t WHITE = 0xFFFFFFFFu;
    char line[256];
    float y = 144.0f;
    for (const Block& block : s.blocks) {
        const float ms = block.total * 1000.0f;
        // Frame time is 0 after a reset and can be negative while a measured frame is still open,
        // since frameEnd is then an older reading; the percentage is 0 in both cases.
        const float percent = frameTime > 0.0f ? block.total * 100.0f / frameTime : 0.0f;
        snprintf(line, sizeof line, "%-30.*s %3d / %5.2fms / %5.1f%%", LONGEST_DRAWN_NAME, block.name.c_str(),
                 block.calls, ms > 0.0f ? ms : 0.0f, percent > 0.0f ? percent : 0.0f);
        sink.drawText(line, 40.0f, y, WHITE);
        y += 14.0f;
    }
    const float ms = s.unclassified * 1000.0f;
    const float percent = frameTime > 0.0f ? s.unclassified * 100.0f / frameTime : 0.0f;
    // The seven spaces stand in for the call count and its slash, keeping the times in the same
    // column.
    snprintf(line, sizeof line, "%-30s       %5.2fms / %5.1f%%", "Unclassified", ms > 0.0f ? ms : 0.0f,
             percent > 0.0f ? percent : 0.0f);
    sink.drawText(line, 40.0f, y, WHITE);
}

void Profiler::reset() {
    ProfilerState& s = state();
    s.inFrame = false;
    s.sampling = false;
    // This also makes the next frame a measured one and its stale lastFrameReading ignored. The
    // chosen clock is kept.
    s.started = false;
    s.countdown = 0.0f;
    s.blocks.clear();
    s.stack.clear();
    s.frameStart = 0.0f;
    s.frameEnd = 0.0f;
    s.unclassified = 0.0f;
}

// The reference is to the live list, which the next measured frame or a reset empties.
const Array<Profiler::Block>& Profiler::getBlocks() {
    return state().blocks;
}

float Profiler::getFrameTime() {
    return state().frameEnd - state().frameStart;
}

float Profiler::getUnclassified() {
    return state().unclassified;
}

bool Profiler::isSampling() {
    return state().sampling;
}

void Profiler::setClock(Clock clock) {
    ProfilerState& s = state();
    s.clock = clock ? clock : timerClock;
    // Readings of two clocks can't be subtracted, so the next frame counts as the first.
    s.started = false;
    s.countdown = 0.0f;
}

} // namespace core
