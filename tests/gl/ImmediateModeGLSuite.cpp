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
SuiteRenderer* suiteRenderer = nullptr;

engine::ImmediateMode* makeGLBackEnd() {
    if (!suiteRenderer) {
        suiteRenderer = new SuiteRenderer;
    }
    suiteRenderer->window.renderer->beginRender();
    return new engine::ImmediateModeGL(*suiteRenderer->window.renderer);
}

void expectNoGLError() { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

void releaseSuiteRenderer() {
    delete suiteRenderer;
    suiteRenderer = nullptr;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(GL, ImmediateModeTest,
                         testing::Values(ImmediateModeBackEnd{"opengl", makeGLBackEnd, expectNoGLError,
                                                              releaseSuiteRenderer}));
