#pragma once

#include "RenderContextGL.h"

namespace engine {

// The GL render context on a Windows window: its pixel format (double-buffered RGBA,
// 24-bit depth, 8-bit stencil), the WGL rendering context, made current, and the GL
// entry points fetched through it.
class RenderContextWGL : public RenderContextGL {
public:
    // Sets up GL on a window (fullScreen is not used; verticalSync 0 turns the swap
    // interval off, any other value on). Throws core::Exception naming the WGL call or
    // entry point that failed, or the missing capability; nothing is left behind then.
    RenderContextWGL(HWND window, bool fullScreen, int verticalSync);
    // Deletes the GL objects and the rendering context and releases the device context.
    ~RenderContextWGL() override;

    // Presents the back buffer.
    void swapBuffers() override;
    // Makes this context current on the calling thread unless it is; returns false when
    // it cannot.
    bool makeCurrent() {
        return m_glContext &&
               (wglGetCurrentContext() == m_glContext || wglMakeCurrent(m_deviceContext, m_glContext));
    }

    // Returns the window and its device context.
    HWND getWindow() const { return m_window; }
    HDC getDeviceContext() const { return m_deviceContext; }

private:
    // Undoes what construction has done so far.
    void release();

    HWND m_window;
    HDC m_deviceContext;
    HGLRC m_glContext;
};

} // namespace engine
