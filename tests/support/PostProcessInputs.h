#pragma once

// The synthetic inputs of the post-pass tests, shared by both renderers' tests so that
// their results can be compared: a brightness ramp for tone mapping, a hard diagonal
// edge for FXAA, geometry buffers of an open floor and of an inside corner for ambient
// occlusion, and a geometry buffer whose depth grows across for fog. Texels and pixels
// run top row first.

#include "SyntheticGeometry.h"

#include "core/src/Image.h"

#include <vector>

namespace testing_support {

const int POST_WIDTH = 64;
const int POST_HEIGHT = 48;

// Returns half-float colours whose brightness grows by 1/8 a column, from 0.
inline std::vector<core::Vec4> brightnessRamp() {
    std::vector<core::Vec4> texels(POST_WIDTH * POST_HEIGHT);
    for (int y = 0; y < POST_HEIGHT; ++y) {
        for (int x = 0; x < POST_WIDTH; ++x) {
            const float v = x / 8.0f;
            texels[y * POST_WIDTH + x] = core::Vec4(v, v, v, 1.0f);
        }
    }
    return texels;
}

// Returns whether a pixel lies above the hard edge: a line that climbs one pixel every
// two or three columns.
inline bool aboveEdge(int x, int y) { return y < 0.4f * x + 10.0f; }

// Returns the image of the hard edge: white above it, black below.
inline core::Image hardEdgeImage() {
    core::Image image(POST_WIDTH, POST_HEIGHT);
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t black[4] = {0, 0, 0, 255};
    for (int y = 0; y < POST_HEIGHT; ++y) {
        for (int x = 0; x < POST_WIDTH; ++x) {
            image.setPixel(x, y, aboveEdge(x, y) ? white : black);
        }
    }
    return image;
}

// The camera of the occlusion scenes: 60 degrees across, at the view origin.
inline engine::Camera* makeOcclusionCamera() {
    return new engine::Camera(1.0471976f, static_cast<float>(POST_HEIGHT) / POST_WIDTH, 0.5f, 50.0f);
}

// A floor one unit below the eye, and a wall five units ahead that meets it.
const ViewPlane OCCLUSION_FLOOR = {core::Vec3(0.0f, 1.0f, 0.0f), -1.0f};
const ViewPlane OCCLUSION_WALL = {core::Vec3(0.0f, 0.0f, 1.0f), 5.0f};

// Returns the row of the crease where the floor meets the wall.
inline int creaseRow(engine::Camera& camera) {
    return static_cast<int>(camera.projectWorldPoint(core::Vec3(0.0f, -1.0f, 5.0f)).y * POST_HEIGHT);
}

// The fog input: view depth 1 + column / 4, facing the eye; the last four columns empty.
const int FOG_EMPTY_COLUMNS = 4;
inline float fogDepthAt(int x) { return 1.0f + 0.25f * x; }
inline std::vector<core::Vec4> fogGeometry() {
    std::vector<core::Vec4> texels(POST_WIDTH * POST_HEIGHT);
    for (int y = 0; y < POST_HEIGHT; ++y) {
        for (int x = 0; x < POST_WIDTH - FOG_EMPTY_COLUMNS; ++x) {
            texels[y * POST_WIDTH + x] = core::Vec4(0.0f, 0.0f, -1.0f, fogDepthAt(x));
        }
    }
    return texels;
}

// Returns an image of one colour.
inline core::Image filledImage(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
    core::Image image(width, height);
    const uint8_t rgba[4] = {red, green, blue, 255};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, rgba);
        }
    }
    return image;
}

} // namespace testing_support
