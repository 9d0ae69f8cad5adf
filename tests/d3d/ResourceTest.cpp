// Device resources on a real device: creation, pools and registration, locking, vertex
// layouts, and a reset that releases and recreates every default-pool resource, after
// which they draw again and managed contents are kept.
#include "D3DTestSupport.h"

#include "support/ExceptionMessage.h"

#include "d3d/DepthBuffer.h"
#include "d3d/IndexBuffer.h"
#include "d3d/Shader.h"
#include "d3d/SwapChain.h"
#include "d3d/VertexBuffer.h"
#include "d3d/VertexDeclaration.h"

#include <cstring>

using d3d::VertexDeclaration;
using namespace d3d_testing;

namespace {

// Searches the current device's handler list by address, so it needs a live device.
bool registered(d3d::DeviceLostHandler* handler) {
    for (d3d::DeviceLostHandler* h : d3d::Device::getInstance()->getDeviceLostHandlers()) {
        if (h == handler) {
            return true;
        }
    }
    return false;
}

// Passes clip-space corners straight through at depth 0.5, so the quad needs no matrices.
const char* const FILL_VS = "float4 main(float2 p : POSITION) : POSITION { return float4(p, 0.5, 1); }";
const char* const FILL_PS = "float4 g_color; float4 main() : COLOR { return g_color; }";

} // namespace

using ResourceTest = DeviceTest;

TEST_F(ResourceTest, RenderTargetsAreDefaultPoolAndRegisteredManagedTexturesAreNot) {
    // Asks for the managed pool on purpose: Direct3D 9 allows render targets only in the default
    // pool, so the texture has to change the request itself.
    d3d::Texture2D target(16, 16, 1, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, D3DPOOL_MANAGED);
    d3d::Texture2D managed(16, 16, 1, D3DFMT_A8R8G8B8, 0, D3DPOOL_MANAGED);
    d3d::TextureCube cube(16, 1, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, D3DPOOL_MANAGED);
    EXPECT_EQ(target.getPool(), D3DPOOL_DEFAULT);
    EXPECT_TRUE(registered(&target));
    EXPECT_EQ(managed.getPool(), D3DPOOL_MANAGED);
    EXPECT_FALSE(registered(&managed));
    EXPECT_TRUE(registered(&cube));
    {
        d3d::DepthBuffer depth(16, 16, 0, D3DFMT_D24S8, false);
        EXPECT_TRUE(registered(&depth));
    }
    // Only the target and the cube remain. The depth buffer registered inside the block above and
    // must have left the list when it was destroyed there.
    EXPECT_EQ(device->getDeviceLostHandlers().size(), 2);
}

TEST_F(ResourceTest, ElementsTakeStrideOffsetsAndUsageIndicesAcrossStreams) {
    VertexDeclaration declaration;
    // Elements are numbered in the order they are added, whatever their stream. Stream 0 gets 12
    // bytes at offset 0, 8 at 12 and 4 at 20, a stride of 24; stream 1 gets 4 bytes at 0 and 8 at
    // 4, a stride of 12.
    declaration.addElement(0, VertexDeclaration::TYPE_FLOAT3, VertexDeclaration::USAGE_POSITION);
    declaration.addElement(0, VertexDeclaration::TYPE_FLOAT2, VertexDeclaration::USAGE_TEXCOORD);
    declaration.addElement(1, VertexDeclaration::TYPE_UBYTE4N, VertexDeclaration::USAGE_BLENDWEIGHT);
    declaration.addElement(1, VertexDeclaration::TYPE_FLOAT2, VertexDeclaration::USAGE_TEXCOORD);
    declaration.addElement(0, VertexDeclaration::TYPE_COLOR, VertexDeclaration::USAGE_COLOR);
    declaration.create();
    EXPECT_NE(declaration.getD3DDeclaration(), nullptr);
    EXPECT_EQ(declaration.getStride(0), 12 + 8 + 4);
    EXPECT_EQ(declaration.getStride(1), 4 + 8);
    EXPECT_EQ(declaration.getElement(1).UsageIndex, 0);
    EXPECT_EQ(declaration.getElement(3).UsageIndex, 1);  // the second texture coordinates, in stream 1
    EXPECT_EQ(declaration.getElement(3).Offset, 4);
    EXPECT_EQ(declaration.findElementOffset(0, VertexDeclaration::USAGE_COLOR), 20);
    EXPECT_EQ(declaration.findElementOffset(0, VertexDeclaration::USAGE_TEXCOORD), 12);
    // A usage that the stream does not have gives -1, since 0 is a valid offset.
    EXPECT_EQ(declaration.findElementOffset(1, VertexDeclaration::USAGE_NORMAL), -1);
    // Five elements exist already, so this adds eleven to reach 16, and the next one must be
    // refused.
    for (int i = declaration.getElementCount(); i < VertexDeclaration::MAX_ELEMENTS; ++i) {
        declaration.addElement(2, VertexDeclaration::TYPE_FLOAT, VertexDeclaration::USAGE_POSITION);
    }
    EXPECT_EQ(testing_support::messageOf(
                  [&] { declaration.addElement(0, VertexDeclaration::TYPE_FLOAT, VertexDeclaration::USAGE_NORMAL); }),
              "Vertex declaration holds at most 16 elements");
    // A new declaration, so that the refusal can only come from the stream number and not from the
    // full element list.
    VertexDeclaration other;
    EXPECT_EQ(testing_support::messageOf(
                  [&] { other.addElement(4, VertexDeclaration::TYPE_FLOAT, VertexDeclaration::USAGE_NORMAL); }),
              "Vertex stream 4 is outside 0 to 3");
}

TEST_F(ResourceTest, IndexBuffersHoldTheirIndexWidth) {
    // Both hold six indices: 6 * 2 = 12 bytes at 16 bits and 6 * 4 = 24 bytes at 32 bits.
    d3d::IndexBuffer small(6, 0, false);
    d3d::IndexBuffer wide(6, d3d::IndexBuffer::FLAG_DYNAMIC, true);
    D3DINDEXBUFFER_DESC desc;
    small.getD3DBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
    EXPECT_EQ(desc.Size, 12u);
    wide.getD3DBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
    EXPECT_EQ(desc.Size, 24u);
    EXPECT_FALSE(registered(&small));
    // Direct3D 9 does not allow dynamic buffers in the managed pool, so the dynamic one has to be
    // released and recreated around a reset, which is why it registers.
    EXPECT_TRUE(registered(&wide));
    uint32_t* indices = static_cast<uint32_t*>(wide.lock(0));
    EXPECT_TRUE(wide.isLocked());
    EXPECT_EQ(wide.getLockedData(), indices);
    wide.unlock();
    EXPECT_FALSE(wide.isLocked());
}

// Fills a target through a dynamic buffer's quad, resets the device explicitly, checks
// that every default-pool resource was released and recreated, then draws again.
TEST_F(ResourceTest, AResetRecreatesDefaultPoolResourcesWhichDrawAgainAndKeepsManagedContents) {
    // The target, depth buffer, swap chain and dynamic quad must be recreated by the reset; the
    // managed texture is the counterpart that must come through with its texels.
    d3d::Texture2D target(WIDTH, HEIGHT, 1, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    d3d::DepthBuffer depth(WIDTH, HEIGHT, 0, D3DFMT_D24S8, false);
    d3d::SwapChain chain(window.handle(), 32, 24, 0, D3DFMT_UNKNOWN);
    d3d::VertexBuffer quad(4 * 8, d3d::VertexBuffer::FLAG_DYNAMIC);
    d3d::Texture2D managed(2, 2, 1, D3DFMT_A8R8G8B8, 0, D3DPOOL_MANAGED);
    d3d::VertexDeclaration declaration;
    declaration.addElement(0, VertexDeclaration::TYPE_FLOAT2, VertexDeclaration::USAGE_POSITION);
    declaration.create();
    d3d::VertexShader vs(FILL_VS, "main", nullptr, false, nullptr);
    d3d::PixelShader ps(FILL_PS, "main", nullptr, false, nullptr);
    EXPECT_EQ(chain.getWidth(), 32);
    const uint32_t texels[4] = {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0};
    D3DLOCKED_RECT locked = managed.lockRect(0);
    for (int y = 0; y < 2; ++y) {
        // Rows are placed by Pitch because the driver may pad them; only 8 bytes, two texels of 4,
        // belong to each row.
        memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, texels + 2 * y, 8);
    }
    managed.unlockRect(0);

    // Used on both sides of the reset with the same objects. It sets all the state it depends on
    // each time, because a reset returns the device's states to their defaults.
    auto draw = [&](float r, float g, float b) {
        float* v = static_cast<float*>(quad.lockAppend(32));
        // In fan order from the top left, the corners form triangles 0-1-2 and 0-2-3, which
        // together cover the whole viewport.
        const float corners[8] = {-1, 1, 1, 1, 1, -1, -1, -1};
        memcpy(v, corners, sizeof corners);
        // The draw takes the place this append was given, instead of assuming that it starts at 0.
        const int offset = quad.getLockOffset();
        quad.unlock();
        device->setTextureRenderTarget(0, &target, 0);
        device->setDepthBuffer(&depth);
        device->setViewport(0, 0, WIDTH, HEIGHT);
        // Clears to zero alpha, so a pixel that the quad misses differs from the opaque colour
        // expected.
        device->clear(engine::Color(0, 0, 0, 0), 3);
        // With depth testing and culling off, neither the depth of 0.5 nor the winding of the fan
        // can hide the quad.
        device->setRenderState(D3DRS_ZENABLE, FALSE);
        device->setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->beginScene();
        device->setVertexDeclaration(&declaration);
        device->setStreamSource(0, &quad, offset, 8);
        device->setVertexShader(&vs);
        device->setPixelShader(&ps);
        float* color = ps.getConstantTable()->findConstant("g_color")->data;
        // The colour is written into the constant's data and must be committed before the draw to
        // take effect there.
        color[0] = r, color[1] = g, color[2] = b, color[3] = 1;
        ps.getConstantTable()->commit();
        device->drawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        device->endScene();
    };
    draw(1, 0.5f, 0);
    // 0.5 * 255 is 127.5, hence 128 for green.
    expectImage(readTarget(target), uniform(255, 128, 0, 255), 1, "reset-before");

    EXPECT_TRUE(device->reset());
    EXPECT_FALSE(device->isLost());
    // The wrappers are the same objects as before; what the reset replaces is the Direct3D
    // resource inside each, so a null here means that one was not recreated.
    EXPECT_NE(target.getD3DTexture(), nullptr);
    EXPECT_NE(depth.getSurface(), nullptr);
    EXPECT_NE(chain.getD3DSwapChain(), nullptr);
    EXPECT_NE(quad.getD3DBuffer(), nullptr);

    // A different colour from the first draw, so an image left over from before the reset cannot
    // pass. Green is 0.25 * 255 = 63.75, hence 64.
    draw(0, 0.25f, 1);
    expectImage(readTarget(target), uniform(0, 64, 255, 255), 1, "reset-after");
    locked = managed.lockRect(0);
    for (int y = 0; y < 2; ++y) {
        // Nothing has written the texels since before the reset. Only the 8 bytes of each row are
        // compared, as padding up to Pitch has no defined contents.
        EXPECT_EQ(memcmp(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, texels + 2 * y, 8), 0) << y;
    }
    managed.unlockRect(0);
}
