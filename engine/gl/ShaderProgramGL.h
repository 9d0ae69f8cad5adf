#pragma once

#include "GLFunctions.h"

namespace engine {

// The vertex attribute locations that every program shares, bound before linking.
enum VertexAttributeGL {
    ATTRIBUTE_POSITION = 0,
    ATTRIBUTE_NORMAL = 1,
    ATTRIBUTE_TANGENT = 2,
    ATTRIBUTE_BITANGENT = 3,
    ATTRIBUTE_TEXCOORD = 4,
    ATTRIBUTE_COLOR = 5,
    ATTRIBUTE_BONE_INDICES = 6,
    ATTRIBUTE_BONE_WEIGHTS = 7,
    ATTRIBUTE_VELOCITY = 8,
    ATTRIBUTE_PARTICLE_PARMS = 9,
    ATTRIBUTE_COUNT = 10,
};

// The uniforms whose locations every program caches, in table order.
enum UniformGL {
    UNIFORM_MODEL_VIEW_PROJ = 0,
    UNIFORM_MODEL_VIEW,
    UNIFORM_PROJ,
    UNIFORM_TEXTURE,
    UNIFORM_DIFFUSE_MAP,
    UNIFORM_NORMAL_MAP,
    UNIFORM_SPECULAR_MAP,
    UNIFORM_GLOSSINESS,
    UNIFORM_TEX_OFFSET,
    UNIFORM_SKINNING_MATRICES,
    UNIFORM_LOCAL_TO_WORLD,
    UNIFORM_FADE_PARMS,
    UNIFORM_TEXTURE_ANIM_PARMS,
    UNIFORM_GRAVITY,
    UNIFORM_AIR_RESISTANCE,
    UNIFORM_ROTATION_SPEED,
    UNIFORM_CLAMP_TO_GROUND_PLANE,
    UNIFORM_DEPTH_BIAS,
    UNIFORM_COLOR_TABLE,
    UNIFORM_OPACITY,
    UNIFORM_LIGHT_COLOR,
    UNIFORM_COUNT,
};

// Returns the name of a VertexAttributeGL location.
const char* attributeNameGL(int location);
// Returns the name of a UniformGL index.
const char* uniformNameGL(int index);

// Reads a GLSL file through the virtual file system and compiles it as a shader of a
// type (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER) with a null-terminated define list (or
// null); returns the shader object. Throws the file errors ("File not found: %s") and
// those of compileShaderGL.
GLuint loadShaderFileGL(const char* path, GLenum type, const char* const* defines);
// Compiles a source with a define list (prepareShaderSource) into a new shader object.
// Writes any compiler log to the diagnostic output; on failure deletes the shader and
// throws core::Exception "Failed to compile shader %s\n%s" (name "<string>" for null).
GLuint compileShaderGL(const char* source, GLenum type, const char* const* defines, const char* name);

// A linked GLSL program with the locations of the well-known uniforms (-1 for those
// that the program lacks). Freeing the record deletes the GL program.
class ShaderProgramGL {
public:
    // Makes a record without a program.
    ShaderProgramGL();
    // Deletes the program.
    ~ShaderProgramGL();
    ShaderProgramGL(const ShaderProgramGL&) = delete;
    ShaderProgramGL& operator=(const ShaderProgramGL&) = delete;

    // Builds the program from a vertex and a fragment shader file (no defines); throws
    // the errors of loadShaderFileGL and link. The record is unchanged on failure.
    void loadFromFiles(const char* vertexPath, const char* fragmentPath);
    // Links the program from two compiled shaders, which stay the caller's (they can be
    // linked into further programs); throws "Failed to link shader program\n%s".
    void createFromShaders(GLuint vertexShader, GLuint fragmentShader);

    // Returns the GL program, 0 before a build.
    GLuint getProgram() const { return m_program; }
    // Returns the location of a UniformGL.
    GLint getUniformLocation(int uniform) const { return m_uniformLocations[uniform]; }
    // Returns the location of any uniform by name (-1 when absent).
    GLint findUniform(const char* name) const;

private:
    // Attaches the shaders to a new program, binds the attributes and links; returns the
    // program or throws, deleting it.
    static GLuint linkProgram(GLuint vertexShader, GLuint fragmentShader);
    // Takes a linked program in place of the current one and reads the locations.
    void adopt(GLuint program);

    GLContextToken m_context;
    GLuint m_program;
    GLint m_uniformLocations[UNIFORM_COUNT];
};

} // namespace engine
