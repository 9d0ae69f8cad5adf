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

#include <windows.h>
#include <objbase.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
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
    return 0;
}
