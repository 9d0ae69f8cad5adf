#pragma once

#include "core/src/Vec3.h"

namespace engine {

class CollisionMesh;

// The shape of a rigid body, a plain tagged record: only the part that its type names
// is read. The scripts make shapes and own them; a body takes what it needs when it is
// made, so a shape may go before the bodies made from it.
struct CollisionShape {
    // The shape types, by number.
    enum Type {
        SHAPE_PLANE = 0,
        SHAPE_BOX = 1,
        SHAPE_SPHERE = 2,
        SHAPE_MESH = 3,
    };

    int type;
    // SHAPE_PLANE: the points p with dot(normal, p) = distance.
    struct {
        core::Vec3 normal;
        float distance;
    } plane;
    // SHAPE_BOX: the box's size.
    struct {
        core::Vec3 size;
    } box;
    // SHAPE_SPHERE: the sphere's radius.
    struct {
        float radius;
    } sphere;
    // SHAPE_MESH: the collision mesh, not counted (the script's mesh handle keeps it).
    struct {
        CollisionMesh* collisionMesh;
    } mesh;

    // Makes a plane with every other part zero.
    CollisionShape() : type(SHAPE_PLANE), plane{core::Vec3(), 0.0f}, box{core::Vec3()}, sphere{0.0f}, mesh{nullptr} {}

    // Return a shape of one type.
    static CollisionShape makePlane(const core::Vec3& normal, float distance) {
        CollisionShape shape;
        shape.plane.normal = normal;
        shape.plane.distance = distance;
        return shape;
    }
    static CollisionShape makeBox(const core::Vec3& size) {
        CollisionShape shape;
        shape.type = SHAPE_BOX;
        shape.box.size = size;
        return shape;
    }
    static CollisionShape makeSphere(float radius) {
        CollisionShape shape;
        shape.type = SHAPE_SPHERE;
        shape.sphere.radius = radius;
        return shape;
    }
    static CollisionShape makeMesh(CollisionMesh* collisionMesh) {
        CollisionShape shape;
        shape.type = SHAPE_MESH;
        shape.mesh.collisionMesh = collisionMesh;
        return shape;
    }
};

} // namespace engine
