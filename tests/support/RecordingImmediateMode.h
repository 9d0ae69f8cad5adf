#pragma once

#include "engine/ImmediateMode.h"
#include "engine/RenderableTexture.h"

#include <string>
#include <vector>

// An immediate-mode back end for tests: it keeps every batch it is handed and logs
// every other call, so that tests assert on vertices and calls rather than pixels. It
// can wrap another back end (a renderer's), forwarding every call after recording it:
// the same front-end tests then run through that back end too, and its own tests can
// read back the pixels it drew.

namespace testing_support {

// One batch handed to a draw operation.
struct RecordedBatch {
    std::string call;  // "points", "lines", "lines_antialiased", "triangles", "quads"
    std::vector<engine::ImmediateMode::Vertex> vertices;
    engine::ImmediateMode::State state;
    bool threeD = false;
    engine::RenderableTexture* texture = nullptr;
    // The texture's width as the batch was drawn (0 without a texture).
    int textureWidth = 0;
    float lineWidth = 0.0f;
};

// One antialiased rounded rectangle drawn by the back end itself.
struct RecordedRoundedRect {
    float x, y, width, height, radius;
    engine::Color colour;
};

// Makes the wrapped back end of a test run, or null for recording alone.
typedef engine::ImmediateMode* (*InnerBackEndFactory)();

class RecordingImmediateMode : public engine::ImmediateMode {
public:
    // Registers itself (after the inner back end, if any, registered itself when made);
    // owns the inner back end. Without one, onBeginDraw takes the viewport size set with
    // setViewport (initially width by height).
    explicit RecordingImmediateMode(engine::ImmediateMode* inner = nullptr, int width = 640, int height = 480)
        : m_inner(inner), m_nextWidth(width), m_nextHeight(height) {
        init(this);
    }
    ~RecordingImmediateMode() override { delete m_inner; }

    // Sets the size the next onBeginDraw takes, as a renderer whose viewport changed.
    void setViewport(int width, int height) {
        m_nextWidth = width;
        m_nextHeight = height;
    }

    void onBeginDraw() override {
        log.push_back("onBeginDraw");
        m_width = m_nextWidth;
        m_height = m_nextHeight;
        if (m_inner) {
            m_inner->onBeginDraw();
        }
    }
    void onEndDraw() override {
        log.push_back("onEndDraw");
        if (m_inner) {
            m_inner->onEndDraw();
        }
    }
    void setScissorRect(int x0, int y0, int x1, int y1) override {
        log.push_back("setScissorRect " + std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) +
                      " " + std::to_string(y1));
        if (m_inner) {
            m_inner->setScissorRect(x0, y0, x1, y1);
        }
    }
    void applyBlendMode(int blendMode) override {
        log.push_back("applyBlendMode " + std::to_string(blendMode));
        if (m_inner) {
            m_inner->applyBlendMode(blendMode);
        }
    }
    void getViewportSize(int* width, int* height) override {
        if (m_inner) {
            m_inner->getViewportSize(width, height);
        } else {
            *width = m_width;
            *height = m_height;
        }
    }
    void drawPoints(const Vertex* vertices, int count, const State& state, bool threeD) override {
        record("points", vertices, count, state).threeD = threeD;
        if (m_inner) {
            m_inner->drawPoints(vertices, count, state, threeD);
        }
    }
    void drawLines(const Vertex* vertices, int count, const State& state, bool threeD) override {
        record("lines", vertices, count, state).threeD = threeD;
        if (m_inner) {
            m_inner->drawLines(vertices, count, state, threeD);
        }
    }
    void drawTriangles(const Vertex* vertices, int count, const State& state,
                       engine::RenderableTexture* texture) override {
        record("triangles", vertices, count, state, texture);
        if (m_inner) {
            m_inner->drawTriangles(vertices, count, state, texture);
        }
    }
    void drawQuads(const Vertex* vertices, int count, const State& state, engine::RenderableTexture* texture) override {
        record("quads", vertices, count, state, texture);
        if (m_inner) {
            m_inner->drawQuads(vertices, count, state, texture);
        }
    }
    void drawLinesAntialiased(const Vertex* vertices, int count, const State& state, float lineWidth) override {
        record("lines_antialiased", vertices, count, state).lineWidth = lineWidth;
        if (m_inner) {
            m_inner->drawLinesAntialiased(vertices, count, state, lineWidth);
        }
    }
    void drawRoundedRectAntialiased(const float* position, const float* size, float radius,
                                    const engine::Color* colour) override {
        log.push_back("drawRoundedRectAntialiased");
        roundedRects.push_back(RecordedRoundedRect{position[0], position[1], size[0], size[1], radius, *colour});
        if (m_inner) {
            m_inner->drawRoundedRectAntialiased(position, size, radius, colour);
        }
    }
    bool supportsAntialiasedRoundedRect() override {
        return m_inner ? m_inner->supportsAntialiasedRoundedRect() : supportsRoundedRects;
    }

    // Empties the records (keeping the vertex storage for the next batches).
    void forget() {
        for (RecordedBatch& batch : batches) {
            batch.vertices.clear();
            m_spareVertices.push_back(std::move(batch.vertices));
        }
        batches.clear();
        log.clear();
        roundedRects.clear();
    }

    // Every batch, in the order handed over.
    std::vector<RecordedBatch> batches;
    // Every call, draw calls as their batch's call name, in order.
    std::vector<std::string> log;
    std::vector<RecordedRoundedRect> roundedRects;
    // What supportsAntialiasedRoundedRect answers without an inner back end.
    bool supportsRoundedRects = true;

private:
    RecordedBatch& record(const char* call, const Vertex* vertices, int count, const State& state,
                          engine::RenderableTexture* texture = nullptr) {
        log.push_back(call);
        batches.emplace_back();
        RecordedBatch& batch = batches.back();
        if (!m_spareVertices.empty()) {
            batch.vertices = std::move(m_spareVertices.back());
            m_spareVertices.pop_back();
        }
        batch.call = call;
        batch.vertices.assign(vertices, vertices + count);
        batch.state = state;
        batch.texture = texture;
        batch.textureWidth = texture ? texture->getWidth() : 0;
        return batch;
    }

    engine::ImmediateMode* m_inner;
    std::vector<std::vector<Vertex>> m_spareVertices;
    int m_nextWidth;
    int m_nextHeight;
    int m_width = 0;
    int m_height = 0;
};

} // namespace testing_support
