/*
 * Takes GLSL text through to linked programs on a live GL context: single stages are compiled with
 * and without defines, two stages are linked, and whole sets of programs are built into numbered
 * slots. Uniforms are then looked up by their index in the engine's table, where -1 means that the
 * program has none of that name. Failing calls run inside messageOf, and the text they raise is
 * compared. Shader objects compiled here stay the test's own and are deleted after the last link
 * that uses them.
 */
#include "GLDrawing.h"

#include "support/ExceptionMessage.h"
#include "support/TempDir.h"

#include "engine/gl/RenderableShaderGL.h"
#include "engine/gl/ShaderProgramGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

const char* const vertexSource =
    "#version 120\nattribute vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

// A fragment shader that compiles only when REQUIRED is defined and that reads the
// first uniform of the table.
const char* const needsDefine =
    "#version 120\n#ifndef REQUIRED\n#error REQUIRED is missing\n#endif\n"
    "uniform mat4 modelViewProj;\nvoid main() { gl_FragColor = modelViewProj[0]; }\n";

// Returns the location GL gave a program's attribute.
GLint glGetAttribLocationOf(GLuint program, const char* name) {
    // Looked up on each call rather than kept, as the address of a GL function can depend on the
    // current context; one must be current here.
    const auto get = reinterpret_cast<PFNGLGETATTRIBLOCATIONPROC>(
        reinterpret_cast<void*>(engine::requireGLProcAddress("glGetAttribLocation")));
    return get(program, name);
}

} // namespace

TEST_F(GLRendererTest, DefinesReachTheCompiler) {
    // Define lists carry no count and end at the null pointer. The #error in the source stops the
    // compiler unless REQUIRED is defined, so a non-zero shader shows that the define arrived.
    static const char* const required[] = {"REQUIRED", nullptr};
    const GLuint shader = engine::compileShaderGL(needsDefine, GL_FRAGMENT_SHADER, required, "needs-define");
    EXPECT_NE(shader, 0u);
    glDeleteShader(shader);
    // With a null name the message falls back to <string>.
    const std::string message =
        messageOf([] { engine::compileShaderGL(needsDefine, GL_FRAGMENT_SHADER, nullptr, nullptr); });
    // A search backwards from position 0 can match only at the start, so this is a starts-with
    // test. The rest is the driver's log, whose wording varies, so only the #error text is looked
    // for in it.
    EXPECT_EQ(message.rfind("Failed to compile shader <string>\n", 0), 0u) << message;
    EXPECT_NE(message.find("REQUIRED is missing"), std::string::npos) << message;
}

TEST_F(GLRendererTest, ProgramsBindTheSharedAttributesAndFindTheTableUniforms) {
    static const char* const required[] = {"REQUIRED", nullptr};
    const GLuint vertex = engine::compileShaderGL(vertexSource, GL_VERTEX_SHADER, nullptr, "vertex");
    const GLuint fragment = engine::compileShaderGL(needsDefine, GL_FRAGMENT_SHADER, required, "fragment");
    engine::ShaderProgramGL program;
    program.createFromShaders(vertex, fragment);
    // The shaders stay the caller's: a second program links them again.
    engine::ShaderProgramGL again;
    again.createFromShaders(vertex, fragment);
    // Both links are done, so the shaders can go: a linked program keeps its own executable, and
    // the lookups below still work.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    EXPECT_EQ(glGetAttribLocationOf(program.getProgram(), "position"), 0);
    EXPECT_NE(program.getUniformLocation(engine::UNIFORM_MODEL_VIEW_PROJ), -1);
    // Starts at 1 because entry 0 is the matrix found above. The sources declare no other uniform,
    // so the rest must give -1 and not a stale or zero location.
    for (int i = 1; i < engine::UNIFORM_COUNT; ++i) {
        EXPECT_EQ(program.getUniformLocation(i), -1) << engine::uniformNameGL(i);
    }
    EXPECT_STREQ(engine::uniformNameGL(engine::UNIFORM_LIGHT_COLOR), "lightColor");
    EXPECT_STREQ(engine::attributeNameGL(engine::ATTRIBUTE_PARTICLE_PARMS), "particleParms");
}

TEST_F(GLRendererTest, ALinkErrorIsReportedWithTheLog) {
    // The fragment shader reads a varying that the vertex shader never writes.
    const GLuint vertex = engine::compileShaderGL(vertexSource, GL_VERTEX_SHADER, nullptr, "vertex");
    // Each stage compiles by itself; the mismatch shows only when the two are linked.
    const GLuint fragment = engine::compileShaderGL(
        "#version 120\nvarying vec3 neverWritten;\nvoid main() { gl_FragColor = vec4(neverWritten, 1.0); }\n",
        GL_FRAGMENT_SHADER, nullptr, "fragment");
    engine::ShaderProgramGL program;
    const std::string message = messageOf([&] { program.createFromShaders(vertex, fragment); });
    // A failed link leaves the shaders with the caller too, so they are deleted here.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    EXPECT_EQ(message.rfind("Failed to link shader program\n", 0), 0u) << message;
    // The log differs between drivers, so the test asks only that something follows the heading.
    EXPECT_GT(message.size(), std::string("Failed to link shader program\n").size());
    EXPECT_EQ(program.getProgram(), 0u);
}

TEST_F(GLRendererTest, SurfaceShadersFillTheirSixteenSlots) {
    engine::RenderableShaderGL shader;
    shader.initSurfaceShader(nullptr, nullptr, nullptr, nullptr, nullptr);
    // Slot numbers are sparse: 10 to 15, for example, have no program and must give null. The loop
    // checks both ways, so a missing program and an unexpected one both fail.
    const std::vector<int> filled = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 32, 33, 36, 37};
    for (int slot = 0; slot < engine::RenderableShaderGL::SLOT_COUNT; ++slot) {
        const bool expected = std::find(filled.begin(), filled.end(), slot) != filled.end();
        EXPECT_EQ(shader.getProgram(slot) != nullptr, expected) << slot;
    }
    // The skinned variants read the palette, the normal-mapped ones the normal map.
    EXPECT_NE(shader.getProgram(1)->getUniformLocation(engine::UNIFORM_SKINNING_MATRICES), -1);
    // GL also reports -1 for a uniform that is declared but unused, so each pair shows that one
    // variant really reads the uniform and the plain one does not.
    EXPECT_EQ(shader.getProgram(0)->getUniformLocation(engine::UNIFORM_SKINNING_MATRICES), -1);
    EXPECT_NE(shader.getProgram(2)->getUniformLocation(engine::UNIFORM_NORMAL_MAP), -1);
    EXPECT_EQ(shader.getProgram(0)->getUniformLocation(engine::UNIFORM_NORMAL_MAP), -1);
}

TEST_F(GLRendererTest, AFailedShaderBuildNamesTheFileAndKeepsTheShader) {
    TempDir dir;
    dir.write("Broken.vsh", "#version 120\r\nvoid main() { this is not GLSL }\r\n");
    engine::RenderableShaderGL shader;
    shader.initSurfaceShader(nullptr, nullptr, nullptr, nullptr, nullptr);
    engine::ShaderProgramGL* before = shader.getProgram(0);
    const std::string broken = dir / "Broken.vsh";
    const std::string message = messageOf([&] { shader.initSurfaceShader(broken.c_str(), nullptr, nullptr, nullptr, nullptr); });
    EXPECT_EQ(message.rfind("Failed to compile shader " + broken + "\n", 0), 0u) << message;
    // The compiler counts lines without the carriage returns: the error is on line 2.
    EXPECT_NE(message.find("2"), std::string::npos) << message;
    // The same pointer must come back: the new programs have to be complete before the old ones
    // are replaced. Clearing the slots first would fail here.
    EXPECT_EQ(shader.getProgram(0), before);

    const std::string missing = dir / "Missing.fsh";
    EXPECT_EQ(messageOf([&] { shader.initPostProcessShader(missing.c_str()); }), "File not found: " + missing);
    EXPECT_EQ(shader.getProgram(0), before);
    // Null stands for a default in a surface shader, but a post-process shader has no default
    // fragment file and refuses it.
    EXPECT_EQ(messageOf([&] { shader.initPostProcessShader(nullptr); }),
              "No fragment shader file for a post-process shader");
}
