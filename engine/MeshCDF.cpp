/*
 * Turns a mesh's triangles into a table of running area shares, so a uniform number in 0..1 picks
 * triangles in proportion to area. The constructor fills the table once, so later mesh edits don't
 * reach it; findTriangle only searches it. Without usable positions or area the table stays empty
 * and lookups give 0.
 */
#include "MeshCDF.h"

#include "Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

MeshCDF::MeshCDF(Mesh* mesh) : m_mesh(mesh) {
    if (!mesh) {
        return;
    }
    const Mesh::VertexArray& positions = mesh->getVertexArrayInfo(VERTEX_POSITION);
    if (!positions.data || positions.type != VERTEX_FLOAT || positions.dimension < 3) {
        return;
    }
    const float* p = static_cast<const float*>(positions.data);
    const int step = positions.dimension;
    const uint32_t vertexCount = static_cast<uint32_t>(mesh->getNumVertices());
    const core::Array<uint32_t>& indices = mesh->getIndices();
    const int triangles = indices.size() / 3;
    m_distribution.resize(triangles, 0.0f);
    float sum = 0.0f;
    for (int t = 0; t < triangles; ++t) {
        const uint32_t* corner = indices.data() + 3 * t;
        float area = 0.0f;
        // A triangle with a corner out of range keeps its entry with area 0, so table positions
        // still match triangle numbers.
        if (corner[0] < vertexCount && corner[1] < vertexCount && corner[2] < vertexCount) {
            const float* a = p + static_cast<size_t>(corner[0]) * step;
            const float* b = p + static_cast<size_t>(corner[1]) * step;
            const float* c = p + static_cast<size_t>(corner[2]) * step;
            const core::Vec3 p0(a[0], a[1], a[2]);
            // This is twice the area; the factor cancels in the division by sum.
            area = core::cross(core::Vec3(b[0], b[1], b[2]) - p0, core::Vec3(c[0], c[1], c[2]) - p0).length();
        }
        m_distribution[t] = area;
        sum += area;
    }
    // Without area (or with a corner at infinity) no triangle can be picked by share.
    if (!(sum > 0.0f) || !std::isfinite(sum)) {
        m_distribution.clear();
        return;
    }
    float running = 0.0f;
    for (float& share : m_distribution) {
        running += share / sum;
        share = running;
    }
}

// Areas 1, 0, 3 give 0.25, 0.25, 1: r = 0.25 returns 2, passing over the empty triangle.
int MeshCDF::findTriangle(float r) const {
    // The shares never fall, so the first one above r is found by halving.
    const float* found = std::upper_bound(m_distribution.begin(), m_distribution.end(), r);
    return found == m_distribution.end() ? 0 : static_cast<int>(found - m_distribution.begin());
}

} // namespace engine
