/*
 * Turns a mesh into the plain arrays a GL draw reads: interleaved vertex bytes, and 32-bit indices
 * with one draw range per segment. The vertex path has two steps. The layout is computed first, so
 * that a caller can size its buffer from stride and vertex count; the writer then fills that
 * buffer from the same mesh, relying on the layout for which parts exist. No state is kept between
 * calls.
 */
#include "MeshDataGL.h"

#include "engine/Mesh.h"
#include "engine/MeshSegment.h"

#include "core/src/Exception.h"

#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Returns element k of a vertex of a slot as a number, whatever the slot's element type.
double readElement(const Mesh::VertexArray& array, int vertex, int k) {
    const uint8_t* at =
        static_cast<const uint8_t*>(array.data) + static_cast<size_t>(vertex) * array.stride;
    switch (array.type) {
    case VERTEX_UINT8:
        return at[k];
    case VERTEX_INT16: {
        int16_t value;
        // The copy goes through memcpy because a slot's stride need not keep the value aligned for
        // a direct read.
        memcpy(&value, at + 2 * k, 2);
        return value;
    }
    case VERTEX_INT32: {
        int32_t value;
        memcpy(&value, at + 4 * k, 4);
        return value;
    }
    default: {
        float value;
        memcpy(&value, at + 4 * k, 4);
        return value;
    }
    }
}

// Returns a float slot of at least minDimension floats per vertex, or null.
const Mesh::VertexArray* floatSlot(const Mesh& mesh, int slot, int minDimension) {
    const Mesh::VertexArray& array = mesh.getVertexArrayInfo(slot);
    return array.data && array.type == VERTEX_FLOAT && array.dimension >= minDimension ? &array : nullptr;
}

// Copies n floats of a vertex of a float slot.
void copyFloats(const Mesh::VertexArray& array, int vertex, int n, uint8_t* out) {
    memcpy(out, static_cast<const uint8_t*>(array.data) + static_cast<size_t>(vertex) * array.stride, 4 * n);
}

} // namespace

VertexLayoutGL computeVertexLayoutGL(const Mesh& mesh) {
    VertexLayoutGL layout;
    layout.vertexCount = mesh.getNumVertices();
    // Position takes bytes 0 to 11 without a check; writeVerticesGL is what rejects a mesh lacking
    // it. A normal and a texture coordinate then get offsets 12 and 24, for a stride of 32; bones
    // would follow at 32 and 36, for a stride of 40.
    int offset = 12;
    const auto add = [&](int& field, int size) {
        field = offset;
        offset += size;
    };
    if (floatSlot(mesh, VERTEX_NORMAL, 3)) {
        add(layout.normalOffset, 12);
    }
    if (floatSlot(mesh, VERTEX_TANGENT, 3)) {
        add(layout.tangentOffset, 12);
    }
    if (floatSlot(mesh, VERTEX_BITANGENT, 3)) {
        add(layout.bitangentOffset, 12);
    }
    if (floatSlot(mesh, VERTEX_TEXCOORD, 2)) {
        add(layout.texcoordOffset, 8);
    }
    const Mesh::VertexArray& indices = mesh.getVertexArrayInfo(VERTEX_BONE_INDICES);
    const Mesh::VertexArray& weights = mesh.getVertexArrayInfo(VERTEX_BONE_WEIGHTS);
    if (indices.data && weights.data && indices.dimension > 0) {
        layout.skinned = true;
        layout.influences = indices.dimension;
        add(layout.boneIndicesOffset, 4);
        add(layout.boneWeightsOffset, 4);
    }
    layout.stride = offset;
    return layout;
}

void packBoneWeights(const float* weights, int n, uint8_t out[4]) {
    // The shaders blend the four bones by the bytes over 255, so the bytes must add up
    // to exactly 255 whatever a file held, and a NaN must never reach the conversion to
    // a byte.
    unsigned sum = 0;
    for (int k = 0; k < 4; ++k) {
        const float w = k < n ? weights[k] : 0.0f;
        // A float too large for a byte has no defined conversion, so 1 and above is settled first;
        // the rest truncates, 0.5 giving 127.
        out[k] = !std::isfinite(w) || !(w > 0.0f) ? 0 : w >= 1.0f ? 255 : static_cast<uint8_t>(w * 255.0f);
        sum += out[k];
    }
    if (sum > 255) {
        // total keeps the old sum while sum is built anew. Weights 1 and 1 give 255 and 255, total
        // 510, then 127 and 127; the missing 1 goes to the second byte below.
        const unsigned total = sum;
        sum = 0;
        for (int k = 0; k < 4; ++k) {
            out[k] = static_cast<uint8_t>(out[k] * 255u / total);
            sum += out[k];
        }
    }
    // Here sum <= 255, so the byte that takes the shortfall stays within 255.
    int last = 0;
    // Weights 0.5 and 0.25 give 127 and 63, so the second byte takes the shortfall of 65 and ends
    // at 128. Bytes of 0 are passed over so that an unused bone gains no influence.
    for (int k = 1; k < 4; ++k) {
        if (out[k] != 0) {
            last = k;
        }
    }
    out[last] = static_cast<uint8_t>(out[last] + (255u - sum));
}

void writeVerticesGL(const Mesh& mesh, const VertexLayoutGL& layout, uint8_t* out) {
    const Mesh::VertexArray* position = floatSlot(mesh, VERTEX_POSITION, 3);
    // An empty mesh may lack positions, as the loop below then never reads the null pointer.
    if (!position && layout.vertexCount > 0) {
        throw core::Exception("Mesh has no positions to draw");
    }
    // These repeat the tests of computeVertexLayoutGL, so a pointer is non-null wherever its
    // offset is 0 or more, provided the layout came from this mesh unchanged.
    const Mesh::VertexArray* normal = floatSlot(mesh, VERTEX_NORMAL, 3);
    const Mesh::VertexArray* tangent = floatSlot(mesh, VERTEX_TANGENT, 3);
    const Mesh::VertexArray* bitangent = floatSlot(mesh, VERTEX_BITANGENT, 3);
    const Mesh::VertexArray* texcoord = floatSlot(mesh, VERTEX_TEXCOORD, 2);
    const Mesh::VertexArray& boneIndices = mesh.getVertexArrayInfo(VERTEX_BONE_INDICES);
    const Mesh::VertexArray& boneWeights = mesh.getVertexArrayInfo(VERTEX_BONE_WEIGHTS);
    const int influences = layout.influences < 4 ? layout.influences : 4;
    // With 6 influences and 2 weights per vertex, four bone indices are read but only two weights;
    // the other two count as 0.
    const int weightCount = influences < boneWeights.dimension ? influences : boneWeights.dimension;
    for (int v = 0; v < layout.vertexCount; ++v) {
        uint8_t* vertex = out + static_cast<size_t>(v) * layout.stride;
        copyFloats(*position, v, 3, vertex);
        if (layout.normalOffset >= 0) {
            copyFloats(*normal, v, 3, vertex + layout.normalOffset);
        }
        if (layout.tangentOffset >= 0) {
            copyFloats(*tangent, v, 3, vertex + layout.tangentOffset);
        }
        if (layout.bitangentOffset >= 0) {
            copyFloats(*bitangent, v, 3, vertex + layout.bitangentOffset);
        }
        if (layout.texcoordOffset >= 0) {
            copyFloats(*texcoord, v, 2, vertex + layout.texcoordOffset);
        }
        if (!layout.skinned) {
            continue;
        }
        uint8_t* bones = vertex + layout.boneIndicesOffset;
        float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 4; ++k) {
            bones[k] = 0;
            if (k >= influences) {
                continue;
            }
            const double bone = readElement(boneIndices, v, k);
            // Written as a negated range test so that a NaN bone is rejected too. It covers the
            // kept influences even where their weight is 0, and a throw leaves the vertices before
            // it already written.
            if (!(bone >= 0.0 && bone < MAX_SKINNING_BONES)) {
                throw core::Exception("Mesh vertex %d uses bone %g; at most %d bones can be drawn skinned", v, bone,
                                      MAX_SKINNING_BONES);
            }
            bones[k] = static_cast<uint8_t>(bone);
            if (k < weightCount) {
                weights[k] = static_cast<float>(readElement(boneWeights, v, k));
            }
        }
        packBoneWeights(weights, weightCount, vertex + layout.boneWeightsOffset);
    }
}

void buildIndicesGL(const Mesh& mesh, core::Array<uint32_t>& indices, core::Array<DrawRangeGL>& ranges) {
    indices.clear();
    ranges.clear();
    const core::Array<uint32_t>& source = mesh.getIndices();
    for (int s = 0; s < mesh.getNumSegments(); ++s) {
        const MeshSegment& segment = mesh.getSegment(s);
        const int per = indicesPerPrimitive(segment.primitiveType);
        if (per == 0) {
            throw core::Exception("Mesh segment %d has the unknown primitive type %d", s, segment.primitiveType);
        }
        // firstIndex is a place in the output, so it is taken before this segment's indices are
        // appended.
        DrawRangeGL range = {s, segment.primitiveType, indices.size(), segment.count};
        // Mesh::findDrawFault (checked before any back end sees a mesh) keeps every
        // segment inside the index array; the bound is kept here all the same.
        const int first = segment.firstIndex;
        // Whole primitives left after first: 10 indices, first 4 and 3 per triangle leave 2, so a
        // segment count of 3 becomes 2.
        const int available = first >= 0 && first <= source.size() ? (source.size() - first) / per : 0;
        const int count = segment.count < available ? segment.count : available;
        range.count = count > 0 ? count : 0;
        for (int p = 0; p < range.count; ++p) {
            const uint32_t* at = source.data() + first + p * per;
            if (segment.primitiveType == PRIMITIVE_QUADS) {
                const uint32_t triangles[6] = {at[0], at[1], at[2], at[0], at[2], at[3]};
                for (uint32_t index : triangles) {
                    indices.append(index);
                }
            } else {
                for (int i = 0; i < per; ++i) {
                    indices.append(at[i]);
                }
            }
        }
        // Done after the loop, which counts in quads: 3 quads have given 18 indices and become 6
        // triangles.
        if (segment.primitiveType == PRIMITIVE_QUADS) {
            range.primitiveType = PRIMITIVE_TRIANGLES;
            range.count *= 2;
        }
        // A segment cut to nothing still gets its range, which keeps range s matched to segment s.
        ranges.append(range);
    }
}

void fillQuadIndices(uint16_t* indices, int quadCount) {
    for (int q = 0; q < quadCount; ++q) {
        // Quad 16383 ends at vertex 65535, the highest a 16-bit index can name, so quadCount may
        // be at most 16384; indices needs room for 6 times quadCount.
        const uint16_t v = static_cast<uint16_t>(4 * q);
        uint16_t* at = indices + 6 * q;
        at[0] = v;
        at[1] = static_cast<uint16_t>(v + 1);
        at[2] = static_cast<uint16_t>(v + 2);
        at[3] = v;
        at[4] = static_cast<uint16_t>(v + 2);
        at[5] = static_cast<uint16_t>(v + 3);
    }
}

} // namespace engine
