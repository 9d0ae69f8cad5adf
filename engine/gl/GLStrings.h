#pragma once

// The text handling of the GL back end that needs no GL: extension lists and error names.

namespace engine {

// Returns whether a space-separated extension list holds name as a whole entry; false
// for a null list or name and for an empty name.
bool hasGLExtension(const char* name, const char* list);
// Returns the name of a GL error number ("GL_INVALID_ENUM" ...), or "unknown error".
const char* glErrorName(unsigned error);

} // namespace engine

namespace engine {

// Checks the numbers that the renderer needs of a GL implementation: a stencil buffer,
// at least two draw buffers; throws core::Exception "Stencil buffer not supported" or
// "Multiple render target rendering not supported" for the first that fails.
void checkGLCapabilities(int stencilBits, int maxDrawBuffers);

} // namespace engine
