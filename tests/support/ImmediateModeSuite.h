#pragma once

// The suite of the immediate-mode front end's cases (tests/engine/ImmediateModeCases.cpp),
// run through a back end: each test wraps a new back end of the parameter in the
// recording back end, so that the cases check what the front end hands over while the
// back end draws it as well. The engine tests instantiate it with the recording back end
// alone; a renderer's tests instantiate it with their own back end and compile the
// cases into their program:
//
//     INSTANTIATE_TEST_SUITE_P(GL, ImmediateModeTest, testing::Values(ImmediateModeBackEnd{...}));

#include "support/RecordingImmediateMode.h"
#include "support/RecordingRenderer.h"

#include "engine/ImmediateMode.h"
#include "engine/Renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace testing_support {

// A back end for the suite to run through.
struct ImmediateModeBackEnd {
    const char* name;
    // Makes a new back end (which registers itself), or null for the recording back end
    // alone. It may set up what the back end needs on its first call.
    engine::ImmediateMode* (*make)();
    // Checks what the back end did after each test, or null.
    void (*afterEach)();
    // Lets go of what make set up, after the suite's last test, or null.
    void (*afterAll)();
};

inline void PrintTo(const ImmediateModeBackEnd& backEnd, std::ostream* out) { *out << backEnd.name; }

// What a back end's suite makes on its first case (a renderer on a window, say) and lets
// go of after its last: one T, made when first asked for.
template <typename T> class SuiteShared {
public:
    static T& get() {
        if (!s_made) {
            s_made = new T;
        }
        return *s_made;
    }
    // Returns the T, or null when none has been made.
    static T* made() { return s_made; }
    static void release() {
        delete s_made;
        s_made = nullptr;
    }

private:
    static inline T* s_made = nullptr;
};

class ImmediateModeTest : public testing::TestWithParam<ImmediateModeBackEnd> {
protected:
    static void TearDownTestSuite() {
        if (s_afterAll) {
            s_afterAll();
            s_afterAll = nullptr;
        }
    }
    void SetUp() override {
        s_afterAll = GetParam().afterAll;
        engine::ImmediateMode* inner = GetParam().make ? GetParam().make() : nullptr;
        // Fonts and images need a renderer to make their textures.
        if (!engine::Renderer::getActive()) {
            renderer.reset(new RecordingRenderer);
        }
        backEnd.reset(new RecordingImmediateMode(inner, 640, 480));
        engine::ImmediateMode::resetState(640, 480);
        engine::ImmediateMode::beginDraw();
        backEnd->forget();
    }
    void TearDown() override {
        if (engine::ImmediateMode::isDrawing()) {
            engine::ImmediateMode::endDraw();
        }
        if (GetParam().afterEach) {
            GetParam().afterEach();
        }
        backEnd.reset();
        renderer.reset();
    }
    // Ends drawing, so that the pending batch is handed over, and returns the batches.
    const std::vector<RecordedBatch>& finish() {
        engine::ImmediateMode::endDraw();
        return backEnd->batches;
    }
    bool recordingOnly() const { return GetParam().make == nullptr; }

    std::unique_ptr<RecordingRenderer> renderer;
    std::unique_ptr<RecordingImmediateMode> backEnd;

private:
    static void (*s_afterAll)();
};

inline void (*ImmediateModeTest::s_afterAll)() = nullptr;

} // namespace testing_support
