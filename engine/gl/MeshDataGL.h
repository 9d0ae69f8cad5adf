#pragma once

#include "core/src/Array.h"

#include <cstdint>

namespace engine {

class Mesh;

// The most bones a skinned draw can take: the size of the shaders' bone palette.
constexpr int MAX_SKINNING_BONES = 64;

// The interleaved vertex layout of a renderable mesh: position always, the other parts
// when the mesh has them. Offsets are bytes into a vertex, -1 for an absent part.
struct VertexLayoutGL {
    int vertexCount = 0;
    int stride = 12;
    int normalOffset = -1;
    int tangentOffset = -1;
    int bitangentOffset = -1;
    int texcoordOffset = -1;
    int boneIndicesOffset = -1;
    int boneWeightsOffset = -1;
    int influences = 0;  // bone influences per vertex in the mesh (the first four are kept)
    bool skinned = false;
};

// One draw range of the index data: primitives of a GL-drawable type (points, lines or
// triangles; the mesh's quads become two triangles each).
struct DrawRangeGL {
    int segment;        // the mesh segment it draws
    int primitiveType;  // PRIMITIVE_POINTS, PRIMITIVE_LINES or PRIMITIVE_TRIANGLES
    int firstIndex;
    int count;  // primitives
};

// Returns the layout of a mesh's vertices: 3-float position, normal, tangent and
// bitangent, 2-float texture coordinate, then four bone index bytes and four weight
// bytes when the mesh has both bone slots with at least one influence.
VertexLayoutGL computeVertexLayoutGL(const Mesh& mesh);
// Writes every vertex in the layout into out (stride times vertex count bytes). Bone
// weights become bytes that add up to 255 (see packBoneWeights). Throws
// core::Exception for a bone index outside the palette, which the shaders could not
// look up.
void writeVerticesGL(const Mesh& mesh, const VertexLayoutGL& layout, uint8_t* out);
// Fills indices with each segment's indices one segment after another (quads as two
// triangles: 0-1-2, 0-2-3) and ranges with one range per segment, in segment order.
// Throws core::Exception for a segment of an unknown primitive type.
void buildIndicesGL(const Mesh& mesh, core::Array<uint32_t>& indices, core::Array<DrawRangeGL>& ranges);
// Returns the weight bytes for up to four weights (n of them used), which always add up
// to 255: each weight times 255 truncated (held to 0..255; NaN, infinite and negative
// weights are 0), scaled down in proportion when they add up to more, and the
// shortfall added to the last non-zero byte after the first, else to the first (so
// weights that are all 0 give the first bone everything).
void packBoneWeights(const float* weights, int n, uint8_t out[4]);

// Fills the indices of quads 0 to quadCount - 1: quad q gives 4q, 4q+1, 4q+2, 4q, 4q+2, 4q+3.
void fillQuadIndices(uint16_t* indices, int quadCount);

} // namespace engine
