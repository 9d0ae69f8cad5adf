// The front end's immediate-mode cases (tests/engine/ImmediateModeCases.cpp) through the
// GL back end, drawn for real into the window of a renderer that the suite's first case
// makes and its last lets go of. The cases run in one program of their own, so that the
// window and its context are made once for all of them.

#include "GLTestRenderer.h"

#include "support/ImmediateModeSuite.h"

#include "engine/gl/ImmediateModeGL.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct SuiteRenderer {
    SourceFiles sources;
    WindowedRenderer window{160, 120};
};
using Shared = SuiteShared<SuiteRenderer>;

engine::ImmediateMode* makeGLBackEnd() {
    engine::RendererGL& renderer = *Shared::get().window.renderer;
    renderer.beginRender();
    return new engine::ImmediateModeGL(renderer);
}

void expectNoGLError() { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

} // namespace

INSTANTIATE_TEST_SUITE_P(GL, ImmediateModeTest,
                         testing::Values(ImmediateModeBackEnd{"opengl", makeGLBackEnd, expectNoGLError,
                                                              Shared::release}));
