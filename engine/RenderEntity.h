#pragma once

#include "Color.h"
#include "Component.h"

#include "core/src/Aabb.h"
#include "core/src/Mat4x3.h"
#include "core/src/Vec3.h"

namespace engine {

class SpatialNode;

// The kinds of render entity.
enum RenderEntityKind {
    RENDER_ENTITY_MESH = 0,
    RENDER_ENTITY_LIGHT = 1,
    RENDER_ENTITY_PARTICLES = 2,
};

// Receives the wireframe shapes that entities queue for debug drawing; the debug-drawing
// facility implements it, and the entities need nothing else from it.
class DebugDrawSink {
public:
    // Queues a line between two world points.
    virtual void drawLine(const core::Vec3& from, const core::Vec3& to, Color colour) = 0;
    // Queues the twelve edges of a world-space box.
    virtual void drawBounds(const core::Aabb& box, Color colour) = 0;
    // Queues a wire sphere of the given number of rings.
    virtual void drawSphere(const core::Vec3& centre, float radius, Color colour, int segments) = 0;
    // Queues the outline of a pyramid that opens along the transform's row 2, cut at two distances.
    virtual void drawFrustum(const core::Mat4x3& transform, float angle, float aspect, float nearDistance,
                             float farDistance, Color colour) = 0;

protected:
    ~DebugDrawSink() = default;
};

// A component that the renderers draw: a mesh, a light or a particle entity. While it
// is on a node of a scene it has an entry in the scene's spatial structure.
class RenderEntity : public Component {
public:
    // Enters the entity into the spatial structure of the owner's scene, if it has one.
    void attach(Node* owner) override;
    // Takes the entity out of the spatial structure.
    void detach() override;

    // Returns the world-space bounds; only meaningful while the entity is bounded.
    virtual core::Aabb getWorldBounds() const = 0;
    // Queues the entity's debug outline (nothing by default).
    virtual void debugDraw(DebugDrawSink& sink) const {}
    // Returns whether the entity has what it draws, without which the render visitor
    // leaves it out: a mesh entity its mesh, a particle entity its particle system
    // (true by default).
    virtual bool isDrawable() const { return true; }

    // Returns the RenderEntityKind.
    int getKind() const { return m_kind; }
    // Returns whether the entity has no finite bounds and so passes every spatial query.
    bool isUnbounded() const { return m_unbounded; }
    // Returns the entity's entry in a spatial structure, or null.
    SpatialNode* getSpatialNode() const { return m_spatialNode; }

    // Returns or sets whether the render visitor draws the world bounds as a debug box.
    bool getDrawBounds() const { return m_drawBounds; }
    void setDrawBounds(bool drawBounds) { m_drawBounds = drawBounds; }
    // Returns or sets whether the render and shadow visitors skip the entity.
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    // Returns or sets the offset added to the view depth when translucent entities are sorted.
    float getSortOffset() const { return m_sortOffset; }
    void setSortOffset(float offset) { m_sortOffset = offset; }

    // Returns the script name of a kind ("MeshEntity", "LightEntity", "ParticleEntity"), or "???".
    static const char* kindName(int kind);

protected:
    // Makes an unattached, bounded, visible entity of a RenderEntityKind.
    explicit RenderEntity(int kind);

    // Sets whether the entity is unbounded; callers mark the entry dirty as needed.
    void setUnbounded(bool unbounded) { m_unbounded = unbounded; }
    // Queues the spatial entry for re-insertion after the entity's extent changed.
    void markSpatialDirty();
    // Returns the owner's world matrix, or the identity while there is no owner.
    const core::Mat4x3& ownerWorldMatrix() const;
    // Takes another entity's drawing settings (bounds drawing, hiding, sort offset), for copies.
    void copyDrawSettings(const RenderEntity& other);

private:
    bool m_unbounded;
    SpatialNode* m_spatialNode;
    int m_kind;
    bool m_drawBounds;
    bool m_hidden;
    float m_sortOffset;
};

} // namespace engine
