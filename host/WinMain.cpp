#include "Application.h"
#include "ArchiveKey.h"
#include "FatalError.h"

#include "engine/AudioEngine.h"
#include "engine/xaudio2/AudioEngineXA2.h"
#include "engine/d3d9/RendererD3D9.h"
#include "engine/gl/RendererGL.h"

#include "core/src/ArchiveFileSystem.h"
#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "core/src/Ref.h"
#include "core/src/System.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>

// The stack that the scripts run on. Script code that calls native code that calls
// script code again takes native stack at each level (about 2.2 KB on x86_64), which
// the interpreter does not count: the host refuses to run script code while less than a
// quarter of the stack is left (checkScriptStack), and the interpreter's own functions
// that run script code (table.sort, string.gsub, require) stop only at its limit of
// 65500 value slots, which takes up to about 20 MB of native stack. 2 MB let such a
// script kill the process after about 900 levels; 64 MB keeps a quarter (16 MB) free at
// the host's limit for the deepest of them. A test build sets a smaller one.
#ifndef ZORVA_SCRIPT_STACK_RESERVE
#define ZORVA_SCRIPT_STACK_RESERVE (64u << 20)
#endif

namespace {

// Opens the archive, makes the Application and runs it: everything that runs script
// code, so all of it runs on the scripts' stack.
void runGame(HINSTANCE instance) {
    // Back ends in libraries of their own are found by number once registered.
    engine::AudioEngine::registerBackEnd(engine::AUDIO_ENGINE_XAUDIO2, engine::AudioEngineXA2::create);

    core::ScopedPtr<core::ArchiveFileSystem> archive;
    bool opened = false;
    try {
        archive.reset(new core::ArchiveFileSystem("vedmarsk.daf"));
        opened = true;
    } catch (const core::Exception&) {
    }
    if (!opened) {
        startupFailure(core::Exception::getMessage());
    }
    unsigned char key[16];
    buildArchiveKey(key);
    archive->setKey(key, sizeof key);
    SecureZeroMemory(key, sizeof key);
    core::mount(archive.get(), 0);

    // Scripts choose the renderer by name: Direct3D 9 (the default) or OpenGL. A back end
    // registered before start-up (the test build's recording renderer) is kept.
    if (!engine::Renderer::hasBackEnd(engine::RENDER_ENGINE_D3D9)) {
        engine::registerRendererD3D9();
    }
    if (!engine::Renderer::hasBackEnd(engine::RENDER_ENGINE_OPENGL)) {
        engine::registerRendererGL();
    }

    Application application;
    application.icon = LoadIconA(instance, MAKEINTRESOURCEA(101));
    application.run();
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The deep stack is a fiber's, not the executable's: the header's reserve is the
    // default of every thread started without a size of its own (the system's and the
    // drivers' threads too), and on 32-bit each such thread would take as much of the
    // address space. The fiber keeps the thread, so windows, COM and the message pump
    // stay where they are.
    auto game = [instance] { runGame(instance); };
    if (!core::runOnFiber(ZORVA_SCRIPT_STACK_RESERVE, game)) {
        char text[128];
        snprintf(text, sizeof text, "Could not reserve the scripts' stack of %u MB (system error %lu)",
                 static_cast<unsigned>(ZORVA_SCRIPT_STACK_RESERVE >> 20), static_cast<unsigned long>(GetLastError()));
        startupFailure(text);
    }
    return 0;
}
