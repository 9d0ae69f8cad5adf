#pragma once

#include "core/src/Array.h"
#include "core/src/Ref.h"

namespace engine {

class Mesh;

// The triangles of a mesh as a distribution by area, so that emission points spread
// evenly over its surface: entry t is the share of the total area held by triangles 0
// to t. Built once; shared through counted handles.
class MeshCDF {
public:
    // Binds the mesh (or none) and builds the distribution over its index list, three
    // indices a triangle, positions from vertex slot 0; a triangle with an index outside
    // the vertices has no area. A mesh without area gives an empty distribution.
    explicit MeshCDF(Mesh* mesh);
    MeshCDF(const MeshCDF&) = delete;
    MeshCDF& operator=(const MeshCDF&) = delete;

    // Returns the mesh, or null.
    Mesh* getMesh() const { return m_mesh.get(); }
    // Returns the cumulative shares, one per triangle (empty when the mesh has no area).
    const core::Array<float>& getDistribution() const { return m_distribution; }
    // Returns whether the distribution can pick a triangle.
    bool isUsable() const { return !m_distribution.isEmpty(); }
    // Returns the first triangle whose cumulative share is above r, or 0 when none is.
    int findTriangle(float r) const;

private:
    core::Ref<Mesh> m_mesh;
    core::Array<float> m_distribution;
};

} // namespace engine
