#pragma once

// The OpenGL API of the GL back end: version 1.1 from opengl32, and every newer entry
// point fetched by name once a context is current. Only files of this folder include it.

#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/wglext.h>

// The entry points beyond OpenGL 1.1, in the order they are fetched: X(type, name).
#define ZORVA_GL_ENTRY_POINTS(X)                                          \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                  \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                  \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                  \
    X(PFNGLMAPBUFFERPROC, glMapBuffer)                                    \
    X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer)                                \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                            \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                        \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                        \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)        \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)              \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)          \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                  \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                      \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                      \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                                \
    X(PFNGLDRAWRANGEELEMENTSPROC, glDrawRangeElements)                    \
    X(PFNGLCREATESHADERPROC, glCreateShader)                              \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                              \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                              \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                            \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                      \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                            \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                            \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                              \
    X(PFNGLDETACHSHADERPROC, glDetachShader)                              \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                              \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                  \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                    \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                    \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                                    \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                    \
    X(PFNGLUNIFORM1FVPROC, glUniform1fv)                                  \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv)                                  \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                  \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                  \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                    \
    X(PFNGLUNIFORM2IPROC, glUniform2i)                                    \
    X(PFNGLUNIFORM3IPROC, glUniform3i)                                    \
    X(PFNGLUNIFORM4IPROC, glUniform4i)                                    \
    X(PFNGLUNIFORM1IVPROC, glUniform1iv)                                  \
    X(PFNGLUNIFORM2IVPROC, glUniform2iv)                                  \
    X(PFNGLUNIFORM3IVPROC, glUniform3iv)                                  \
    X(PFNGLUNIFORM4IVPROC, glUniform4iv)                                  \
    X(PFNGLUNIFORMMATRIX2FVPROC, glUniformMatrix2fv)                      \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                      \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                      \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                  \
    X(PFNGLVALIDATEPROGRAMPROC, glValidateProgram)                        \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                  \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                    \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                            \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)        \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)      \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D)              \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                          \
    X(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate)                \
    X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate)

namespace engine {

#define ZORVA_DECLARE_GL_ENTRY(type, name) extern type name;
ZORVA_GL_ENTRY_POINTS(ZORVA_DECLARE_GL_ENTRY)
#undef ZORVA_DECLARE_GL_ENTRY

extern PFNWGLGETEXTENSIONSSTRINGEXTPROC wglGetExtensionsStringEXT;
extern PFNWGLSWAPINTERVALEXTPROC wglSwapIntervalEXT;
extern PFNWGLGETSWAPINTERVALEXTPROC wglGetSwapIntervalEXT;

// The number of entry points in ZORVA_GL_ENTRY_POINTS.
constexpr int GL_ENTRY_POINT_COUNT = 62;

// Returns an entry point of the current context by name, or null when the driver has
// none (also for the small numbers that some drivers return instead of null).
PROC getGLProcAddress(const char* name);
// Fetches every entry point of ZORVA_GL_ENTRY_POINTS and wglGetExtensionsStringEXT
// through the current context. Throws core::Exception "OpenGL entry point %s is
// missing" for the first one the driver lacks, so no call ever goes through null.
void loadGLFunctions();
// Returns a named entry point, or throws as loadGLFunctions does.
PROC requireGLProcAddress(const char* name);

// Throws core::Exception "GL error: %s failed (%s 0x%04X)" with operation when GL has
// an error pending; does nothing otherwise.
void checkGLError(const char* operation);
// Empties GL's error queue (a driver may hold several flags).
void clearGLErrors();

} // namespace engine

namespace engine {

// Names the GL context that a GL object was made in (object names belong to one
// context). An object deletes its GL name only while that context is current: once
// the context is gone, so is the object, and another context's object of the same
// name must not be deleted in its place.
typedef HGLRC GLContextToken;
// Returns the token of the current context (null for none).
inline GLContextToken currentGLContext() { return wglGetCurrentContext(); }
// Returns whether a token's context is the current one.
inline bool isCurrentGLContext(GLContextToken token) { return token && wglGetCurrentContext() == token; }

} // namespace engine
