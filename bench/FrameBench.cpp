// Frames of the reference scene of the frame tests at 640x480 on both renderers, in one
// run: OpenGL through its deferred pipeline and through the notebook renderer, and
// Direct3D 9 through its deferred pipeline, each with the renderer's default settings.
// For each path it prints the median milliseconds per frame over many frames (each
// waited for until the device has drawn it: glFinish on OpenGL, an event query on
// Direct3D 9), and how frames split between the processor's work on the main thread
// until the frame is submitted (gathering the scene, giving its commands and what the
// driver does on that thread meanwhile) and the rest of the wall time, spent waiting
// for the rasteriser (and, under Wine, for its command thread); gathering alone is
// timed apart. The baseline of each path is an empty frame (begin, clear and present)
// measured the same way; last come the ratios Direct3D 9 / OpenGL of the deferred
// frames and deferred / notebook.
// Run with scripts/bench.sh (it needs a display, which the script provides).
#include "d3d9/D3D9Window.h"
#include "gl/ReferenceScene.h"

#include "engine/RenderVisitor.h"
#include "engine/d3d9/RenderContextD3D9.h"

#include "core/src/Clock.h"
#include "core/src/Exception.h"

#include <windows.h>
#include <d3d9.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int WIDTH = 640;
const int HEIGHT = 480;
const int WARM_UP_FRAMES = 5;
const int FRAMES = 60;

struct FrameTimes {
    double medianMs;
    double processorShare;  // the main thread's processor time until submission over the wall time
};

double msBetween(int64_t from, int64_t to) { return core::ticksToSeconds(to - from) * 1000.0; }

// Returns the processor time that the calling thread has used, in milliseconds.
double threadProcessorMs() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ms = [](const FILETIME& t) {
        return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
}

// Draws frames of a scene (none for the empty baseline) and returns their median time
// and the processor's share of it; finish waits until the device has drawn the frame.
FrameTimes measure(engine::Renderer& renderer, testing_support::ReferenceScene* scene,
                   const std::function<void()>& finish) {
    std::vector<double> totals;
    double wallMs = 0.0;
    double processorMs = 0.0;
    for (int i = 0; i < WARM_UP_FRAMES + FRAMES; ++i) {
        const double processorStart = threadProcessorMs();
        const int64_t start = core::getPerformanceCounter();
        renderer.beginRender();
        if (scene) {
            renderer.renderScene(scene->scene.get(), scene->camera.get(), nullptr);
        }
        // The wait may spin, so the processor time stops before it.
        const double submitted = threadProcessorMs();
        finish();
        renderer.endRender();
        const int64_t finished = core::getPerformanceCounter();
        if (i >= WARM_UP_FRAMES) {
            totals.push_back(msBetween(start, finished));
            wallMs += msBetween(start, finished);
            processorMs += submitted - processorStart;
        }
    }
    std::sort(totals.begin(), totals.end());
    return FrameTimes{totals[totals.size() / 2], processorMs / wallMs};
}

// Returns the milliseconds that gathering the scene's visible entities takes.
double gatherMs(testing_support::ReferenceScene& scene) {
    engine::RenderVisitor visitor;
    const int64_t start = core::getPerformanceCounter();
    const int rounds = 2000;
    for (int i = 0; i < rounds; ++i) {
        visitor.gather(scene.scene.get(), scene.camera.get());
    }
    return msBetween(start, core::getPerformanceCounter()) / rounds;
}

// Measures a path's empty and scene frames on its renderer (made active, with the scene
// made by it) and prints them.
FrameTimes run(const char* path, engine::Renderer& renderer, testing_support::ReferenceScene& scene,
               const std::function<void()>& finish) {
    const FrameTimes empty = measure(renderer, nullptr, finish);
    const FrameTimes times = measure(renderer, &scene, finish);
    std::printf("%-15s %8.2f ms per empty frame; gathering alone %.4f ms\n", path, empty.medianMs, gatherMs(scene));
    std::printf("%-15s %8.2f ms per frame (median of %d), main-thread processor %4.1f%%, waiting %4.1f%%, "
                "%.1fx the empty frame\n",
                path, times.medianMs, FRAMES, 100.0 * times.processorShare, 100.0 * (1.0 - times.processorShare),
                times.medianMs / empty.medianMs);
    return times;
}

// Measures an OpenGL path on a renderer of its own.
FrameTimes runOpenGL(bool notebook) {
    testing_support::SourceFiles sources;
    testing_support::WindowedRenderer windowed(WIDTH, HEIGHT, notebook);
    testing_support::ReferenceScene scene(static_cast<float>(HEIGHT) / WIDTH);
    if (notebook) {
        scene.point->setPrimaryLight(true);
    }
    return run(notebook ? "gl notebook" : "gl deferred", *windowed.renderer, scene, [] { glFinish(); });
}

// Waits until the device has carried out every command given before.
class DeviceFence {
public:
    explicit DeviceFence(IDirect3DDevice9* device) {
        if (FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &m_query))) {
            m_query = nullptr;
            std::printf("no event queries: Direct3D 9 frames are timed without waiting for the device\n");
        }
    }
    ~DeviceFence() {
        if (m_query) {
            m_query->Release();
        }
    }
    void wait() {
        if (m_query) {
            m_query->Issue(D3DISSUE_END);
            while (m_query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
            }
        }
    }

private:
    IDirect3DQuery9* m_query = nullptr;
};

// Measures the Direct3D 9 deferred path on a renderer of its own.
FrameTimes runD3D9() {
    testing_support::ShaderCopies sources;
    testing_support::WindowedRendererD3D9 windowed(WIDTH, HEIGHT);
    testing_support::ReferenceScene scene(static_cast<float>(HEIGHT) / WIDTH);
    DeviceFence fence(windowed.renderer->getContext()->getDevice().getD3DDevice());
    return run("d3d9 deferred", *windowed.renderer, scene, [&] { fence.wait(); });
}

} // namespace

int main() {
    try {
        const FrameTimes deferred = runOpenGL(false);
        const FrameTimes notebook = runOpenGL(true);
        const FrameTimes d3d9 = runD3D9();
        std::printf("deferred Direct3D 9 / OpenGL: %.2fx\n", d3d9.medianMs / deferred.medianMs);
        std::printf("OpenGL deferred / notebook: %.2fx\n", deferred.medianMs / notebook.medianMs);
    } catch (const core::Exception&) {
        std::printf("the frame benchmark failed: %s\n", core::Exception::getMessage());
        return 1;
    }
    return 0;
}
