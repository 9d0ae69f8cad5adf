#pragma once

// Setting uniforms of the current program by name or by well-known location. Engine
// matrices are row-vector matrices uploaded untransposed, so the shaders multiply them
// from the left; a name that the program lacks is skipped by GL.

#include "GLFunctions.h"
#include "ShaderProgramGL.h"

#include "core/src/Mat4.h"
#include "core/src/Vec3.h"

namespace engine {

// Sets a 4 by 4 matrix uniform at a location.
inline void setMatrixUniform(GLint location, const core::Mat4& m) {
    glUniformMatrix4fv(location, 1, GL_FALSE, &m.row[0].x);
}
// Sets a 4 by 4 matrix uniform by name.
inline void setMatrixUniform(const ShaderProgramGL& program, const char* name, const core::Mat4& m) {
    setMatrixUniform(program.findUniform(name), m);
}
// Set float uniforms by name.
inline void setUniform(const ShaderProgramGL& program, const char* name, float x) {
    glUniform1f(program.findUniform(name), x);
}
inline void setUniform(const ShaderProgramGL& program, const char* name, float x, float y) {
    glUniform2f(program.findUniform(name), x, y);
}
inline void setUniform(const ShaderProgramGL& program, const char* name, const core::Vec3& v) {
    glUniform3f(program.findUniform(name), v.x, v.y, v.z);
}

} // namespace engine
