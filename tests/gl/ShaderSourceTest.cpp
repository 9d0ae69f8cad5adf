/*
 * Compares whole prepared GLSL strings, so no GL context is needed. The defines cannot simply go
 * at the top of the text, because GLSL allows only comments and white space before #version.
 */
#include "engine/gl/ShaderSource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The std::string is built from the characters before the temporary result is destroyed.
std::string prepared(const char* source, const char* const* defines) {
    return engine::prepareShaderSource(source, defines).c_str();
}

} // namespace

TEST(ShaderSource, DefinesFollowTheVersionLineInListOrder) {
    static const char* const two[] = {"SKINNING", "NORMAL_MAP", nullptr};
    static const char* const one[] = {"ALPHA_TEST", nullptr};
    // An empty list holds just its terminator. It and a null list pointer are separate cases with
    // the same outcome: the source stays unchanged.
    static const char* const none[] = {nullptr};
    const struct {
        const char* source;
        const char* const* defines;
        const char* expected;
    } cases[] = {
        {"void main() {}\n", two, "#define SKINNING 1\n#define NORMAL_MAP 1\nvoid main() {}\n"},
        {"#version 120\nvoid main() {}\n", two,
         "#version 120\n#define SKINNING 1\n#define NORMAL_MAP 1\nvoid main() {}\n"},
        // Only the first version line counts; comments before it stay before it.
        {"// top\n#version 120\nx\n#version 130\n", one, "// top\n#version 120\n#define ALPHA_TEST 1\nx\n#version 130\n"},
        // A version line without a newline of its own gets one before the defines.
        {"#version 120", one, "#version 120\n#define ALPHA_TEST 1\n"},
        {"", one, "#define ALPHA_TEST 1\n"},
        {"#version 120\nx\n", nullptr, "#version 120\nx\n"},
        {"#version 120\nx\n", none, "#version 120\nx\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(prepared(c.source, c.defines), c.expected) << c.source;
    }
}

TEST(ShaderSource, CarriageReturnsAreRemovedBeforeTheDefinesGoIn) {
    static const char* const one[] = {"SKINNING", nullptr};
    // The lone carriage return between the braces goes too, so removal is by character and not by
    // line-end pair.
    EXPECT_EQ(prepared("#version 120\r\nvoid main()\r\n{\r}\r\n", one),
              "#version 120\n#define SKINNING 1\nvoid main()\n{}\n");
    // Carriage returns are stripped even when there are no defines to insert.
    EXPECT_EQ(prepared("a\r\nb\r\n", nullptr), "a\nb\n");
}
