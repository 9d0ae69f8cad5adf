#pragma once

// A real Direct3D 9 device on a small window (under Xvfb in CI), the read-back of render
// targets, and image comparison that leaves the actual, expected and difference images
// behind for a person to look at when it fails.

#include "d3d/Device.h"
#include "d3d/Direct3D.h"
#include "d3d/Texture.h"

#include "core/src/Image.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace d3d_testing {

const int WIDTH = 64;
const int HEIGHT = 48;

// A plain top-level window for the device.
class TestWindow {
public:
    TestWindow(int width, int height) {
        RECT rect = {0, 0, width, height};
        AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
        m_window = CreateWindowExA(0, "STATIC", "d3d test", WS_OVERLAPPEDWINDOW, 0, 0, rect.right - rect.left,
                                   rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    ~TestWindow() { DestroyWindow(m_window); }
    HWND handle() const { return m_window; }

private:
    HWND m_window;
};

// Direct3D and a windowed device of WIDTH x HEIGHT.
class DeviceTest : public testing::Test {
public:
    void SetUp() override {
        ASSERT_NE(window.handle(), nullptr);
        direct3D.reset(new d3d::Direct3D());
        device.reset(new d3d::Device(window.handle(), WIDTH, HEIGHT, 0,
                                     d3d::Device::FLAG_WINDOWED | d3d::Device::FLAG_FPU_PRESERVE));
    }
    void TearDown() override {
        device.reset();
        direct3D.reset();
    }
    IDirect3DDevice9* d3dDevice() const { return device->getD3DDevice(); }

    TestWindow window{WIDTH, HEIGHT};
    std::unique_ptr<d3d::Direct3D> direct3D;
    std::unique_ptr<d3d::Device> device;
};

// Copies an A8R8G8B8 render target's level 0 into an image.
inline core::Image readTarget(d3d::Texture2D& target) {
    IDirect3DDevice9* device = d3d::Device::getInstance()->getD3DDevice();
    core::Image image(target.getWidth(), target.getHeight());
    IDirect3DSurface9* source = target.getSurfaceLevel(0);
    IDirect3DSurface9* copy = nullptr;
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(static_cast<UINT>(target.getWidth()),
                                                      static_cast<UINT>(target.getHeight()), D3DFMT_A8R8G8B8,
                                                      D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(source, copy))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            for (int y = 0; y < target.getHeight(); ++y) {
                memcpy(image.getPixels() + 4 * y * target.getWidth(),
                       static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch, 4 * target.getWidth());
            }
            copy->UnlockRect();
        }
    }
    if (copy) {
        copy->Release();
    }
    source->Release();
    return image;
}

// The colour a pixel should have, as red, green, blue, alpha.
using Expected = std::function<void(int x, int y, uint8_t rgba[4])>;

// Checks every pixel against the expectation within tolerance (per channel). On a
// mismatch writes <name>-actual.png, <name>-expected.png and <name>-difference.png into
// the working directory and fails the test with the count of differing pixels.
inline void expectImage(const core::Image& actual, const Expected& expected, int tolerance, const std::string& name) {
    core::Image want(actual.getWidth(), actual.getHeight());
    core::Image difference(actual.getWidth(), actual.getHeight());
    int wrong = 0;
    std::string first;
    for (int y = 0; y < actual.getHeight(); ++y) {
        for (int x = 0; x < actual.getWidth(); ++x) {
            uint8_t a[4], e[4], d[4];
            actual.getPixel(x, y, a);
            expected(x, y, e);
            bool bad = false;
            for (int c = 0; c < 4; ++c) {
                const int delta = std::abs(int(a[c]) - int(e[c]));
                d[c] = c == 3 ? 255 : static_cast<uint8_t>(delta * 4 > 255 ? 255 : delta * 4);
                bad = bad || delta > tolerance;
            }
            if (bad && wrong++ == 0) {
                first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + "): got " + std::to_string(a[0]) +
                        " " + std::to_string(a[1]) + " " + std::to_string(a[2]) + " " + std::to_string(a[3]) +
                        ", expected " + std::to_string(e[0]) + " " + std::to_string(e[1]) + " " +
                        std::to_string(e[2]) + " " + std::to_string(e[3]);
            }
            want.setPixel(x, y, e);
            difference.setPixel(x, y, d);
        }
    }
    if (wrong > 0) {
        actual.save((name + "-actual.png").c_str(), true);
        want.save((name + "-expected.png").c_str(), true);
        difference.save((name + "-difference.png").c_str(), false);
        ADD_FAILURE() << name << ": " << wrong << " pixels differ by more than " << tolerance << "; " << first
                      << " (images written beside the test)";
    }
}

// Returns an expectation of one colour everywhere.
inline Expected uniform(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return [=](int, int, uint8_t rgba[4]) {
        rgba[0] = r;
        rgba[1] = g;
        rgba[2] = b;
        rgba[3] = a;
    };
}

// Returns a channel value 0..255 from a float 0..1 as the render target stores it.
inline uint8_t unorm(float v) {
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

} // namespace d3d_testing
