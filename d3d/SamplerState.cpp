#include "SamplerState.h"

#include "Device.h"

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

} // namespace

void SamplerState::apply(int sampler) const {
    Device* device = Device::getInstance();
    device->setTexture(sampler, texture);
    device->setSamplerState(sampler, D3DSAMP_SRGBTEXTURE, sRGB ? TRUE : FALSE);
    if (filter >= FILTER_POINT && filter <= FILTER_LINEAR_MIP_LINEAR) {
        device->setSamplerState(sampler, D3DSAMP_MINFILTER, FILTERS[filter].minMag);
        device->setSamplerState(sampler, D3DSAMP_MAGFILTER, FILTERS[filter].minMag);
        device->setSamplerState(sampler, D3DSAMP_MIPFILTER, FILTERS[filter].mip);
    } else if (filter == FILTER_ANISOTROPIC) {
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
