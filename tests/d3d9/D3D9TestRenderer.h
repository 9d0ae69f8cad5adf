#pragma once

// A real Direct3D 9 renderer on a small window for the frame tests (under Xvfb in CI),
// with the shader files of the source tree reachable as "shaders/d3d9/...", the
// compiled-shader cache written below the test's working folder, and helpers that
// read frames back and draw textured quads with the default surface shader.

#include "D3D9Window.h"

#include "support/ImageCompare.h"

#include "d3d/Device.h"
#include "d3d/Exception.h"
#include "d3d/SamplerState.h"
#include "d3d/Shader.h"
#include "d3d/Texture.h"

#include "engine/d3d9/RenderContextD3D9.h"
#include "engine/d3d9/RenderableMeshD3D9.h"
#include "engine/d3d9/RenderableShaderD3D9.h"
#include "engine/d3d9/RenderableTextureD3D9.h"
#include "engine/d3d9/RendererD3D9.h"

#include "core/src/Image.h"
#include "core/src/Mat4.h"

#include "core/src/Exception.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// Copies a render-target surface into system memory and calls read(locked) with the
// copy's rows locked; a surface that cannot be read back fails the test and is not read.
template <typename Read> void readBack(IDirect3DSurface9* surface, Read read) {
    IDirect3DDevice9* device = d3d::Device::getInstance()->getD3DDevice();
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(surface, copy))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            read(locked);
            copy->UnlockRect();
        }
    } else {
        ADD_FAILURE() << "could not read the surface back";
    }
    if (copy) {
        copy->Release();
    }
}

// Copies an A8R8G8B8 render-target surface (a back buffer or a texture level) into an image.
inline core::Image readSurface(IDirect3DSurface9* surface) {
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    core::Image image(static_cast<int>(desc.Width), static_cast<int>(desc.Height));
    readBack(surface, [&](const D3DLOCKED_RECT& locked) {
        for (UINT y = 0; y < desc.Height; ++y) {
            memcpy(image.getPixels() + 4 * y * desc.Width,
                   static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch, 4 * desc.Width);
        }
    });
    return image;
}

// Returns the float of a half-float's bits.
inline float halfToFloat(uint16_t half) {
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    float value = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                                : std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    if (exponent == 31) {
        value = mantissa ? NAN : INFINITY;
    }
    return (half & 0x8000) ? -value : value;
}

// Reads a render-target surface of 16-bit channels (four half floats, or two unsigned
// values as G16R16 holds them) as floats, four or two a texel, rows from the top.
inline std::vector<float> floatsOf(IDirect3DSurface9* surface) {
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    const bool twoChannels = desc.Format == D3DFMT_G16R16 || desc.Format == D3DFMT_G16R16F;
    const UINT channels = twoChannels ? 2 : 4;
    std::vector<float> values(static_cast<size_t>(desc.Width * desc.Height * channels));
    readBack(surface, [&](const D3DLOCKED_RECT& locked) {
        for (UINT y = 0; y < desc.Height; ++y) {
            const uint16_t* row =
                reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (UINT i = 0; i < desc.Width * channels; ++i) {
                values[y * desc.Width * channels + i] =
                    desc.Format == D3DFMT_G16R16 ? row[i] / 65535.0f : halfToFloat(row[i]);
            }
        }
    });
    return values;
}

// Reads level 0 of a render-target texture of 16-bit channels as floatsOf its surface does.
inline std::vector<float> floatsOf(d3d::Texture2D& texture) {
    IDirect3DSurface9* surface = texture.getSurfaceLevel(0);
    std::vector<float> values = floatsOf(surface);
    surface->Release();
    return values;
}

// Returns the surface bound as render target 0, with a reference for the caller.
inline IDirect3DSurface9* boundTarget() {
    IDirect3DSurface9* target = nullptr;
    d3d::Device::getInstance()->getD3DDevice()->GetRenderTarget(0, &target);
    return target;
}

// Reads render target 0 as it is bound now; alpha is made opaque, as the window shows it.
inline core::Image readBoundTarget() {
    IDirect3DSurface9* target = boundTarget();
    const core::Image image = readSurface(target);
    target->Release();
    return opaque(image);
}

// Returns the path of the OpenGL renderer's reference image of a name, which the frames
// of the same drawing here are compared with.
inline std::string openGLReference(const std::string& name) {
    return std::string(ZORVA_SOURCE_DIR) + "/tests/gl/references/" + name + ".png";
}

// Returns the colour of an image's pixel as red, green, blue, alpha in one word (0xRRGGBBAA).
inline uint32_t rgbaAt(const core::Image& image, int x, int y) {
    uint8_t p[4];
    image.getPixel(x, y, p);
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// A fixture whose tests share one initialised renderer on a 64 by 48 window. Each test
// starts inside a scene (beginRender) drawing into the frame's target, and ends it.
class D3D9RendererTest : public testing::Test {
protected:
    static constexpr int WIDTH = 64;
    static constexpr int HEIGHT = 48;

    static void SetUpTestSuite() {
        s_sources = new ShaderCopies;
        // A failed set-up says why; every test of the suite then fails at its start.
        try {
            s_shared = new WindowedRendererD3D9(WIDTH, HEIGHT);
        } catch (const core::Exception&) {
            ADD_FAILURE() << "the renderer could not be made: " << core::Exception::getMessage();
        }
    }
    static void TearDownTestSuite() {
        delete s_surface;
        s_surface = nullptr;
        delete s_unlitVertex;
        s_unlitVertex = nullptr;
        delete s_unlitPixel;
        s_unlitPixel = nullptr;
        delete s_shared;
        s_shared = nullptr;
        delete s_sources;
        s_sources = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_shared && s_shared->renderer->getContext());
        renderer = s_shared->renderer.get();
        renderer->setViewport(0, 0, WIDTH, HEIGHT);
        renderer->setClearColor(engine::Color(0, 0, 0, 255));
        renderer->beginRender();
    }
    void TearDown() override { renderer->endRender(); }

    engine::RenderContextD3D9& context() { return *renderer->getContext(); }
    d3d::Device& device() { return context().getDevice(); }

    // Returns the default surface shader, compiled once for the suite. (Its skinning
    // variants wait for the HLSL compiler's relative addressing.)
    engine::RenderableShaderD3D9& surfaceShader() {
        if (!s_surface) {
            s_surface = new engine::RenderableShaderD3D9;
            s_surface->initSurfaceShader(nullptr, nullptr, nullptr, nullptr, nullptr);
        }
        return *s_surface;
    }

    // Returns the unlit pair of the default surface files (vertex "main" of mesh.hlsl
    // and "main" of mesh_unlit.hlsl, no defines), compiled once for the suite.
    static d3d::VertexShader& unlitVertexShader() {
        if (!s_unlitVertex) {
            s_unlitVertex = new d3d::VertexShader("shaders/d3d9/mesh.hlsl", "main", nullptr, true, nullptr);
        }
        return *s_unlitVertex;
    }
    static d3d::PixelShader& unlitPixelShader() {
        if (!s_unlitPixel) {
            s_unlitPixel = new d3d::PixelShader("shaders/d3d9/mesh_unlit.hlsl", "main", nullptr, true, nullptr);
        }
        return *s_unlitPixel;
    }

    // Draws a renderable with the unlit variant of the surface files (the surface
    // shader's skinned vertex variant when asked): positions are in clip space, the
    // diffuse map sampled with a filter, no emissive colour.
    void drawUnlit(engine::RenderableMeshD3D9& mesh, d3d::BaseTexture* texture, bool skinned = false,
                   int filter = d3d::SamplerState::FILTER_POINT) {
        engine::RenderContextD3D9& c = context();
        c.setVertexShader(skinned ? surfaceShader().getVertexShader(engine::RenderableShaderD3D9::VS_SURFACE_SKINNING)
                                  : &unlitVertexShader());
        c.setPixelShader(&unlitPixelShader());
        const core::Mat4 identity;
        for (const char* name : {"g_viewProjMatrix", "g_viewMatrix"}) {
            if (d3d::ShaderConstant* m = c.getVertexShader()->getConstantTable()->findConstant(name)) {
                m->setMatrix(identity);
            }
        }
        c.setVec3Constant("g_emissiveColor", core::Vec3(0.0f, 0.0f, 0.0f));
        c.setTexture("g_diffuseMap", d3d::SamplerState{texture, filter, d3d::SamplerState::ADDRESS_CLAMP, false});
        c.commitConstants();
        device().setRenderState(D3DRS_ZENABLE, FALSE);
        device().setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device().setRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        mesh.bind(c);
        for (int i = 0; i < mesh.getSegments().size(); ++i) {
            mesh.drawSegment(c, i);
        }
    }

    engine::RendererD3D9* renderer = nullptr;

private:
    static ShaderCopies* s_sources;
    static WindowedRendererD3D9* s_shared;
    static engine::RenderableShaderD3D9* s_surface;
    static d3d::VertexShader* s_unlitVertex;
    static d3d::PixelShader* s_unlitPixel;
};

inline ShaderCopies* D3D9RendererTest::s_sources = nullptr;
inline WindowedRendererD3D9* D3D9RendererTest::s_shared = nullptr;
inline engine::RenderableShaderD3D9* D3D9RendererTest::s_surface = nullptr;
inline d3d::VertexShader* D3D9RendererTest::s_unlitVertex = nullptr;
inline d3d::PixelShader* D3D9RendererTest::s_unlitPixel = nullptr;

} // namespace testing_support
