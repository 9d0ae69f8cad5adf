// Frames of the reference scene of the OpenGL frame tests at 640x480, through the
// deferred pipeline and through the notebook renderer, in one run. For each path it
// prints the median milliseconds per frame over many frames (each finished with
// glFinish), and how frames split between the processor's work on the main thread
// (gathering the scene, submitting its commands and what the driver does on that
// thread: its processor time) and the rest of the wall time, spent waiting for the
// rasteriser; gathering alone is timed apart. The baseline is an empty frame (begin,
// clear and present) measured the same way. Run with scripts/bench.sh (it needs a
// display, which the script provides).
#include "gl/ReferenceScene.h"

#include "engine/RenderVisitor.h"

#include "core/src/Clock.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int WIDTH = 640;
const int HEIGHT = 480;
const int WARM_UP_FRAMES = 5;
const int FRAMES = 60;

struct FrameTimes {
    double medianMs;
    double processorShare;  // the main thread's processor time over the wall time of all frames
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
// and the processor's share of it.
FrameTimes measure(engine::RendererGL& renderer, testing_support::ReferenceScene* scene) {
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
        glFinish();
        renderer.endRender();
        const int64_t finished = core::getPerformanceCounter();
        if (i >= WARM_UP_FRAMES) {
            totals.push_back(msBetween(start, finished));
            wallMs += msBetween(start, finished);
            processorMs += threadProcessorMs() - processorStart;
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

void report(const char* path, const FrameTimes& times, const FrameTimes& empty) {
    std::printf("%-9s %8.2f ms per frame (median of %d), main-thread processor %4.1f%%, waiting %4.1f%%, "
                "%.1fx the empty frame\n",
                path, times.medianMs, FRAMES, 100.0 * times.processorShare, 100.0 * (1.0 - times.processorShare),
                times.medianMs / empty.medianMs);
}

// Measures one path on a renderer of its own.
FrameTimes run(bool notebook, const char* path, FrameTimes* emptyOut) {
    testing_support::WindowedRenderer windowed(WIDTH, HEIGHT, notebook);
    testing_support::ReferenceScene scene(static_cast<float>(HEIGHT) / WIDTH);
    if (notebook) {
        scene.point->setPrimaryLight(true);
    }
    const FrameTimes empty = measure(*windowed.renderer, nullptr);
    const FrameTimes times = measure(*windowed.renderer, &scene);
    std::printf("%-9s %8.2f ms per empty frame; gathering alone %.4f ms\n", path, empty.medianMs, gatherMs(scene));
    report(path, times, empty);
    *emptyOut = empty;
    return times;
}

} // namespace

int main() {
    testing_support::SourceFiles sources;
    FrameTimes deferredEmpty;
    FrameTimes notebookEmpty;
    const FrameTimes deferred = run(false, "deferred", &deferredEmpty);
    const FrameTimes notebook = run(true, "notebook", &notebookEmpty);
    std::printf("deferred / notebook: %.2fx\n", deferred.medianMs / notebook.medianMs);
    return 0;
}
