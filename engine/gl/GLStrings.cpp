#include "GLStrings.h"

#include "core/src/Exception.h"

#include <cstring>

namespace engine {

bool hasGLExtension(const char* name, const char* list) {
    if (!list || !name || !*name) {
        return false;
    }
    const size_t length = strlen(name);
    // Every occurrence is tried: the first may be the start of a longer name
    // ("GL_EXT_texture" inside "GL_EXT_texture3D") while the entry itself comes later.
    for (const char* at = strstr(list, name); at; at = strstr(at + 1, name)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

const char* glErrorName(unsigned error) {
    switch (error) {
    case 1280:
        return "GL_INVALID_ENUM";
    case 1281:
        return "GL_INVALID_VALUE";
    case 1282:
        return "GL_INVALID_OPERATION";
    case 1283:
        return "GL_STACK_OVERFLOW";
    case 1284:
        return "GL_STACK_UNDERFLOW";
    case 1285:
        return "GL_OUT_OF_MEMORY";
    default:
        return "unknown error";
    }
}

} // namespace engine

namespace engine {

void checkGLCapabilities(int stencilBits, int maxDrawBuffers) {
    if (stencilBits <= 0) {
        throw core::Exception("Stencil buffer not supported");
    }
    if (maxDrawBuffers <= 1) {
        throw core::Exception("Multiple render target rendering not supported");
    }
}

} // namespace engine
