/*
 * Owns the device context and GL context of a window on Windows. The constructor obtains them in
 * the order WGL needs: device context, pixel format, GL context, making it current, loading
 * functions, vertical sync, and then the base class's initialize. Failing set-up calls throw,
 * except that vertical sync only warns, and release frees whatever was obtained by then; the
 * destructor takes the same path.
 */
#include "RenderContextWGL.h"

#include "GLStrings.h"

#include "core/src/DebugPrint.h"
#include "core/src/Exception.h"

namespace engine {

namespace {

// Throws the text of a failed WGL or GDI call with the system's error number.
[[noreturn]] void wglFailed(const char* call) {
    throw core::Exception("OpenGL set-up failed: %s failed (error %lu)", call, GetLastError());
}

} // namespace

RenderContextWGL::RenderContextWGL(HWND window, bool fullScreen, int verticalSync)
    : m_window(window), m_deviceContext(nullptr), m_glContext(nullptr) {
    try {
        if (!window) {
            throw core::Exception("OpenGL set-up failed: there is no window to draw into");
        }
        m_deviceContext = GetDC(window);
        if (!m_deviceContext) {
            wglFailed("GetDC");
        }
        PIXELFORMATDESCRIPTOR format = {};
        format.nSize = sizeof format;
        format.nVersion = 1;
        format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        format.iPixelType = PFD_TYPE_RGBA;
        format.cColorBits = 24;
        format.cDepthBits = 24;
        format.cStencilBits = 8;
        // A window keeps the pixel format it was first given; a later context reuses it.
        if (GetPixelFormat(m_deviceContext) == 0) {
            const int chosen = ChoosePixelFormat(m_deviceContext, &format);
            if (chosen == 0) {
                wglFailed("ChoosePixelFormat");
            }
            if (!SetPixelFormat(m_deviceContext, chosen, &format)) {
                wglFailed("SetPixelFormat");
            }
        }
        m_glContext = wglCreateContext(m_deviceContext);
        if (!m_glContext) {
            wglFailed("wglCreateContext");
        }
        if (!wglMakeCurrent(m_deviceContext, m_glContext)) {
            wglFailed("wglMakeCurrent");
        }
        // WGL looks up extension functions for the current context, so this has to follow
        // wglMakeCurrent.
        loadGLFunctions();

        // Cleared first, so that without the extension both stay null and no pointer from an
        // earlier context is kept.
        wglSwapIntervalEXT = nullptr;
        wglGetSwapIntervalEXT = nullptr;
        const char* wglExtensions = wglGetExtensionsStringEXT ? wglGetExtensionsStringEXT() : nullptr;
        if (hasGLExtension("WGL_EXT_swap_control", wglExtensions)) {
            wglSwapIntervalEXT = reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(
                reinterpret_cast<void*>(getGLProcAddress("wglSwapIntervalEXT")));
            wglGetSwapIntervalEXT = reinterpret_cast<PFNWGLGETSWAPINTERVALEXTPROC>(
                reinterpret_cast<void*>(getGLProcAddress("wglGetSwapIntervalEXT")));
        }
        if (wglSwapIntervalEXT) {
            // Any non-zero setting becomes an interval of 1, so 2 also waits for one refresh.
            if (!wglSwapIntervalEXT(verticalSync != 0 ? 1 : 0)) {
                debugPrint("WARNING! Could not set vertical sync (wglSwapIntervalEXT failed)\n");
            }
        } else {
            debugPrint("WARNING! Could not set vertical sync (wglSwapIntervalEXT not supported)\n");
        }
        initialize();
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handles are freed here.
        release();
        throw;
    }
}

RenderContextWGL::~RenderContextWGL() { release(); }

void RenderContextWGL::release() {
    if (m_glContext) {
        // The framebuffer object belongs to this context, which must be current to delete it; if
        // it cannot be made current, that step is skipped.
        if (wglGetCurrentContext() == m_glContext) {
            deleteGLObjects();
        } else if (wglMakeCurrent(m_deviceContext, m_glContext)) {
            deleteGLObjects();
        }
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(m_glContext);
        m_glContext = nullptr;
    }
    if (m_deviceContext) {
        ReleaseDC(m_window, m_deviceContext);
        // Nulling both handles makes a repeated call do nothing.
        m_deviceContext = nullptr;
    }
}

void RenderContextWGL::swapBuffers() {
    if (!SwapBuffers(m_deviceContext)) {
        wglFailed("SwapBuffers");
    }
}

} // namespace engine
