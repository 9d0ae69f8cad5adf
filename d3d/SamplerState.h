#pragma once

namespace d3d {

class BaseTexture;

// The binding of a texture to one sampler, with its filter and address mode.
struct SamplerState {
    // Filters: min and mag, then mip.
    enum {
        FILTER_POINT,              // point, no mipmaps
        FILTER_LINEAR,             // linear, no mipmaps
        FILTER_POINT_MIP_POINT,    // point, point mip selection
        FILTER_LINEAR_MIP_POINT,   // linear, point mip selection
        FILTER_LINEAR_MIP_LINEAR,  // linear, linear mip blending
        FILTER_ANISOTROPIC,        // anisotropic minification (8), linear mag and mip
    };
    enum { ADDRESS_WRAP, ADDRESS_CLAMP };

    BaseTexture* texture;
    int filter;
    int addressMode;
    bool sRGB;

    // Binds the texture (or none) to the sampler of the current device and sets sRGB,
    // the filter and the address modes; unknown filters or modes leave those states. A
    // texture of one level is filtered linearly where anisotropic filtering is asked for.
    void apply(int sampler) const;
};

} // namespace d3d
