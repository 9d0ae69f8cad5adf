// The test build of the executable: zorva.exe with the recording renderer behind the
// renderer factory as its Direct3D 9 back end, telling on standard output what it was
// asked to do, so that scripts run through the real program can be checked end to end.
#include "support/RecordingRenderer.h"

#include <cstdio>
#include <string>

namespace {

class PrintingRenderer : public testing_support::RecordingRenderer {
public:
    PrintingRenderer() : RecordingRenderer("recording") {}
    ~PrintingRenderer() override { say("renderer destroyed"); }
    void init(const engine::RendererConfig& config) override {
        RecordingRenderer::init(config);
        say("renderer init " + std::to_string(config.width) + "x" + std::to_string(config.height));
    }
    void endRender() override {
        RecordingRenderer::endRender();
        std::string names;
        for (const std::string& name : drawn) {
            names += " " + name;
        }
        say("frame drew" + names);
    }

    static engine::Renderer* make() { return new PrintingRenderer; }

private:
    static void say(const std::string& text) {
        fprintf(stdout, "%s\n", text.c_str());
        fflush(stdout);
    }
};

// Registered before WinMain runs.
struct Registration {
    Registration() { engine::Renderer::registerBackEnd(engine::RENDER_ENGINE_D3D9, PrintingRenderer::make); }
} registration;

} // namespace
