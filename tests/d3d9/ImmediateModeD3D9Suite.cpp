// The front end's immediate-mode cases (tests/engine/ImmediateModeCases.cpp) through the
// Direct3D 9 back end, drawn for real into the window of a renderer that the suite's
// first case makes and its last lets go of. The cases run in one program of their own,
// so that the window and its device are made once for all of them.

#include "D3D9TestRenderer.h"

#include "support/ImmediateModeSuite.h"

#include "engine/d3d9/ImmediateModeD3D9.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct SuiteRenderer {
    ShaderCopies sources;
    WindowedRendererD3D9 window{160, 120};
};
using Shared = SuiteShared<SuiteRenderer>;

// Each case draws between a beginRender and the endRender of afterEach.
engine::ImmediateMode* makeD3D9BackEnd() {
    engine::RendererD3D9& renderer = *Shared::get().window.renderer;
    renderer.beginRender();
    return new engine::ImmediateModeD3D9(*renderer.getContext());
}

// Ends the case's frame: presenting checks that the device took every call.
void endFrame() {
    if (SuiteRenderer* made = Shared::made()) {
        EXPECT_NO_THROW(made->window.renderer->endRender());
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(D3D9, ImmediateModeTest,
                         testing::Values(ImmediateModeBackEnd{"d3d9", makeD3D9BackEnd, endFrame, Shared::release}));
