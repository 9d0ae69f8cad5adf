/*
 * Drives a Direct3D 9 frame from device creation to presentation. The init method builds the
 * context first and then the parts that draw with it, and release() takes them down again, also
 * after an init that failed halfway. A frame runs beginRender, renderScene and endRender: a scene
 * goes through the deferred passes into a colour buffer, gets occlusion, fog and translucent
 * items, and is tone-mapped into the caller's texture or the frame's target. Frames go to the
 * device's own back buffer until the first resize to a real size makes a swap chain, which takes
 * over from then on.
 */
#include "RendererD3D9.h"

#include "CubeShadowRendererD3D9.h"
#include "DeferredRendererD3D9.h"
#include "FogPassD3D9.h"
#include "FrameRects.h"
#include "GraphicsD3D9.h"
#include "ImmediateModeD3D9.h"
#include "ParticleRendererD3D9.h"
#include "PostProcessPassD3D9.h"
#include "RenderContextD3D9.h"
#include "RenderWindowD3D9.h"
#include "RenderableMeshD3D9.h"
#include "RenderableShaderD3D9.h"
#include "RenderableTextureD3D9.h"
#include "RendererResourcesD3D9.h"
#include "SsaoPassD3D9.h"
#include "TextureAssetProcessorD3D9.h"

#include "d3d/DepthBuffer.h"
#include "d3d/Device.h"
#include "d3d/Direct3D.h"
#include "d3d/Exception.h"
#include "d3d/SwapChain.h"
#include "d3d/Texture.h"

#include "engine/AssetProcessor.h"
#include "engine/CubeShadowTables.h"
#include "engine/Camera.h"
#include "engine/DebugDraw.h"
#include "engine/ImmediateMode.h"
#include "engine/LightEntity.h"
#include "engine/MeshEntity.h"
#include "engine/ParticleEntity.h"
#include "engine/RenderStats.h"
#include "engine/RenderVisitor.h"
#include "engine/RenderableTexture.h"
#include "engine/TranslucentItem.h"

#include "core/src/Exception.h"

#include <cstring>
#include <memory>

namespace engine {

namespace {

Renderer* makeRendererD3D9() { return new RendererD3D9; }

// Holds a surface reference for the time of a rebinding.
struct SurfaceRef {
    // Owns one reference, so a copy of this struct would release the same surface twice; fill it
    // in place and pass the raw pointer on.
    IDirect3DSurface9* surface = nullptr;
    // Runs on every way out of the scope, exceptions included, so the throwing calls in a resize
    // or a shadow read-back leak no surface.
    ~SurfaceRef() {
        if (surface) {
            surface->Release();
        }
    }
};

// Returns a new reference to a swap chain's back buffer, or null.
IDirect3DSurface9* backBufferOf(d3d::SwapChain* swapChain) {
    IDirect3DSurface9* surface = nullptr;
    // GetBackBuffer adds a reference that the caller has to release. Without a swap chain, as
    // before the first resize, the call is skipped and the result stays null.
    if (swapChain && swapChain->getD3DSwapChain() &&
        FAILED(swapChain->getD3DSwapChain()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
        surface = nullptr;
    }
    return surface;
}

} // namespace

// Reads the limits from the current device instance, so a device must exist: the callers here run
// requireInit() first. The limits are unsigned in the caps and are cast to match the signed sizes.
void checkTextureSize(const char* action, int width, int height) {
    const D3DCAPS9& caps = d3d::Device::getInstance()->getCaps();
    Renderer::checkDeviceSize(action, width, height, static_cast<int>(caps.MaxTextureWidth),
                              static_cast<int>(caps.MaxTextureHeight));
}

// Hands over only the factory function; no Direct3D object exists until that function is called.
void registerRendererD3D9() { Renderer::registerBackEnd(RENDER_ENGINE_D3D9, makeRendererD3D9); }

const char* missingCapability(const D3DCAPS9& caps, bool fp16Target) {
    // The version macros put the major number above the minor one in the same word, so a plain
    // comparison orders them: 1.1 is below 2.0, and 3.0 passes.
    if (caps.VertexShaderVersion < D3DVS_VERSION(2, 0)) {
        return "Vertex shader version 2.0 or higher required";
    }
    if (caps.PixelShaderVersion < D3DPS_VERSION(3, 0)) {
        return "Pixel shader version 3.0 or higher required";
    }
    if (caps.MaxTextureWidth < 1024 || caps.MaxTextureHeight < 1024) {
        return "Support for texture size 1024x1024 pixels or higher required";
    }
    if (caps.NumSimultaneousRTs < 2) {
        return "Device doesn't support multiple render targets";
    }
    if (!fp16Target) {
        return "Device can't render to D3DFMT_A16B16G16R16F";
    }
    return nullptr;
}

RendererD3D9::RendererD3D9()
    : m_direct3D(nullptr), m_context(nullptr), m_visitor(nullptr), m_resources(nullptr), m_particles(nullptr),
      m_immediateMode(nullptr), m_graphics(nullptr), m_fxaaSource(nullptr), m_swapChain(nullptr),
      m_depthBuffer(nullptr), m_deferred(nullptr), m_ssao(nullptr), m_fog(nullptr), m_toneMapping(nullptr),
      m_fxaa(nullptr) {
    // Made here rather than in init because it outlives release(): enumerateResolutions uses it
    // without a device, and a second init after a failed one needs it again.
    m_direct3D = new d3d::Direct3D;
}

RendererD3D9::~RendererD3D9() {
    release();
    delete m_direct3D;
}

// Works on a renderer in any state, as deleting null does nothing and each pointer is cleared
// after its delete. That lets init call it from its catch block and the destructor call it again
// later.
void RendererD3D9::release() {
    // The temporary render textures are static and shared between renderers, so only the renderer
    // that owns the shared state may clear them.
    if (ownsSharedState()) {
        RenderableTexture::clearTemporaries();
    }
    // What this renderer made and others still hold goes while its device exists.
    releaseRendererResources(this);
    delete m_depthBuffer;
    m_depthBuffer = nullptr;
    delete m_graphics;
    m_graphics = nullptr;
    // Its base unregisters the back end only if it is the registered one.
    delete m_immediateMode;
    m_immediateMode = nullptr;
    delete m_fxaa;
    m_fxaa = nullptr;
    delete m_toneMapping;
    m_toneMapping = nullptr;
    delete m_fog;
    m_fog = nullptr;
    delete m_ssao;
    m_ssao = nullptr;
    delete m_particles;
    m_particles = nullptr;
    delete m_deferred;
    m_deferred = nullptr;
    delete m_resources;
    m_resources = nullptr;
    delete m_visitor;
    m_visitor = nullptr;
    // The context is told to forget the swap chain before the chain is deleted, so it never holds
    // a pointer to a dead one. It may be null here when init failed while making it.
    if (m_context) {
        m_context->setFrameSwapChain(nullptr);
    }
    delete m_swapChain;
    m_swapChain = nullptr;
    delete m_fxaaSource;
    m_fxaaSource = nullptr;
    // Goes last because the device lives in it and everything above was made on that device. The
    // null pointer afterwards also marks the renderer as uninitialised for requireInit() and init.
    delete m_context;
    m_context = nullptr;
}

// The context stands for the whole initialisation: init sets it first and release() clears it, so
// a failed init counts as none.
void RendererD3D9::requireInit() const {
    if (!m_context) {
        throw core::Exception("The Direct3D 9 renderer is not initialised");
    }
}

void RendererD3D9::init(const RendererConfig& config) {
    // A second init would overwrite the pointers of the first and leak its device, so it is
    // refused before anything is touched.
    if (m_context) {
        throw core::Exception("The Direct3D 9 renderer is already initialised");
    }
    try {
        m_config = config;
        setViewport(0, 0, config.width, config.height);
        m_context = new RenderContextD3D9(config);
        // Asks Direct3D, not the device, whether the first adapter can use the half-float format
        // as a render target texture. The deferred pipeline depends on such targets, so the answer
        // is checked along with the caps.
        const HRESULT fp16 = m_direct3D->getD3D()->CheckDeviceFormat(
            0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F);
        // Checked before the buffers and passes are made, so an unfit device is reported by the
        // name of what it lacks and not by some later creation error.
        if (const char* missing = missingCapability(m_context->getDevice().getCaps(), SUCCEEDED(fp16))) {
            // Thrown inside the try block, so the context made above is released before the caller
            // sees the exception.
            throw core::Exception("%s", missing);
        }
        m_fxaaSource = new d3d::Texture2D(config.width, config.height, 1, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET,
                                          D3DPOOL_DEFAULT);
        m_visitor = new RenderVisitor;
        m_resources = new RendererResourcesD3D9;
        m_deferred = new DeferredRendererD3D9(*m_context, *m_visitor, config.width, config.height);
        m_particles = new ParticleRendererD3D9(*m_context);
        m_ssao = new SsaoPassD3D9(*m_context);
        m_fog = new FogPassD3D9(*m_context);
        m_toneMapping = new TonemapPassD3D9(*m_context);
        m_fxaa = new FxaaPassD3D9(*m_context);
        m_immediateMode = new ImmediateModeD3D9(*m_context);
        m_graphics = new GraphicsD3D9(*m_context, RendererResourcesD3D9::copyMaterial);
        m_depthBuffer = new d3d::DepthBuffer(config.width, config.height, 0, D3DFMT_D24S8, false);
        registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga", new TextureAssetProcessorD3D9(this));
        registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "dds", "dds");
    } catch (...) {
        // Nothing half-made stays: the renderer is as before init, its device gone.
        release();
        throw;
    }
    // Installed only after the try block: on a failure release() has deleted this instance, and
    // the shared pointer would be left pointing at it.
    setGraphics(m_graphics);
}

void RendererD3D9::getRendererInfo(RendererInfo& info) {
    info.vendor = "";
    info.renderer = "";
}

// Works in three stages: note what is bound, make every new buffer while the old ones still stand,
// then swap them and bind again. The unique_ptr holders free the new buffers if a later one fails
// to be made, and the members still point at the old ones.
void RendererD3D9::resizeRenderBuffers(int width, int height) {
    requireInit();
    const bool minimised = isMinimisedSize(width, height);
    if (!minimised) {
        // Refused before anything changes: the device would refuse its buffers anyway.
        checkTextureSize(RESIZE_BUFFERS, width, height);
    }
    // Before the new buffers are made: free targets of the old size go now, those in use
    // when handed back or at the frame's end.
    RenderableTexture::retireTemporaries();
    if (minimised) {
        // A minimised window: its old buffers stay until a real size replaces them.
        m_config.width = 0;
        m_config.height = 0;
        // Without its targets the deferred renderer answers hasTargets() with false, which makes
        // renderScene return early until a real size arrives.
        m_deferred->resize(0, 0);
        m_ssao->resize(0, 0);
        return;
    }
    d3d::Device& device = m_context->getDevice();
    IDirect3DDevice9* d3dDevice = device.getD3DDevice();
    // What is bound now, so that it can be bound again once the buffers are replaced.
    SurfaceRef target;
    if (FAILED(d3dDevice->GetRenderTarget(0, &target.surface))) {
        target.surface = nullptr;
    }
    SurfaceRef oldBackBuffer;
    oldBackBuffer.surface = backBufferOf(m_swapChain);
    SurfaceRef depth;
    if (FAILED(d3dDevice->GetDepthStencilSurface(&depth.surface))) {
        depth.surface = nullptr;
    }
    // Both comparisons are made while the references are held and the old objects still exist;
    // after the deletes below there would be nothing left to compare with. On the first resize
    // there is no old swap chain, so this is false and the bound target is put back as it was.
    const bool boundOldBackBuffer = target.surface && target.surface == oldBackBuffer.surface;
    const bool boundOldDepth = depth.surface && m_depthBuffer && depth.surface == m_depthBuffer->getSurface();

    std::unique_ptr<d3d::Texture2D> fxaaSource(
        new d3d::Texture2D(width, height, 1, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT));
    std::unique_ptr<d3d::DepthBuffer> depthBuffer(new d3d::DepthBuffer(width, height, 0, D3DFMT_D24S8, false));
    std::unique_ptr<d3d::SwapChain> swapChain(
        new d3d::SwapChain(m_context->getWindow(), width, height, 0, D3DFMT_UNKNOWN));
    // Ambient occlusion first: it remakes its targets at the geometry buffer's size when
    // they differ, so a failure after it leaves no pipeline of two sizes; the deferred
    // targets, which the frame's depth buffer must match, are replaced last.
    m_ssao->resize(width, height);
    m_deferred->resize(width, height);

    // Every replacement exists by now, so the old buffers can go. Each release() on a holder
    // passes ownership to the member, which keeps the buffer from being freed at the end of this
    // method.
    delete m_fxaaSource;
    m_fxaaSource = fxaaSource.release();
    delete m_depthBuffer;
    m_depthBuffer = depthBuffer.release();
    m_config.width = width;
    m_config.height = height;
    m_context->setSize(width, height);
    delete m_swapChain;
    m_swapChain = swapChain.release();
    // bindFrameTarget works through the context, which must therefore learn of the new chain
    // before a frame target is bound again.
    m_context->setFrameSwapChain(m_swapChain);

    // A target that was the old back buffer belongs to the deleted chain, so the new chain's
    // buffer takes its place. Any other target, such as a caller's texture, is bound again itself.
    if (boundOldBackBuffer) {
        device.setSwapChainRenderTarget(0, m_swapChain);
    } else if (target.surface) {
        device.setRenderTarget(0, target.surface);
    }
    if (boundOldDepth) {
        device.setDepthBuffer(m_depthBuffer);
    }
    // Binding a target resets the device's viewport; the renderer's stays as it was.
    const int* viewport = m_context->getViewport();
    // A viewport without area is left alone, so the device then keeps the one that came with the
    // target binding.
    if (viewport[2] > 0 && viewport[3] > 0) {
        m_context->setViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
}

bool RendererD3D9::isReadyToRender() {
    requireInit();
    return m_context->getDevice().testCooperativeLevel();
}

void RendererD3D9::beginRender() {
    requireInit();
    m_context->beginScene();
    m_context->bindFrameTarget();
    m_context->getDevice().setDepthBuffer(m_depthBuffer);
    const Viewport& viewport = getViewport();
    // Set after the target, because binding one resets the device's viewport, and before the
    // clear, because Direct3D 9 clears only inside the viewport. The position is left out: a
    // viewport of 640x480 at (100, 50) covers (0, 0) to (640, 480) here.
    m_context->setViewport(0, 0, viewport.width, viewport.height);
    // Clears colour only; the depth buffer bound above keeps its contents at this point.
    m_context->getDevice().clear(getClearColor(), d3d::Device::CLEAR_TARGET);
    RenderStats::reset();
    // Once a swap chain exists its size is the frame's size. Before that the configured size is
    // the one the device was made with.
    if (m_swapChain) {
        ImmediateMode::resetState(m_swapChain->getWidth(), m_swapChain->getHeight());
    } else {
        ImmediateMode::resetState(m_config.width, m_config.height);
    }
}

void RendererD3D9::renderScene(Scene* scene, Camera* camera, RenderableTexture* target) {
    requireInit();
    if (!scene || !camera) {
        throw core::Exception("renderScene needs a scene and a camera");
    }
    if (!m_deferred->hasTargets()) {
        // A minimised window shows nothing; what was queued for it is dropped, not kept.
        DebugDraw::clear();
        return;
    }
    // The scene and camera are lent to the context for the length of this call and taken back at
    // the end, so it keeps no pointer to objects the caller may delete between frames.
    m_context->scene = scene;
    m_context->camera = camera;
    // Gathering comes first, since the passes below draw what the visitor collected; the deferred
    // renderer was given this same visitor in init.
    m_visitor->gather(scene, camera);
    m_deferred->setDepthBuffer(m_depthBuffer);
    m_deferred->copySettings(*this);
    m_deferred->geometryPass();
    m_deferred->lightPass();
    m_deferred->materialPass();

    const Viewport& viewport = getViewport();
    d3d::Texture2D& geometry = *m_deferred->getGeometryBuffer();
    d3d::Texture2D& colour = *m_deferred->getColourBuffer();
    // Occlusion and fog both read the geometry buffer and change the colour buffer. They run
    // before the translucent pass, so translucent items are drawn over the shaded result and are
    // not darkened or fogged by these two passes.
    if (getAmbientOcclusion()) {
        m_ssao->render(geometry, colour, viewport.x, viewport.y, viewport.width, viewport.height, getSSAOQuality());
    } else if (getDrawAmbientOcclusionBuffer()) {
        // Its view shows no occlusion then, not what an earlier frame left.
        m_ssao->clearOcclusion();
    }
    if (getFog()) {
        m_fog->setFog(getFogColor(), getFogRange().x, getFogRange().y);
        m_fog->render(geometry, colour, viewport.x, viewport.y, viewport.width, viewport.height);
    }
    renderTranslucent();
    renderPostPasses(target);

    // One view at most is shown, and the first flag in this order wins: with the normal and light
    // views both on, the normals are drawn. It is drawn after the post passes, so neither tone
    // mapping nor FXAA alters it.
    d3d::Texture2D* view = nullptr;
    if (getDrawNormalBuffer()) {
        view = m_deferred->getGeometryBuffer();
    } else if (getDrawGlossinessBuffer()) {
        view = m_deferred->getGlossinessBuffer();
    } else if (getDrawLightBuffer()) {
        view = m_deferred->getLightBuffer();
    } else if (getDrawAmbientOcclusionBuffer()) {
        view = m_ssao->getSsaoBuffer();
    }
    if (view) {
        m_context->drawDebugTexture(view);
    }
    // Drawn last, on top of scene and debug view, while the context still holds the camera.
    DebugDraw::render(camera->getViewProjectionMatrix(), RendererResourcesD3D9::defaultFont);

    m_context->getDevice().setTexture(0, nullptr);
    m_context->scene = nullptr;
    m_context->camera = nullptr;
    m_context->setVertexDeclaration(nullptr);
    m_context->setVertexShader(nullptr);
    m_context->setPixelShader(nullptr);
}

void RendererD3D9::renderTranslucent() {
    const core::Array<TranslucentItem>& items = m_deferred->beginTranslucent();
    const bool diffuseMapping = getDiffuseMapping();
    // The order of the list is the drawing order, and blending depends on it, so meshes and
    // particles are mixed here and must not be split into two loops by kind.
    for (const TranslucentItem& item : items) {
        // The kind decides the static_cast. Whatever is not a mesh is taken for a particle entity,
        // so a third kind in this list would need its own branch.
        if (item.entity->getKind() == RENDER_ENTITY_MESH) {
            m_deferred->drawItem(*static_cast<MeshEntity*>(item.entity), DeferredRendererD3D9::PASS_TRANSLUCENT);
        } else {
            m_particles->render(*static_cast<ParticleEntity*>(item.entity), diffuseMapping);
        }
    }
}

void RendererD3D9::renderPostPasses(RenderableTexture* target) {
    d3d::Device& device = m_context->getDevice();
    // Whatever the translucent pass left on a sampler may be the texture drawn into next.
    unbindSamplers(device);
    // The passes below write a single target; a second one left bound from earlier would still
    // take part in their draws.
    device.setRenderTarget(1, nullptr);
    // A caller's target takes the frame even once a swap chain exists: frames drawn
    // into textures would otherwise go to the window after the first resize.
    RenderableTextureD3D9* own = dynamic_cast<RenderableTextureD3D9*>(target);
    d3d::Texture2D* finalTarget = own ? own->getTexture2D() : nullptr;
    const Viewport& viewport = getViewport();
    d3d::Texture2D& colour = *m_deferred->getColourBuffer();
    // FXAA reads the tone-mapped image, so with it on the image takes a detour: colour buffer to
    // FXAA source, then FXAA source to final target. With it off, tone mapping writes the final
    // target directly.
    if (getFXAA()) {
        m_toneMapping->render(colour, m_fxaaSource, viewport.x, viewport.y, viewport.width, viewport.height);
        m_fxaa->render(*m_fxaaSource, finalTarget, viewport.x, viewport.y, viewport.width, viewport.height);
    } else {
        m_toneMapping->render(colour, finalTarget, viewport.x, viewport.y, viewport.width, viewport.height);
    }
    // The debug view and shapes draw into the final target too (bound again here, as a
    // viewport without area binds nothing).
    if (finalTarget) {
        device.setTextureRenderTarget(0, finalTarget, 0);
    } else {
        m_context->bindFrameTarget();
    }
    device.setDepthBuffer(m_depthBuffer);
    m_deferred->applyViewport();
}

// Draws the light's distances into one cube, blurs them into a second, and copies that face by
// face through system memory into a managed cube, which Direct3D 9 keeps across a device reset.
// The two render target cubes are freed on return.
RenderableTexture* RendererD3D9::renderStaticShadowMap(LightEntity* light, int size, float blurAngle, int) {
    requireInit();
    if (!light) {
        throw core::Exception("No light for the static shadow map");
    }
    // A power of two shares no bit with the number below it: 64 & 63 is 0 and passes, while 96 &
    // 95 is 64 and is refused. The first test keeps out 0, which would pass the second.
    if (size < 1 || (size & (size - 1)) != 0) {
        throw core::Exception("Invalid static shadow map size %d", size);
    }
    // Faces of a few texels are drawn and blurred at the smallest cube size of the frame
    // shadows, then averaged down: one direction's distance would stand for a whole face.
    const int edge = size < DeferredRendererD3D9::SMALLEST_CUBE ? DeferredRendererD3D9::SMALLEST_CUBE : size;
    const D3DFORMAT format = m_deferred->getShadowFormat();
    int texelBytes = 0;
    // Both layouts use 16 bits a channel: two channels make 4 bytes and four make 8. An unlisted
    // format is refused, since the copy below could not tell how long a row is.
    if (format == D3DFMT_G16R16 || format == D3DFMT_G16R16F) {
        texelBytes = 4;
    } else if (format == D3DFMT_A16B16G16R16 || format == D3DFMT_A16B16G16R16F) {
        texelBytes = 8;
    } else {
        throw core::Exception("Unknown shadow buffer format");
    }
    std::unique_ptr<d3d::TextureCube> rendered(
        new d3d::TextureCube(edge, 1, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT));
    // The shared shadow depth buffer covers cubes up to its own size; a larger map has
    // a depth buffer of its own size.
    std::unique_ptr<d3d::DepthBuffer> depth;
    if (size > 1024) {
        depth.reset(new d3d::DepthBuffer(size, size, 0, D3DFMT_D24X8, true));
    }
    CubeShadowRendererD3D9& cubes = m_deferred->getCubeShadows();
    cubes.renderCubeShadowMap(*light, *rendered, true, depth.get());
    std::unique_ptr<d3d::TextureCube> blurred(
        new d3d::TextureCube(edge, 1, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT));
    // Converts degrees to the radians that the blur takes: 90 degrees become about 1.5708.
    cubes.blurCubeMap(*rendered, *blurred, blurAngle * 3.1415927f / 180.0f);
    d3d::Device& device = m_context->getDevice();
    // Drawing goes on into the frame's own targets, in the renderer's viewport.
    m_context->bindFrameTarget();
    device.setDepthBuffer(m_depthBuffer);
    m_deferred->applyViewport();

    // One system-memory surface serves all six faces in turn. GetRenderTargetData needs it to
    // match the cube in size and format, hence edge and not size.
    std::unique_ptr<d3d::Texture2D> readBack(new d3d::Texture2D(edge, edge, 1, format, 0, D3DPOOL_SYSTEMMEM));
    SurfaceRef readSurface;
    readSurface.surface = readBack->getSurfaceLevel(0);
    std::unique_ptr<d3d::TextureCube> result(new d3d::TextureCube(size, 1, format, 0, D3DPOOL_MANAGED));
    for (int face = 0; face < CUBE_FACE_COUNT; ++face) {
        SurfaceRef faceSurface;
        faceSurface.surface = blurred->getCubeMapSurface(face, 0);
        const HRESULT hr = device.getD3DDevice()->GetRenderTargetData(faceSurface.surface, readSurface.surface);
        // A lost device is an expected event and not an error: the caller gets null, and the
        // holders free everything made so far.
        if (hr == D3DERR_DEVICELOST) {
            return nullptr;
        }
        if (FAILED(hr)) {
            throw d3d::Exception_D3DError("GetRenderTargetData() failed", hr);
        }
        const D3DLOCKED_RECT from = readBack->lockRect(0);
        const D3DLOCKED_RECT to = result->lockRect(face, 0);
        if (edge == size) {
            // Copied row by row because the two pitches may differ and may exceed the texels'
            // bytes. A row of 256 texels at 8 bytes is 2048 bytes, whatever the pitch.
            for (int row = 0; row < size; ++row) {
                memcpy(static_cast<uint8_t*>(to.pBits) + static_cast<ptrdiff_t>(row) * to.Pitch,
                       static_cast<const uint8_t*>(from.pBits) + static_cast<ptrdiff_t>(row) * from.Pitch,
                       static_cast<size_t>(size) * static_cast<size_t>(texelBytes));
            }
        } else {
            // Takes the channel count, texelBytes / 2, so 2 or 4, and whether the channels are
            // half floats, as these cannot be averaged as integers.
            averageShadowFace(static_cast<const uint8_t*>(from.pBits), from.Pitch, edge,
                              static_cast<uint8_t*>(to.pBits), to.Pitch, size, texelBytes / 2,
                              format == D3DFMT_G16R16F || format == D3DFMT_A16B16G16R16F);
        }
        result->unlockRect(face, 0);
        // Must be unlocked before the next round, when the device writes the following face into
        // the same surface.
        readBack->unlockRect(0);
    }
    // The new texture object takes over the cube and deletes it in its destructor; the caller owns
    // the returned object.
    return new RenderableTextureD3D9(result.release());
}

void RendererD3D9::endRender() {
    requireInit();
    // Comes before endScene, as drawing is only valid inside the scene.
    if (getDrawStats()) {
        drawStats();
    }
    m_context->endScene();
    RenderableTexture::releaseTemporaries();
    d3d::Device& device = m_context->getDevice();
    const HWND window = m_context->getWindow();
    // With a swap chain the frame was drawn into its back buffer, so that chain is presented and
    // the rectangles below are not needed.
    if (m_swapChain) {
        device.presentSwapChain(m_swapChain, nullptr, nullptr, window);
        return;
    }
    const Viewport& viewport = getViewport();
    const PresentRects rects =
        presentRectsOf(m_config.windowed, viewport.width, viewport.height, m_config.width, m_config.height);
    const RECT source = {0, 0, rects.sourceWidth, rects.sourceHeight};
    const RECT destination = {0, 0, rects.destinationWidth, rects.destinationHeight};
    // A null rectangle stands for the whole surface or window, so each is passed only when
    // presentRectsOf says that it counts.
    device.present(rects.useSource ? &source : nullptr, rects.useDestination ? &destination : nullptr, window);
}

void RendererD3D9::saveScreenShot(const char* fileName) {
    requireInit();
    m_context->saveScreenShot(fileName);
}

// This and the next three factories need no init and return empty objects that the caller owns.
RenderableMesh* RendererD3D9::createRenderableMesh() { return new RenderableMeshD3D9; }

RenderableTexture* RendererD3D9::createRenderableTexture() { return new RenderableTextureD3D9; }

RenderableShader* RendererD3D9::createRenderableShader() { return new RenderableShaderD3D9; }

RenderWindow* RendererD3D9::createRenderWindow(core::Window*) { return new RenderWindowD3D9; }

RenderableTexture* RendererD3D9::createRenderTarget(int width, int height) {
    requireInit();
    // Sizes of 0 or less are refused here, so checkTextureSize and the device see only positive
    // ones.
    if (width <= 0 || height <= 0) {
        throw core::Exception("Invalid render target size %dx%d", width, height);
    }
    checkTextureSize(MAKE_RENDER_BUFFER, width, height);
    return new RenderableTextureD3D9(
        new d3d::Texture2D(width, height, 1, D3DFMT_A16B16G16R16F, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT));
}

void RendererD3D9::enumerateResolutions(core::Array<Resolution>& resolutions) {
    m_direct3D->enumerateDisplayModes(resolutions);
}

uint32_t RendererD3D9::getAvailableTextureMemory() {
    requireInit();
    return static_cast<uint32_t>(m_context->getDevice().getD3DDevice()->GetAvailableTextureMem());
}

} // namespace engine
