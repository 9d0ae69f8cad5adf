/*
 * Compiles GLSL sources into shader objects and links pairs of them into programs with fixed
 * attribute locations and cached uniform locations. A file is read, passed through
 * prepareShaderSource and compiled; the two shaders are then linked, and only a program that
 * linked is adopted by the record. Each step that can fail deletes the GL object it made before
 * throwing, so a failed build leaves the record's earlier program in place. The record also
 * remembers the context it was built in, because GL names mean something only there.
 */
#include "ShaderProgramGL.h"

#include "ShaderSource.h"

#include "core/src/DebugPrint.h"
#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "core/src/String.h"

namespace engine {

namespace {

// Indexed by VertexAttributeGL, so the order must follow that enum: entry 4, "texcoord", is bound
// to location 4.
const char* const attributeNames[ATTRIBUTE_COUNT] = {
    "position", "normal", "tangent", "bitangent", "texcoord", "color", "boneIndices", "boneWeights", "velocity",
    "particleParms",
};

// Indexed by UniformGL; a name added, removed or moved here needs the same change in the enum, or
// the cached locations shift to the wrong uniforms.
const char* const uniformNames[UNIFORM_COUNT] = {
    "modelViewProj", "modelView",       "proj",         "texture",        "diffuseMap",    "normalMap",
    "specularMap",   "glossiness",      "texOffset",    "skinningMatrices", "localToWorld", "fadeParms",
    "textureAnimParms", "gravity",      "airResistance", "rotationSpeed", "clampToGroundPlane", "depthBias",
    "colorTable",    "opacity",         "lightColor",
};

// Returns a shader's or program's info log ("" when it has none).
template <typename GetLength, typename GetLog> core::String readLog(GLuint object, GetLength getLength, GetLog getLog) {
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        return core::String();
    }
    core::String log;
    log.reserve(length);
    char* buffer = new char[length + 1];
    GLsizei written = 0;
    getLog(object, length, &written, buffer);
    // Terminates at the count the driver reports, or makes the log empty when that count is zero,
    // negative or larger than the length asked for.
    buffer[written > 0 && written <= length ? written : 0] = '\0';
    log = buffer;
    delete[] buffer;
    return log;
}

// Owns a shader object until released (for the steps that can throw after compiling).
struct ShaderHolder {
    GLuint shader = 0;
    ~ShaderHolder() {
        if (shader) {
            glDeleteShader(shader);
        }
    }
};

} // namespace

// The index is not checked: it must be from 0 to ATTRIBUTE_COUNT - 1.
const char* attributeNameGL(int location) { return attributeNames[location]; }

const char* uniformNameGL(int index) { return uniformNames[index]; }

GLuint compileShaderGL(const char* source, GLenum type, const char* const* defines, const char* name) {
    // The text is prepared before the shader object exists, so an exception here has no GL object
    // to clean up.
    const core::String text = prepareShaderSource(source, defines);
    const GLuint shader = glCreateShader(type);
    if (!shader) {
        throw core::Exception("Failed to compile shader %s\n%s", name ? name : "<string>", "glCreateShader failed");
    }
    const char* sources[1] = {text.c_str()};
    glShaderSource(shader, 1, sources, nullptr);
    glCompileShader(shader);
    // The log is read before the status is tested, since deleting the shader on failure would take
    // the log with it.
    const core::String log = readLog(shader, glGetShaderiv, glGetShaderInfoLog);
    if (!log.isEmpty()) {
        // Warnings of a successful compile are worth seeing too.
        debugWrite(log.c_str());
        debugWrite("\n");
    }
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        glDeleteShader(shader);
        throw core::Exception("Failed to compile shader %s\n%s", name ? name : "<string>", log.c_str());
    }
    return shader;
}

GLuint loadShaderFileGL(const char* path, GLenum type, const char* const* defines) {
    debugPrint("Compiling shader %s\n", path);
    int size = 0;
    char* source = core::readFile(path, size);
    GLuint shader = 0;
    // The source is a plain array, so it has to be freed by hand on both the failing and the
    // normal path.
    try {
        shader = compileShaderGL(source, type, defines, path);
    } catch (...) {
        delete[] source;
        throw;
    }
    delete[] source;
    return shader;
}

ShaderProgramGL::ShaderProgramGL() : m_context(nullptr), m_program(0) {
    for (GLint& location : m_uniformLocations) {
        location = -1;
    }
}

ShaderProgramGL::~ShaderProgramGL() {
    // A GL name is valid only in its own context. With another one current, the same number could
    // belong to an unrelated program, so nothing is deleted then.
    if (m_program && isCurrentGLContext(m_context)) {
        glDeleteProgram(m_program);
    }
}

GLuint ShaderProgramGL::linkProgram(GLuint vertexShader, GLuint fragmentShader) {
    const GLuint program = glCreateProgram();
    if (!program) {
        throw core::Exception("Failed to link shader program\n%s", "glCreateProgram failed");
    }
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    // Attribute bindings take effect at the next link, so they must be set before glLinkProgram.
    for (int i = 0; i < ATTRIBUTE_COUNT; ++i) {
        glBindAttribLocation(program, i, attributeNames[i]);
    }
    glLinkProgram(program);
    const core::String log = readLog(program, glGetProgramiv, glGetProgramInfoLog);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        // A program that never linked is of no use to anyone; keeping it would leak it.
        glDeleteProgram(program);
        throw core::Exception("Failed to link shader program\n%s", log.c_str());
    }
    return program;
}

// Replaces the old program and rereads every cached location, since locations belong to one linked
// program. The context is recorded now so that later deletes can tell whether the name still
// applies.
void ShaderProgramGL::adopt(GLuint program) {
    if (m_program && isCurrentGLContext(m_context)) {
        glDeleteProgram(m_program);
    }
    m_context = currentGLContext();
    m_program = program;
    for (int i = 0; i < UNIFORM_COUNT; ++i) {
        m_uniformLocations[i] = glGetUniformLocation(program, uniformNames[i]);
    }
}

void ShaderProgramGL::loadFromFiles(const char* vertexPath, const char* fragmentPath) {
    // Both holders exist before the first load, so a fragment shader that fails to compile still
    // gets the vertex shader deleted.
    ShaderHolder vertex;
    ShaderHolder fragment;
    vertex.shader = loadShaderFileGL(vertexPath, GL_VERTEX_SHADER, nullptr);
    fragment.shader = loadShaderFileGL(fragmentPath, GL_FRAGMENT_SHADER, nullptr);
    // The holders delete the shaders; attached to the program they live on with it.
    adopt(linkProgram(vertex.shader, fragment.shader));
}

void ShaderProgramGL::createFromShaders(GLuint vertexShader, GLuint fragmentShader) {
    adopt(linkProgram(vertexShader, fragmentShader));
}

GLint ShaderProgramGL::findUniform(const char* name) const {
    // A location of -1 is also what GL gives for an absent uniform, and glUniform calls silently
    // ignore it.
    return m_program && name ? glGetUniformLocation(m_program, name) : -1;
}

} // namespace engine
