// The test build of the executable: zorva.exe with the recording renderer behind the
// renderer factory as its Direct3D 9 back end, telling on standard output what it was
// asked to do, so that scripts run through the real program can be checked end to end:
// what each frame drew of the scene, the batches of immediate-mode drawing, the debug
// lines queued and the full-screen calls.
#include "support/RecordingImmediateMode.h"
#include "support/RecordingRenderer.h"

#include "engine/DebugDraw.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

class PrintingRenderer : public testing_support::RecordingRenderer {
public:
    PrintingRenderer() : RecordingRenderer("recording") {}
    ~PrintingRenderer() override { say("renderer destroyed"); }
    void init(const engine::RendererConfig& config) override {
        RecordingRenderer::init(config);
        immediate.reset(new testing_support::RecordingImmediateMode(nullptr, config.width, config.height));
        say("renderer init " + std::to_string(config.width) + "x" + std::to_string(config.height));
    }
    void beginRender() override {
        RecordingRenderer::beginRender();
        engine::ImmediateMode::resetState(config.width, config.height);
    }
    void endRender() override {
        RecordingRenderer::endRender();
        say("frame drew" + joined(drawn));
        if (!immediate->batches.empty()) {
            std::vector<std::string> batches;
            for (const testing_support::RecordedBatch& batch : immediate->batches) {
                batches.push_back(batch.call + " " + std::to_string(batch.vertices.size()));
            }
            say("immediate" + joined(batches));
            immediate->forget();
        }
        if (!engine::DebugDraw::getLines().isEmpty()) {
            say("debug lines " + std::to_string(engine::DebugDraw::getLines().size()));
            engine::DebugDraw::clear();
        }
        if (!graphics.calls.empty()) {
            say("graphics" + joined(graphics.calls));
            graphics.calls.clear();
        }
    }

    static engine::Renderer* make() { return new PrintingRenderer; }

private:
    static std::string joined(const std::vector<std::string>& words) {
        std::string text;
        for (const std::string& word : words) {
            text += " " + word;
        }
        return text;
    }
    static void say(const std::string& text) {
        fprintf(stdout, "%s\n", text.c_str());
        fflush(stdout);
    }

    std::unique_ptr<testing_support::RecordingImmediateMode> immediate;
};

// Registered before WinMain runs.
struct Registration {
    Registration() { engine::Renderer::registerBackEnd(engine::RENDER_ENGINE_D3D9, PrintingRenderer::make); }
} registration;

} // namespace
