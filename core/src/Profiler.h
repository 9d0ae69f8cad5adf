#pragma once

#include "Array.h"
#include "String.h"

#include <cstdint>

namespace core {

// The process-wide frame profiler. Scripts and the engine bracket a frame and named
// blocks inside it; every half second one frame is measured (its blocks timed, with the
// time outside any block counted as unclassified), and the last measured frame can be
// drawn as text lines. Calls in frames that are not measured change nothing.
//
// A block is identified by the address of the name it was opened with, as a script's
// string constant stays at one address; the text is copied as well, so the profiler
// never reads a name after its owner freed it, and an address that a freed name left
// for a different text starts a block of its own. Main thread only.
class Profiler {
public:
    // One block of the measured frame.
    struct Block {
        const void* key;  // the address of the name it was opened with; never read through
        String name;      // a copy of the name
        int calls;        // how many times it was opened
        float total;      // seconds inside it, nested blocks included
        float start;      // the clock reading when it was last opened
    };

    // Receives the lines that draw queues (debug drawing provides one).
    class TextSink {
    public:
        // Queues one line at x, y pixels in a colour word (red in the lowest byte).
        virtual void drawText(const char* text, float x, float y, uint32_t colour) = 0;

    protected:
        ~TextSink() = default;
    };

    // Returns seconds from some fixed start; the profiler reads the time only through it.
    typedef float (*Clock)();

    // Starts a frame; the frame is measured when half a second has passed since the last
    // measured one (the first frame is measured).
    static void beginFrame();
    // Ends the frame.
    static void endFrame();
    // Opens a block named by text (null is taken as ""), in a measured frame.
    static void beginBlock(const char* name);
    // Closes the innermost open block, in a measured frame; nothing when none is open.
    static void endBlock();
    // Queues one line per block of the last measured frame and an "Unclassified" line,
    // from 40, 144 down in steps of 14 pixels, in white.
    static void draw(TextSink& sink);
    // Forgets every block and open block and ends any frame, as at the end of a script
    // run, so that nothing of one run's names reaches the next.
    static void reset();

    // Return what draw shows: the blocks, the measured frame's length and its unclassified time.
    static const Array<Block>& getBlocks();
    static float getFrameTime();
    static float getUnclassified();
    // Returns whether the current frame is measured.
    static bool isSampling();
    // Replaces the clock (null restores the high-resolution timer), for tests.
    static void setClock(Clock clock);
};

} // namespace core
