// The vertex packing both renderers run on every mesh they load: untrusted mesh records
// packed as the renderers pack them. Whatever weights a record holds, each vertex's four
// weight bytes add up to 255 and its bone bytes lie within the palette.

#include "support/Fuzz.h"
#include "support/ModelSeeds.h"

#include "engine/gl/MeshDataGL.h"

#include <limits>
#include <vector>

namespace {

// Returns a box whose vertices lean on bones with the given weights (influences per
// vertex, cycled over the vertices), bone k of a vertex being (vertex + k) mod 64.
core::Ref<engine::Mesh> skinnedBox(int influences, const std::vector<float>& weights) {
    core::Ref<engine::Mesh> mesh(engine::Mesh::createBox(1, 2, 3));
    const int n = mesh->getNumVertices();
    std::vector<int32_t> bones;
    std::vector<float> perVertex;
    for (int v = 0; v < n; ++v) {
        for (int k = 0; k < influences; ++k) {
            bones.push_back((v + k) % engine::MAX_SKINNING_BONES);
            perVertex.push_back(weights[(v * influences + k) % weights.size()]);
        }
    }
    mesh->setVertexArray(engine::VERTEX_BONE_INDICES, engine::VERTEX_INT32, influences, bones.data());
    mesh->setVertexArray(engine::VERTEX_BONE_WEIGHTS, engine::VERTEX_FLOAT, influences, perVertex.data());
    return mesh;
}

} // namespace

void fuzzSeeds(fuzzing::Seeds& seeds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<core::Ref<engine::Mesh>> meshes = fuzzing::sampleMeshes();
    meshes.push_back(skinnedBox(1, {1.0f}));
    meshes.push_back(skinnedBox(2, {0.75f, 0.25f, 0.5f, 0.5f}));
    meshes.push_back(skinnedBox(3, {0.9f, 0.9f, 0.9f, 0.0f, 0.0f}));
    meshes.push_back(skinnedBox(4, {1.0f, nan, -inf, 0.3f, inf, -0.5f, 2.0f, 0.0f, 0.0f}));
    meshes.push_back(skinnedBox(5, {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.0f}));
    fuzzing::addMeshSeeds(seeds, meshes);
}

void fuzzOne(const uint8_t* data, size_t size) {
    const std::unique_ptr<core::ByteArrayInputStream> in = fuzzing::streamOf(data, size);
    if (!in) {
        return;
    }
    const core::Ref<engine::Mesh> mesh(engine::Mesh::read(*in));
    core::Array<uint32_t> indices;
    core::Array<engine::DrawRangeGL> ranges;
    engine::buildIndicesGL(*mesh, indices, ranges);
    const engine::VertexLayoutGL layout = engine::computeVertexLayoutGL(*mesh);
    // A mesh that reads has its positions, so the vertices fit in a few times its record.
    std::vector<uint8_t> vertices(static_cast<size_t>(layout.stride) * layout.vertexCount);
    engine::writeVerticesGL(*mesh, layout, vertices.data());
    if (!layout.skinned) {
        return;
    }
    const int influences = layout.influences < 4 ? layout.influences : 4;
    for (int v = 0; v < layout.vertexCount; ++v) {
        const uint8_t* vertex = vertices.data() + static_cast<size_t>(v) * layout.stride;
        const uint8_t* bones = vertex + layout.boneIndicesOffset;
        const uint8_t* weights = vertex + layout.boneWeightsOffset;
        fuzzing::check(weights[0] + weights[1] + weights[2] + weights[3] == 255, "the weight bytes add up to 255");
        for (int k = 0; k < 4; ++k) {
            fuzzing::check(bones[k] < engine::MAX_SKINNING_BONES, "a bone byte lies within the palette");
            fuzzing::check(k < influences || bones[k] == 0, "a bone byte past the influences is 0");
            fuzzing::check(k < influences || k == 0 || weights[k] == 0, "a weight byte past the influences is 0");
        }
    }
}
