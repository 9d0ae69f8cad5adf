/*
 * Checks planes, intersection tests, barycentric weights, box transforms and frustums against
 * values worked out by hand. Most tests run a table of cases through one function, with cases
 * placed exactly on a boundary, because touching counts as intersecting. The frustum tests go
 * further and compare two independent routes to the same answer, such as plane distances against
 * clip coordinates, or corners against the planes that bound them. Points are multiplied from the
 * left of a matrix, so transforms are applied in reading order.
 */
#include "MathAsserts.h"

#include "core/src/Aabb.h"
#include "core/src/Frustum.h"
#include "core/src/Intersection.h"
#include "core/src/Mat3.h"
#include "core/src/Mat4.h"
#include "core/src/Mat4x3.h"
#include "core/src/Plane.h"
#include "core/src/Ray.h"
#include "core/src/Sphere.h"

#include <gtest/gtest.h>

#include <cmath>

using core::Aabb;
using core::Frustum;
using core::Mat3;
using core::Mat4;
using core::Mat4x3;
using core::Plane;
using core::Ray;
using core::Sphere;
using core::Vec2;
using core::Vec3;
using core::Vec4;
using mathtest::near;

namespace {

const float PI = 3.14159265358979f;
// Each component of a unit vector at 45 degrees between two axes.
const float SQRT_HALF = 0.70710678f;
const Aabb UNIT_BOX(Vec3(0, 0, 0), Vec3(1, 1, 1));
// Outputs are preset to this, so a test can tell whether a function wrote them or left them alone.
const float UNSET = -12345.0f;

// A camera placement that is neither axis-aligned nor at the origin.
Mat4x3 tiltedPlacement() { return Mat4x3(Mat3(0.3f, 0.7f, -1.1f, core::EULER_XYZ), Vec3(5, -2, 3)); }

} // namespace

TEST(Plane, FromFourNumbers) {
    // The first three numbers are the normal and the fourth is d. The normal has length 5, so all
    // four are divided by 5: (0, 0.6, 0.8) and 2.
    const Plane scaled(Vec4(0, 3, 4, 10), false);
    EXPECT_TRUE(near(scaled.normal, Vec3(0, 0.6f, 0.8f)));
    EXPECT_FLOAT_EQ(scaled.d, 2.0f);
    // The distance is the dot product with the normal minus d: 0.8 * 5 - 2 = 2.
    EXPECT_FLOAT_EQ(scaled.distance(Vec3(7, 0, 5)), 2.0f);
    // With true the numbers are kept as given, so distance would be scaled by the normal's length.
    const Plane kept(Vec4(0, 3, 4, 10), true);
    EXPECT_TRUE(near(kept.normal, Vec3(0, 3, 4)));
    EXPECT_FLOAT_EQ(kept.d, 10.0f);
}

TEST(Plane, FromPointsFollowsTheWinding) {
    // The normal follows the cross product of the edges from the first point: (3, 0, 0) x (0, 1,
    // 0) points along +z. Swapping the last two points turns the normal round, and d changes sign
    // with it.
    const Plane up = Plane::fromPoints(Vec3(0, 0, 1), Vec3(3, 0, 1), Vec3(0, 1, 1));
    EXPECT_TRUE(near(up.normal, Vec3(0, 0, 1)));
    EXPECT_FLOAT_EQ(up.d, 1.0f);
    const Plane down = Plane::fromPoints(Vec3(0, 0, 1), Vec3(0, 1, 1), Vec3(3, 0, 1));
    EXPECT_TRUE(near(down.normal, Vec3(0, 0, -1)));
    EXPECT_FLOAT_EQ(down.d, -1.0f);
}

TEST(Intersection, BoxAgainstBoxCountsTouching) {
    struct Case { Aabb other; bool expected; };
    const Case cases[] = {
        {Aabb(Vec3(0.5f, 0.5f, 0.5f), Vec3(2, 2, 2)), true},
        {Aabb(Vec3(1, 0, 0), Vec3(2, 1, 1)), true},        // a shared face
        {Aabb(Vec3(1, 1, 0), Vec3(2, 2, 1)), true},        // a shared edge
        {Aabb(Vec3(1, 1, 1), Vec3(2, 2, 2)), true},        // a shared corner
        {Aabb(Vec3(-1, -1, -1), Vec3(2, 2, 2)), true},     // around it
        {Aabb(Vec3(1.001f, 0, 0), Vec3(2, 1, 1)), false},  // apart on x
        {Aabb(Vec3(0, -2, 0), Vec3(1, -0.001f, 1)), false},
        {Aabb(Vec3(0, 0, 1.5f), Vec3(1, 1, 2)), false},
    };
    // Each pair is tested both ways round, since the result must not depend on which box comes
    // first.
    for (const Case& c : cases) {
        EXPECT_EQ(core::intersectAabbAabb(UNIT_BOX, c.other), c.expected) << c.other.min << c.other.max;
        EXPECT_EQ(core::intersectAabbAabb(c.other, UNIT_BOX), c.expected) << c.other.min << c.other.max;
    }
}

TEST(Intersection, RectAgainstRectCountsTouching) {
    struct Case { Vec4 other; bool expected; };
    // A rectangle is packed as minimum x, minimum y, maximum x, maximum y.
    const Vec4 unit(0, 0, 1, 1);
    const Case cases[] = {
        {Vec4(0.2f, 0.2f, 0.8f, 0.8f), true}, {Vec4(1, 0, 2, 1), true}, {Vec4(1, 1, 2, 2), true},
        {Vec4(1.01f, 0, 2, 1), false},        {Vec4(0, -1, 1, -0.01f), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::intersectRectRect(unit, c.other), c.expected) << c.other;
        EXPECT_EQ(core::intersectRectRect(c.other, unit), c.expected) << c.other;
    }
}

TEST(Intersection, SquaredDistanceToBoxAndRect) {
    struct Case { Vec3 point; float expected; };
    // Each axis adds the square of how far the point lies outside its range, and nothing when it
    // is within. For (2, 2, -2) that is 1 + 1 + 4 = 6.
    const Case cases[] = {
        {Vec3(0.5f, 0.5f, 0.5f), 0}, {Vec3(1, 0.5f, 0), 0}, {Vec3(3, 0.5f, 0.5f), 4},
        {Vec3(-1, 2, 0.5f), 2},      {Vec3(2, 2, -2), 6},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(core::distanceSquaredPointAabb(c.point, UNIT_BOX), c.expected) << c.point;
        // The rectangle test is the same on x and y.
        const float flat = core::distanceSquaredPointRect(Vec2(c.point.x, c.point.y), Vec4(0, 0, 1, 1));
        // Taking the z part away from the box result leaves the flat one: for (2, 2, -2), dz is 2
        // and 6 - 4 = 2.
        const float dz = c.point.z < 0 ? -c.point.z : (c.point.z > 1 ? c.point.z - 1 : 0);
        EXPECT_FLOAT_EQ(flat, c.expected - dz * dz) << c.point;
    }
}

TEST(Intersection, SpheresAndCirclesCountTouching) {
    struct Case { Sphere sphere; bool expected; };
    // The centre (2, 2, 0.5) is sqrt(2) = 1.414 from the nearest edge, so radius 1.4 misses and
    // 1.5 reaches. A test that only grew the box by the radius would accept both.
    const Case boxCases[] = {
        {Sphere(Vec3(3, 0.5f, 0.5f), 2), true},  // touches the face
        {Sphere(Vec3(3, 0.5f, 0.5f), 1.99f), false},
        {Sphere(Vec3(2, 2, 0.5f), 1.5f), true},  // reaches past the edge
        {Sphere(Vec3(2, 2, 0.5f), 1.4f), false}, // misses the edge
        {Sphere(Vec3(0.5f, 0.5f, 0.5f), 0.01f), true},
    };
    for (const Case& c : boxCases) {
        EXPECT_EQ(core::intersectSphereAabb(c.sphere, UNIT_BOX), c.expected) << c.sphere.center << c.sphere.radius;
        // A circle keeps its radius in z. Both tests can share the expected value because each
        // centre has z = 0.5, within the box, so z adds nothing to the distance. A new case with
        // its centre outside the z range would break this.
        const Vec3 circle(c.sphere.center.x, c.sphere.center.y, c.sphere.radius);
        EXPECT_EQ(core::intersectCircleRect(circle, Vec4(0, 0, 1, 1)), c.expected) << circle;
    }
    const Sphere unit(Vec3(0, 0, 0), 1);
    // Spheres touch when the centres are exactly the sum of the radii apart, here 3 = 1 + 2.
    // Containment counts as well, as the third check shows.
    EXPECT_TRUE(core::intersectSphereSphere(unit, Sphere(Vec3(3, 0, 0), 2)));
    EXPECT_FALSE(core::intersectSphereSphere(unit, Sphere(Vec3(0, -3, 0), 1.99f)));
    EXPECT_TRUE(core::intersectSphereSphere(unit, Sphere(Vec3(0, 0, 0), 0.5f)));
    EXPECT_TRUE(core::intersectCircleCircle(Vec3(0, 0, 1), Vec3(0, 3, 2)));
    EXPECT_FALSE(core::intersectCircleCircle(Vec3(0, 0, 1), Vec3(-3, 0, 1.99f)));
}

TEST(Intersection, BoxAgainstPlanes) {
    const Plane above(Vec3(0, 1, 0), 1);  // front side y >= 1
    const Plane diagonal(Vec3(SQRT_HALF, SQRT_HALF, 0), 0);
    struct Case { Aabb box; Plane plane; bool expected; };
    // A box passes if any part of it is on the front side or on the plane, so the corner farthest
    // along the normal decides. For the unit box that corner has y = 1 and distance 0, which
    // passes.
    const Case cases[] = {
        {UNIT_BOX, above, true},  // touching from behind
        {Aabb(Vec3(0, -2, 0), Vec3(1, 0.5f, 1)), above, false},
        {Aabb(Vec3(0, 2, 0), Vec3(1, 3, 1)), above, true},
        {Aabb(Vec3(0, 0, 0), Vec3(1, 2, 1)), above, true},  // straddling
        {Aabb(Vec3(-2, -2, 0), Vec3(-1, -1, 1)), diagonal, false},
        {Aabb(Vec3(-1, -1, 0), Vec3(0, 0, 1)), diagonal, true},  // a corner on the plane
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::intersectAabbPlane(c.box, c.plane), c.expected) << c.box.min << c.box.max;
    }
    const Plane planes[2] = {diagonal, above};
    // Against the diagonal plane the farthest corner gives (1 + 0.5) * 0.7071 = 1.06; against the
    // other it gives 0.5 - 1 = -0.5. One plane with the box wholly behind it is enough to reject.
    const Aabb box(Vec3(0, -2, 0), Vec3(1, 0.5f, 1));  // in front of the first, behind the second
    EXPECT_FALSE(core::intersectAabbPlanes(box, planes, 2));
    EXPECT_TRUE(core::intersectAabbPlanes(box, planes, 1));
    // With a count of zero or less no plane is looked at and the box passes. The pointer is at the
    // plane that would reject it, so reading even one would fail the check.
    EXPECT_TRUE(core::intersectAabbPlanes(box, planes + 1, 0));
    EXPECT_TRUE(core::intersectAabbPlanes(box, planes + 1, -1));
}

TEST(Intersection, RayAgainstBox) {
    struct Case { Vec3 origin, direction; float limit; bool hit; float distance; };
    // Normalized, so that the distances below are true lengths.
    const Vec3 diagonal = core::normalize(Vec3(1, 1, 0));
    // The limit is the smallest distance accepted, not the largest. From x = -5 the box spans
    // distances 5 to 6: a limit of 5.5 lies between them and becomes the result, while 7 is past
    // the exit and gives a miss. In the grazing case entry and exit are both sqrt(2), and equality
    // still counts as a hit.
    const Case cases[] = {
        {Vec3(-5, 0.5f, 0.5f), Vec3(1, 0, 0), 0, true, 5},
        {Vec3(0.5f, 0.5f, 0.5f), Vec3(1, 0, 0), 0, true, 0},  // from inside
        {Vec3(5, 0.5f, 0.5f), Vec3(1, 0, 0), 0, false, 0},    // box behind
        {Vec3(5, 0.5f, 0.5f), Vec3(-1, 0, 0), 0, true, 4},
        {Vec3(0.5f, 3, 0.5f), Vec3(0, -1, 0), 0, true, 2},
        {Vec3(-5, 2, 0.5f), Vec3(1, 0, 0), 0, false, 0},  // parallel, outside the y slab
        {Vec3(-5, 1, 0.5f), Vec3(1, 0, 0), 0, true, 5},   // parallel, along the top face
        {Vec3(-5, 1, 0.5f), Vec3(1, 5e-7f, 0), 0, true, 5},  // parallel within 1e-6
        {Vec3(-1, -1, 0.5f), diagonal, 0, true, std::sqrt(2.0f)},  // enters at an edge
        {Vec3(0, -1, 0.5f), diagonal, 0, true, std::sqrt(2.0f)},   // only grazes an edge
        {Vec3(-1, 2.5f, 0.5f), diagonal, 0, false, 0},
        {Vec3(-5, 0.5f, 0.5f), Vec3(1, 0, 0), 5.5f, true, 5.5f},  // the limit lies inside
        {Vec3(-5, 0.5f, 0.5f), Vec3(1, 0, 0), 7, false, 0},       // the box ends before it
    };
    for (const Case& c : cases) {
        const Ray ray(c.origin, c.direction);
        float distance = UNSET;
        EXPECT_EQ(core::intersectRayAabbDistance(ray, UNIT_BOX, distance, c.limit), c.hit) << c.origin << c.direction;
        // On a miss the distance must be left untouched.
        EXPECT_NEAR(distance, c.hit ? c.distance : UNSET, 1e-5f) << c.origin << c.direction;
        // The short form takes no limit, so it is compared only where the table uses zero.
        if (c.limit == 0) {
            EXPECT_EQ(core::intersectRayAabb(ray, UNIT_BOX), c.hit) << c.origin << c.direction;
        }
    }
}

TEST(Intersection, RayAgainstTriangle) {
    const Vec3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Case { Vec3 origin, direction; float limit; bool hit; float distance, u, v; };
    // u and v are the weights of b and c. The values left after a miss record the order of the
    // checks: u at -0.1 stops before v is written, a bad v or a sum such as 0.6 + 0.6 = 1.2 stops
    // before the distance, and the limit is tested last, when all three are set. As with the box,
    // the limit is a lower bound, so 2 passes at 2 and 2.0001 does not.
    const Case cases[] = {
        {Vec3(0.25f, 0.5f, -2), Vec3(0, 0, 1), 0, true, 2, 0.25f, 0.5f},
        {Vec3(0.25f, 0.5f, 2), Vec3(0, 0, -1), 0, true, 2, 0.25f, 0.5f},  // from the back
        {Vec3(1, 0, -1), Vec3(0, 0, 1), 0, true, 1, 1, 0},                // a vertex
        {Vec3(0.5f, 0.5f, -1), Vec3(0, 0, 1), 0, true, 1, 0.5f, 0.5f},    // the long edge
        {Vec3(0.25f, 0.25f, -2), Vec3(0, 0, 1), 2, true, 2, 0.25f, 0.25f},
        {Vec3(0.25f, 0.25f, -2), Vec3(0, 0, 1), 2.0001f, false, 2, 0.25f, 0.25f},
        {Vec3(0.25f, 0.25f, 2), Vec3(0, 0, 1), 0, false, -2, 0.25f, 0.25f},  // behind the origin
        {Vec3(-0.1f, 0.5f, -2), Vec3(0, 0, 1), 0, false, UNSET, -0.1f, UNSET},
        {Vec3(0.5f, -0.1f, -2), Vec3(0, 0, 1), 0, false, UNSET, 0.5f, -0.1f},
        {Vec3(0.6f, 0.6f, -2), Vec3(0, 0, 1), 0, false, UNSET, 0.6f, 0.6f},
        {Vec3(-1, 0.25f, 0), Vec3(1, 0, 0), 0, false, UNSET, UNSET, UNSET},  // edge-on
        {Vec3(-1, 0.25f, 0), core::normalize(Vec3(1, 0, 0.000002f)), 0, false, UNSET, UNSET, UNSET},
    };
    // The loop variable is k because c is already a corner of the triangle.
    for (const Case& k : cases) {
        const Ray ray(k.origin, k.direction);
        float distance = UNSET, u = UNSET, v = UNSET;
        EXPECT_EQ(core::intersectRayTriangleUV(ray, a, b, c, distance, u, v, k.limit), k.hit) << k.origin;
        EXPECT_NEAR(distance, k.distance, 1e-5f) << k.origin;
        EXPECT_NEAR(u, k.u, 1e-5f) << k.origin;
        EXPECT_NEAR(v, k.v, 1e-5f) << k.origin;
        float plain = UNSET;
        EXPECT_EQ(core::intersectRayTriangle(ray, a, b, c, plain, k.limit), k.hit) << k.origin;
    }
}

TEST(Intersection, RayMeetsASmallTriangleSeenHeadOn) {
    // A 1 mm triangle gives a determinant of 1e-6; a fixed band of 1e-5 would miss it.
    const Vec3 a(0, 0, 0), b(0.001f, 0, 0), c(0, 0.001f, 0);
    float distance = UNSET, u = UNSET, v = UNSET;
    // The weights are relative to the edges: 0.00025 / 0.001 = 0.25 and 0.0005 / 0.001 = 0.5.
    // Triangle size therefore does not change them, nor may it decide whether the ray counts as
    // parallel.
    EXPECT_TRUE(core::intersectRayTriangleUV(Ray(Vec3(0.00025f, 0.0005f, -1), Vec3(0, 0, 1)), a, b, c, distance, u, v));
    EXPECT_NEAR(distance, 1.0f, 1e-5f);
    EXPECT_NEAR(u, 0.25f, 1e-4f);
    EXPECT_NEAR(v, 0.5f, 1e-4f);
    // Seen edge-on it is still missed.
    EXPECT_FALSE(core::intersectRayTriangle(Ray(Vec3(-1, 0.0002f, 0), Vec3(1, 0, 0)), a, b, c, distance));
}

TEST(Intersection, RayAgainstSphere) {
    const Sphere sphere(Vec3(0, 0, 10), 2);
    struct Case { Vec3 origin, direction; float limit; bool hit; float distance; };
    // The result is the nearer crossing, 10 - 2 = 8 in the first case. At a sideways offset of 2
    // the two crossings meet at distance 10, and beyond that there is none. From the centre the
    // nearer crossing is at -2, which is written but rejected by a limit of 0 and accepted by -5.
    // So a false return does not mean that the distance is unchanged.
    const Case cases[] = {
        {Vec3(0, 0, 0), Vec3(0, 0, 1), 0, true, 8},
        {Vec3(0, 0, 20), Vec3(0, 0, -1), 0, true, 8},
        {Vec3(0, 0, 0), Vec3(0, 0, -1), 0, false, UNSET},  // pointing away
        {Vec3(2, 0, 0), Vec3(0, 0, 1), 0, true, 10},       // grazing
        {Vec3(2.001f, 0, 0), Vec3(0, 0, 1), 0, false, UNSET},
        {Vec3(0, 0, 0), Vec3(0, 0, 1), 9, false, 8},
        {Vec3(0, 0, 10), Vec3(0, 0, 1), 0, false, -2},  // from inside: the crossing behind
        {Vec3(0, 0, 10), Vec3(0, 0, 1), -5, true, -2},
    };
    for (const Case& c : cases) {
        float distance = UNSET;
        EXPECT_EQ(core::intersectRaySphere(Ray(c.origin, c.direction), sphere, distance, c.limit), c.hit) << c.origin;
        EXPECT_NEAR(distance, c.distance, 1e-5f) << c.origin;
    }
}

TEST(Intersection, RayAgainstPlane) {
    const Plane plane(Vec3(0, 0, 1), 5);
    struct Case { Vec3 origin, direction; bool hit; float distance; };
    // The distance is (d - normal . origin) / (normal . direction). The third case gives (5 - 10)
    // / -0.7071 = 7.07. A plane behind the origin still returns true with a negative distance, so
    // a caller who wants only what lies ahead must check the sign.
    const Case cases[] = {
        {Vec3(0, 0, 0), Vec3(0, 0, 1), true, 5},
        {Vec3(0, 0, 0), Vec3(0, 0, -1), true, -5},  // the plane lies behind
        {Vec3(0, 0, 10), core::normalize(Vec3(0, 1, -1)), true, 5 * std::sqrt(2.0f)},
        {Vec3(0, 0, 0), Vec3(1, 0, 0), false, UNSET},  // parallel
    };
    for (const Case& c : cases) {
        float distance = UNSET;
        EXPECT_EQ(core::intersectRayPlane(Ray(c.origin, c.direction), plane, distance), c.hit) << c.direction;
        EXPECT_NEAR(distance, c.distance, 1e-5f) << c.direction;
    }
}

TEST(Intersection, BarycentricWeightsInTheLargestProjection) {
    struct Case { Vec3 a, b, c, p; float wa, wb, wc; };
    // The weights add up to 1, and a point outside the triangle gets a negative one: (3, 3) gives
    // 1.5 and 1.5 for b and c, leaving -2 for a. In the tied case, dropping x reads the weight of
    // c from y and gives 0; dropping y would read it from x and give 0.5, so the row fixes which
    // axis is chosen.
    const Case cases[] = {
        {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(0, 2, 0), Vec3(0.5f, 0.5f, 0), 0.5f, 0.25f, 0.25f},
        {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(0, 2, 0), Vec3(3, 3, 0), -2, 1.5f, 1.5f},
        {Vec3(3, 0, 0), Vec3(3, 2, 0), Vec3(3, 0, 2), Vec3(3, 1, 1), 0, 0.5f, 0.5f},
        // Off the plane the point is projected along the dominant axis (here y).
        {Vec3(0, 1, 0), Vec3(0, 1, 2), Vec3(2, 1, 0), Vec3(0.5f, 7, 0.5f), 0.5f, 0.25f, 0.25f},
        // The normal (1, 1, 0) ties x and y; x is dropped.
        {Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(1, -1, 0), Vec3(0.5f, 0, 0.25f), 0.75f, 0.25f, 0},
    };
    for (const Case& c : cases) {
        float wa = UNSET, wb = UNSET, wc = UNSET;
        core::computeBarycentric(c.a, c.b, c.c, c.p, wa, wb, wc);
        EXPECT_TRUE(near(Vec3(wa, wb, wc), Vec3(c.wa, c.wb, c.wc))) << c.p;
    }
}

TEST(Intersection, PointInTriangleIncludesTheEdges) {
    const Vec3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct Case { Vec3 p; bool expected; };
    // A point passes when no weight is negative. (1, 1) has weight 0 for a and lies on the long
    // edge, while (1.5, 1.5) has -0.5. The height of 9 makes no difference, because the point is
    // projected onto the triangle first.
    const Case cases[] = {
        {Vec3(0.5f, 0.5f, 0), true},  {Vec3(1, 1, 0), true},         {Vec3(2, 0, 0), true},
        {Vec3(0.5f, 0.5f, 9), true},  {Vec3(1.5f, 1.5f, 0), false},  {Vec3(-0.1f, 0.5f, 0), false},
        {Vec3(0.5f, -0.1f, 0), false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(core::isPointInTriangle(a, b, c, k.p), k.expected) << k.p;
    }
}

TEST(Intersection, TransformedBoxBoundsTheCorners) {
    struct Case { Aabb box; Mat4x3 m; Aabb expected; };
    const float r2 = std::sqrt(2.0f);
    // The turn by 45 degrees shows why two corners are not enough: (-1, -1) and (1, 1) both land
    // on x = 0, while the true box reaches sqrt(2) each way. The negative scale swaps the ends of
    // x, so 0 to 1 becomes -2 to 0 and the minimum must be chosen anew.
    const Case cases[] = {
        {Aabb(Vec3(0, 0, 0), Vec3(2, 1, 1)), Mat4x3(Mat3::rotationZ(PI / 2), Vec3(10, 0, 0)),
         Aabb(Vec3(9, 0, 0), Vec3(10, 2, 1))},
        {Aabb(Vec3(-1, -1, -1), Vec3(1, 1, 1)), Mat4x3(Mat3::rotationZ(PI / 4), Vec3()),
         Aabb(Vec3(-r2, -r2, -1), Vec3(r2, r2, 1))},
        {UNIT_BOX, Mat4x3(Mat3::scaling(-2, 1, 3), Vec3(0, 0, 1)), Aabb(Vec3(-2, 0, 1), Vec3(0, 1, 4))},
    };
    for (const Case& c : cases) {
        const Aabb result = core::transformAabb(c.box, c.m);
        EXPECT_TRUE(near(result.min, c.expected.min)) << c.m;
        EXPECT_TRUE(near(result.max, c.expected.max)) << c.m;
    }
}

TEST(Frustum, PlanesOfAPerspectiveCameraPointInward) {
    // The arguments are the full horizontal angle, the ratio of height to width, and the near and
    // far distances.
    const Frustum f = Frustum::fromViewProjection(Mat4::perspective(PI / 2, 1, 1, 101));
    struct Case { int index; Vec3 normal; float d; };
    // At a half-angle of 45 degrees the left side is x = -z, so its inward normal leans equally to
    // +x and +z. The side planes pass through the camera and have d = 0. The far plane keeps z <=
    // 101, written as -z >= -101, which makes d negative.
    const Case cases[] = {
        {core::FRUSTUM_LEFT, Vec3(SQRT_HALF, 0, SQRT_HALF), 0},
        {core::FRUSTUM_RIGHT, Vec3(-SQRT_HALF, 0, SQRT_HALF), 0},
        {core::FRUSTUM_BOTTOM, Vec3(0, SQRT_HALF, SQRT_HALF), 0},
        {core::FRUSTUM_TOP, Vec3(0, -SQRT_HALF, SQRT_HALF), 0},
        {core::FRUSTUM_NEAR, Vec3(0, 0, 1), 1},
        {core::FRUSTUM_FAR, Vec3(0, 0, -1), -101},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(near(f.planes[c.index].normal, c.normal)) << "plane " << c.index;
        EXPECT_NEAR(f.planes[c.index].d, c.d, 1e-4f) << "plane " << c.index;
    }
}

TEST(Frustum, ContainsWhatTheClipVolumeHolds) {
    // A placed camera: view = the inverse placement, then a projection.
    const Mat4x3 placement = tiltedPlacement();
    Mat4x3 view = placement;
    // The inverse of a placement takes world points to camera space. The rigid form suits this
    // matrix because it holds only a rotation and a translation.
    view.invertRigid();
    // The view comes first, as points are multiplied from the left.
    const Mat4 viewProjection = Mat4(view) * Mat4::perspective(1.2f, 0.75f, 0.5f, 50);
    const Frustum f = Frustum::fromViewProjection(viewProjection);
    struct Case { Vec3 local; bool inside; };
    // At depth 10 the half-width is tan(0.6) * 10 = 6.84 and the half-height 5.13.
    const Case cases[] = {
        {Vec3(0, 0, 10), true},  {Vec3(0, 0, 0.4f), false}, {Vec3(0, 0, 0.6f), true}, {Vec3(0, 0, 49), true},
        {Vec3(0, 0, 51), false}, {Vec3(6.5f, 0, 10), true}, {Vec3(7.2f, 0, 10), false}, {Vec3(0, -5, 10), true},
        {Vec3(0, 5.3f, 10), false}, {Vec3(-6.5f, 4.9f, 10), true},
    };
    for (const Case& c : cases) {
        // The cases are given in camera space and moved into the world, since the planes were
        // taken from the combined matrix and expect world points.
        const Vec3 world = c.local * placement;
        const Vec4 clip = Vec4(world, 1) * viewProjection;
        // The clip rule is applied directly: x and y within -w to w, z within 0 to w. It checks
        // the table without using the planes, so a wrong case can be told from a wrong plane.
        const bool inClip = -clip.w <= clip.x && clip.x <= clip.w && -clip.w <= clip.y && clip.y <= clip.w &&
                            0 <= clip.z && clip.z <= clip.w;
        EXPECT_EQ(inClip, c.inside) << c.local;
        EXPECT_EQ(f.contains(world), c.inside) << c.local;
    }
}

TEST(Frustum, CullsBoxesAndSpheresCountingTouching) {
    const Frustum f = Frustum::fromViewProjection(Mat4::perspective(PI / 2, 1, 1, 101));
    struct BoxCase { Aabb box; bool expected; };
    // The box on the left reaches x = -60 at most, while the side plane at its far end, z = 51, is
    // at x = -51, so the whole box is outside.
    const BoxCase boxes[] = {
        {Aabb(Vec3(-1, -1, 49), Vec3(1, 1, 51)), true},
        {Aabb(Vec3(-1, -1, -11), Vec3(1, 1, -9)), false},
        {Aabb(Vec3(0, 0, 0.5f), Vec3(1, 1, 1.5f)), true},   // across the near plane
        {Aabb(Vec3(0, 0, 101), Vec3(1, 1, 102)), true},     // touching the far plane
        {Aabb(Vec3(0, 0, 101.5f), Vec3(1, 1, 102)), false},
        {Aabb(Vec3(-70, -1, 49), Vec3(-60, 1, 51)), false},  // left of it
    };
    for (const BoxCase& c : boxes) {
        EXPECT_EQ(f.intersects(c.box), c.expected) << c.box.min << c.box.max;
    }
    struct SphereCase { Sphere sphere; bool expected; };
    // From (-60, 0, 50) the left plane is (-60 + 50) * 0.7071 = -7.07 away, which separates radius
    // 7 from 7.1. The centre at z = -1 is 2 behind the near plane, so a radius of 2 just touches.
    const SphereCase spheres[] = {
        {Sphere(Vec3(0, 0, 50), 1), true},
        {Sphere(Vec3(0, 0, -1), 1.5f), false},
        {Sphere(Vec3(0, 0, -1), 2), true},  // touching the near plane
        {Sphere(Vec3(-60, 0, 50), 7), false},
        {Sphere(Vec3(-60, 0, 50), 7.1f), true},
    };
    for (const SphereCase& c : spheres) {
        EXPECT_EQ(f.intersects(c.sphere), c.expected) << c.sphere.center << c.sphere.radius;
    }
}

TEST(Frustum, SpotLightPlanesFollowTheLight) {
    // Each local point lies outside exactly the plane given (-1: inside all six).
    struct Case { Vec3 local; int outside; };
    // The planes run +y, +x, -y, -x, near, far. With a half-angle of 45 degrees the half-width
    // equals the depth, so at depth 5 a value of 4.9 is inside and 6 is out.
    const Case cases[] = {
        {Vec3(0, 0, 5), -1},  {Vec3(4.9f, 4.9f, 5), -1}, {Vec3(0, 6, 5), 0}, {Vec3(6, 0, 5), 1},
        {Vec3(0, -6, 5), 2},  {Vec3(-6, 0, 5), 3},      {Vec3(0, 0, 0.5f), 4}, {Vec3(0, 0, 11), 5},
    };
    // The same local points must give the same answers wherever the light stands, so each case
    // runs unmoved and then tilted.
    const Mat4x3 placements[] = {Mat4x3(), tiltedPlacement()};
    for (const Mat4x3& m : placements) {
        Plane planes[6];
        core::computeSpotLightFrustum(planes, PI / 2, 1, 10, m);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(planes[i].normal.length(), 1.0f, 1e-5f) << "plane " << i;
        }
        // The near plane faces the way the light shines, which is the third row of its basis.
        EXPECT_TRUE(near(planes[4].normal, m.basis.row[2]));
        for (const Case& c : cases) {
            const Vec3 world = c.local * m;
            for (int i = 0; i < 6; ++i) {
                // Exactly the named plane may have the point behind it. An index of -1 matches no
                // plane, so all six distances must then be zero or more.
                EXPECT_EQ(planes[i].distance(world) < 0, i == c.outside) << c.local << " plane " << i << " " << m;
            }
        }
    }
    Plane planes[6];
    core::computeSpotLightFrustum(planes, PI / 2, 1, 10, Mat4x3());
    EXPECT_TRUE(near(planes[0].normal, Vec3(0, -SQRT_HALF, SQRT_HALF)));  // the side toward +y
    EXPECT_TRUE(near(planes[1].normal, Vec3(-SQRT_HALF, 0, SQRT_HALF)));  // toward +x
    // The far normal points back at the light, so z <= 10 becomes -z >= -10.
    EXPECT_NEAR(planes[5].d, -10.0f, 1e-5f);
}

TEST(Frustum, CornersLieOnTheSpotLightVolume) {
    Vec3 corners[8];
    core::computeFrustumCorners(corners, PI / 2, 1, 2, Mat4x3(Mat3(), Vec3(0, 0, 10)));
    // The near corners come first, then the far ones, each set starting at -x, +y and going
    // through +x, +y. The half-width equals the depth: 1 at z = 10 + 1 and 2 at z = 10 + 2.
    const Vec3 expected[8] = {Vec3(-1, 1, 11), Vec3(1, 1, 11),  Vec3(1, -1, 11),  Vec3(-1, -1, 11),
                              Vec3(-2, 2, 12), Vec3(2, 2, 12), Vec3(2, -2, 12), Vec3(-2, -2, 12)};
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(near(corners[i], expected[i])) << "corner " << i;
    }
    // Placed anywhere, the corners are the vertices of the spot light's volume.
    const Mat4x3 m = tiltedPlacement();
    core::computeFrustumCorners(corners, 1.1f, 0.5f, 8, m);
    Plane planes[6];
    core::computeSpotLightFrustum(planes, 1.1f, 0.5f, 8, m);
    for (int i = 0; i < 8; ++i) {
        // Corners 0 to 3 belong to plane 4, the near one, and 4 to 7 to plane 5, the far one.
        EXPECT_NEAR(planes[i < 4 ? 4 : 5].distance(corners[i]), 0.0f, 1e-4f) << "corner " << i;
        for (const Plane& plane : planes) {
            // The small negative allowance is for rounding: a corner lies on some of these planes,
            // where the exact distance is zero.
            EXPECT_GT(plane.distance(corners[i]), -1e-4f) << "corner " << i;
        }
    }
}
