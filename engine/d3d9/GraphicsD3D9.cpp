/*
 * Runs full-screen material passes on the render context's device. A pass binds a target, then a
 * material with its shaders and constants, and then draws the quad; blit chains these steps for a
 * texture copy. The states that a pass sets stay on the device afterwards, as nothing here
 * restores them.
 */
#include "GraphicsD3D9.h"

#include "RenderContextD3D9.h"
#include "RenderableShaderD3D9.h"
#include "RenderableTextureD3D9.h"

#include "d3d/Texture.h"

#include "engine/Material.h"

#include "core/src/Exception.h"

namespace engine {

GraphicsD3D9::GraphicsD3D9(RenderContextD3D9& context, Material* copyMaterial)
    : m_context(context), m_copyMaterial(copyMaterial) {}

void GraphicsD3D9::setRenderTarget(RenderableTexture* target) {
    if (!target) {
        m_context.bindFrameTarget();
        return;
    }
    // A texture of another back end has no Direct3D image to draw into.
    const RenderableTextureD3D9* own = dynamic_cast<RenderableTextureD3D9*>(target);
    d3d::Texture2D* texture = own ? own->getTexture2D() : nullptr;
    if (!texture) {
        throw core::Exception("Cannot draw into a texture that has no 2-D image");
    }
    m_context.getDevice().setTextureRenderTarget(0, texture, 0);
}

void GraphicsD3D9::setMaterial(Material* material) {
    // A null material, a missing shader, a shader of another back end and a missing post-process
    // pair all end in the exception below, before a device state has changed.
    RenderableShaderD3D9* shader = material ? dynamic_cast<RenderableShaderD3D9*>(material->getShader()) : nullptr;
    d3d::VertexShader* vertex = shader ? shader->getVertexShader(RenderableShaderD3D9::VS_POST) : nullptr;
    d3d::PixelShader* pixel = shader ? shader->getPixelShader(RenderableShaderD3D9::PS_POST) : nullptr;
    if (!vertex || !pixel) {
        throw core::Exception("Material %s has no shader to draw with", material ? material->getName().c_str() : "(none)");
    }
    d3d::Device& device = m_context.getDevice();
    device.setRenderState(D3DRS_ZENABLE, FALSE);
    device.setRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device.setRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device.setRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device.setRenderState(D3DRS_COLORWRITEENABLE, 15);
    device.setRenderState(D3DRS_STENCILENABLE, FALSE);
    // The parameters are set by name once the shaders are bound, and committed last, just before
    // the draw.
    m_context.setVertexShader(vertex);
    m_context.setPixelShader(pixel);
    m_context.setMaterialParameters(*material);
    m_context.commitConstants();
}

void GraphicsD3D9::clear(const Color& colour) {
    // The stencil buffer keeps its contents.
    m_context.getDevice().clear(colour, d3d::Device::CLEAR_TARGET | d3d::Device::CLEAR_DEPTH);
}

void GraphicsD3D9::drawRect() { m_context.drawFullScreenQuad(); }

void GraphicsD3D9::blit(RenderableTexture* source, RenderableTexture* destination, Material* material) {
    Material* used = material ? material : m_copyMaterial;
    if (!used) {
        throw core::Exception("No material to copy a texture with");
    }
    setRenderTarget(destination);
    // This must come before setMaterial, which hands the material's parameters to the context; a
    // later change would miss the draw.
    used->setTexture("g_sourceTex", source);
    setMaterial(used);
    drawRect();
}

} // namespace engine
