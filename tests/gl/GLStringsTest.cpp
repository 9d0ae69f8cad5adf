/*
 * Runs tables of cases through the extension lookup, the error names and the capability check,
 * printing the inputs of a case that fails. Outside Windows it also captures stderr to check that
 * debugWrite passes long text through whole.
 */
#include "engine/gl/GLStrings.h"

#include "support/ExceptionMessage.h"

#include "core/src/DebugPrint.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::messageOf;

TEST(GLExtensions, FindsWholeEntriesOnly) {
    // An entry counts only when spaces or the ends of the list bound it, so a search must go on
    // past a partial hit. A null or empty name is never found.
    const struct {
        const char* name;
        const char* list;
        bool found;
    } cases[] = {
        {"GL_A", "GL_A", true},
        {"GL_A", "GL_B GL_A", true},
        {"GL_A", "GL_A GL_B", true},
        {"GL_A", "GL_B GL_A GL_C", true},
        // The first occurrence starts a longer name; the entry itself follows.
        {"GL_A", "GL_AB GL_A", true},
        // The first occurrence ends a longer name.
        {"GL_A", "XGL_A GL_A", true},
        {"GL_A", "GL_AB XGL_A", false},
        {"GL_A", "GL_AB", false},
        {"GL_A", "", false},
        {"GL_A", nullptr, false},
        {"", "GL_A", false},
        {nullptr, "GL_A", false},
        {"GL_A", "GL_B  GL_A ", true},
    };
    for (const auto& c : cases) {
        // Streaming a null char pointer is undefined, so null is printed as text.
        EXPECT_EQ(engine::hasGLExtension(c.name, c.list), c.found)
            << (c.name ? c.name : "(null)") << " in " << (c.list ? c.list : "(null)");
    }
}

TEST(GLErrors, NamesTheStandardErrorsAndOnlyThem) {
    // 1279 and 1286 lie just outside the named range of 1280 to 1285.
    const struct {
        unsigned error;
        const char* name;
    } cases[] = {
        {1280, "GL_INVALID_ENUM"},    {1281, "GL_INVALID_VALUE"},     {1282, "GL_INVALID_OPERATION"},
        {1283, "GL_STACK_OVERFLOW"},  {1284, "GL_STACK_UNDERFLOW"},   {1285, "GL_OUT_OF_MEMORY"},
        {1286, "unknown error"},      {0, "unknown error"},           {1279, "unknown error"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(engine::glErrorName(c.error), c.name) << c.error;
    }
}

TEST(GLCapabilities, RefusesImplementationsWithoutStencilOrSecondDrawBuffer) {
    // One stencil bit and two draw buffers are the least that passes.
    const struct {
        int stencilBits;
        int drawBuffers;
        const char* message;
    } cases[] = {
        {8, 8, "<no exception>"},
        {1, 2, "<no exception>"},
        {0, 8, "Stencil buffer not supported"},
        // The stencil check comes first.
        {0, 1, "Stencil buffer not supported"},
        {8, 1, "Multiple render target rendering not supported"},
        {8, 0, "Multiple render target rendering not supported"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { engine::checkGLCapabilities(c.stencilBits, c.drawBuffers); }), c.message)
            << c.stencilBits << " " << c.drawBuffers;
    }
}

#ifndef _WIN32
// A driver's extension list is longer than debugPrint's buffer; what reports it must
// not cut it (the portable build's debugger output is stderr).
TEST(DebugWrite, WritesTextLongerThanThePrintBuffer) {
    std::string text;
    // Each entry ends in the length of the text before it (0, then 23), so a lost or repeated
    // piece changes the comparison.
    while (text.size() < 20000) {
        text += "GL_EXT_some_extension" + std::to_string(text.size()) + " ";
    }
    text += "GL_LAST";
    testing::internal::CaptureStderr();
    debugWrite(text.c_str());
    // Equality also rules out an added newline or prefix.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), text);
}
#endif
