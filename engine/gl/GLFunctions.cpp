#include "GLFunctions.h"

#include "GLStrings.h"

#include "core/src/Exception.h"

#include <cstdint>

namespace engine {

#define ZORVA_DEFINE_GL_ENTRY(type, name) type name = nullptr;
ZORVA_GL_ENTRY_POINTS(ZORVA_DEFINE_GL_ENTRY)
#undef ZORVA_DEFINE_GL_ENTRY

PFNWGLGETEXTENSIONSSTRINGEXTPROC wglGetExtensionsStringEXT = nullptr;
PFNWGLSWAPINTERVALEXTPROC wglSwapIntervalEXT = nullptr;
PFNWGLGETSWAPINTERVALEXTPROC wglGetSwapIntervalEXT = nullptr;

namespace {

#define ZORVA_COUNT_GL_ENTRY(type, name) +1
static_assert(0 ZORVA_GL_ENTRY_POINTS(ZORVA_COUNT_GL_ENTRY) == GL_ENTRY_POINT_COUNT, "the entry point table");
#undef ZORVA_COUNT_GL_ENTRY

} // namespace

PROC getGLProcAddress(const char* name) {
    PROC proc = wglGetProcAddress(name);
    // Some drivers answer a missing name with 1, 2, 3 or -1 instead of null.
    const intptr_t value = reinterpret_cast<intptr_t>(proc);
    if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) {
        return nullptr;
    }
    return proc;
}

PROC requireGLProcAddress(const char* name) {
    const PROC proc = getGLProcAddress(name);
    if (!proc) {
        throw core::Exception("OpenGL entry point %s is missing", name);
    }
    return proc;
}

void loadGLFunctions() {
#define ZORVA_LOAD_GL_ENTRY(type, name) name = reinterpret_cast<type>(reinterpret_cast<void*>(requireGLProcAddress(#name)));
    ZORVA_GL_ENTRY_POINTS(ZORVA_LOAD_GL_ENTRY)
#undef ZORVA_LOAD_GL_ENTRY
    // Optional: without it there is no WGL extension list, so no swap control.
    wglGetExtensionsStringEXT = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGEXTPROC>(
        reinterpret_cast<void*>(getGLProcAddress("wglGetExtensionsStringEXT")));
}

void checkGLError(const char* operation) {
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        // The flags that the failed operation may have raised besides the first go too,
        // so the next check reports only what happens after this one.
        clearGLErrors();
        throw core::Exception("GL error: %s failed (%s 0x%04X)", operation, glErrorName(error), error);
    }
}

void clearGLErrors() {
    // A lost context reports GL_CONTEXT_LOST for ever; the count bounds the loop.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

} // namespace engine
