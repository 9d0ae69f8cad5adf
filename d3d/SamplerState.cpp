#include "SamplerState.h"

#include "Device.h"
#include "Texture.h"

namespace d3d {

namespace {

struct FilterStates {
    D3DTEXTUREFILTERTYPE minMag;
    D3DTEXTUREFILTERTYPE mip;
};

const FilterStates FILTERS[] = {
    {D3DTEXF_POINT, D3DTEXF_NONE},  {D3DTEXF_LINEAR, D3DTEXF_NONE},  {D3DTEXF_POINT, D3DTEXF_POINT},
    {D3DTEXF_LINEAR, D3DTEXF_POINT}, {D3DTEXF_LINEAR, D3DTEXF_LINEAR},
};

// Returns the number of levels a texture has, 0 when it has no image now.
int levelCount(const BaseTexture* texture) {
    IDirect3DBaseTexture9* image = texture ? texture->getD3DTexture() : nullptr;
    return image ? static_cast<int>(image->GetLevelCount()) : 0;
}

} // namespace

void SamplerState::apply(int sampler) const {
    Device* device = Device::getInstance();
    device->setTexture(sampler, texture);
    device->setSamplerState(sampler, D3DSAMP_SRGBTEXTURE, sRGB ? TRUE : FALSE);
    // Anisotropic filtering adds nothing to a texture of one level, and Mesa's software
    // rasteriser (Direct3D 9's under Wine) can loop for ever in it where a surface is
    // seen nearly edge-on: such a texture is filtered linearly instead.
    const int used = filter == FILTER_ANISOTROPIC && levelCount(texture) == 1 ? FILTER_LINEAR : filter;
    if (used >= FILTER_POINT && used <= FILTER_LINEAR_MIP_LINEAR) {
        device->setSamplerState(sampler, D3DSAMP_MINFILTER, FILTERS[used].minMag);
        device->setSamplerState(sampler, D3DSAMP_MAGFILTER, FILTERS[used].minMag);
        device->setSamplerState(sampler, D3DSAMP_MIPFILTER, FILTERS[used].mip);
    } else if (used == FILTER_ANISOTROPIC) {
        device->setSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        device->setSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->setSamplerState(sampler, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        device->setSamplerState(sampler, D3DSAMP_MAXANISOTROPY, 8);
    }
    if (addressMode == ADDRESS_WRAP || addressMode == ADDRESS_CLAMP) {
        const DWORD mode = addressMode == ADDRESS_WRAP ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
        device->setSamplerState(sampler, D3DSAMP_ADDRESSU, mode);
        device->setSamplerState(sampler, D3DSAMP_ADDRESSV, mode);
        device->setSamplerState(sampler, D3DSAMP_ADDRESSW, mode);
    }
}

} // namespace d3d
