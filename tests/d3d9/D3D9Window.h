#pragma once

// A real Direct3D 9 renderer on a window of its own, with the shader files of the
// source tree reachable as "shaders/d3d9/..." through copies in the working folder (the
// frame tests and the frame benchmark).

#include "engine/d3d9/RendererD3D9.h"

#include "core/src/Event.h"
#include "core/src/FileSystem.h"
#include "core/src/StdFileSystem.h"
#include "core/src/Window.h"

#include <windows.h>

#include <memory>
#include <string>

namespace testing_support {

// Mounts the host's files with a copy of the source tree's HLSL files as the folder
// that "shaders/d3d9/..." is found in, so that the compiled-shader cache, which is
// written beside the sources, stays in the test's working folder. Copies keep their
// dates, so a changed source is compiled again.
class ShaderCopies {
public:
    ShaderCopies() {
        CreateDirectoryA(ROOT, nullptr);
        CreateDirectoryA((std::string(ROOT) + "/shaders").c_str(), nullptr);
        CreateDirectoryA((std::string(ROOT) + "/shaders/d3d9").c_str(), nullptr);
        const std::string from = std::string(ZORVA_SOURCE_DIR) + "/shaders/d3d9/";
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA((from + "*.hlsl").c_str(), &entry);
        while (find != INVALID_HANDLE_VALUE) {
            CopyFileA((from + entry.cFileName).c_str(), (std::string(ROOT) + "/shaders/d3d9/" + entry.cFileName).c_str(),
                      FALSE);
            if (!FindNextFileA(find, &entry)) {
                FindClose(find);
                break;
            }
        }
        core::mount(&m_files);
        core::addSearchPath(ROOT);
    }
    ~ShaderCopies() {
        core::removeSearchPath(ROOT);
        core::unmount(&m_files);
    }
    // Returns the host path of the copy of a shader file ("post.hlsl").
    static std::string copyOf(const char* name) { return std::string(ROOT) + "/shaders/d3d9/" + name; }
    // Copies a shader file of the source tree over its copy again, keeping its date.
    static void restore(const char* name) {
        CopyFileA((std::string(ZORVA_SOURCE_DIR) + "/shaders/d3d9/" + name).c_str(), copyOf(name).c_str(), FALSE);
    }

private:
    static constexpr const char* ROOT = "d3d9-shader-sources";
    core::StdFileSystem m_files;
};

// A window that ignores its events.
class QuietWindowHandler : public core::EventHandler {};

// Returns the configuration of a renderer on a window of a size, without vertical sync.
inline engine::RendererConfig windowConfig(core::Window& window, int width, int height) {
    engine::RendererConfig config;
    config.window = &window;
    config.width = width;
    config.height = height;
    config.verticalSync = engine::VERTICAL_SYNC_OFF;
    return config;
}

// Makes a Direct3D 9 renderer on a new window of a size; the window lives as long as it.
class WindowedRendererD3D9 {
public:
    WindowedRendererD3D9(int width, int height) : m_window(&m_handler) {
        m_window.create(nullptr, 0, 0, width, height, 0, "d3d9 test");
        renderer.reset(new engine::RendererD3D9);
        renderer->init(windowConfig(m_window, width, height));
    }
    ~WindowedRendererD3D9() { renderer.reset(); }

    QuietWindowHandler m_handler;
    core::Window m_window;
    std::unique_ptr<engine::RendererD3D9> renderer;
};

} // namespace testing_support
