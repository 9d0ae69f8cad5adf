// The Wavefront OBJ reader: geometric vertices and triangular faces only.

#include "Model.h"

#include "Mesh.h"

#include "core/src/Array.h"
#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "core/src/Ref.h"
#include "core/src/Vec3.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace engine {

namespace {

const int RESERVED_ELEMENTS = 8192;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads a field as atoi would, from begin to end, but saturating instead of overflowing:
// a number that large names no vertex anyway.
int parseNumber(const char* begin, const char* end) {
    const char* p = begin;
    while (p < end && isSpace(*p)) {
        ++p;
    }
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) {
        ++p;
    }
    long long value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (value <= INT_MAX) {
            value = value * 10 + (*p - '0');
        }
    }
    if (value > INT_MAX) {
        value = INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

// The corners of a face line: their count and the vertex numbers of the first three.
struct FaceCorners {
    int count = 0;
    int vertices[3] = {0, 0, 0};
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Splits line..end after its keyword letter into corners at every run of blanks and
// tabs. A corner is v, v/vt, v//vn or v/vt/vn; its vertex number is the text before its
// first slash (0 when there is none there, which no face may use).
FaceCorners splitCorners(const char* line, const char* end) {
    FaceCorners corners;
    const char* p = line + 1;
    for (;;) {
        while (p < end && isBlank(*p)) {
            ++p;
        }
        if (p == end) {
            return corners;
        }
        const char* start = p;
        while (p < end && !isBlank(*p) && *p != '/') {
            ++p;
        }
        if (corners.count < 3) {
            corners.vertices[corners.count] = parseNumber(start, p);
        }
        ++corners.count;
        while (p < end && !isBlank(*p)) {
            ++p;
        }
    }
}

// Reads x, y and z after the keyword as sscanf's "v %f %f %f" would, leaving missing
// ones at 0. The line must end in a NUL.
core::Vec3 parsePosition(const char* line) {
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    const char* p = line + 1;
    for (float& coordinate : xyz) {
        char* next = nullptr;
        const float value = strtof(p, &next);
        if (next == p) {
            break;
        }
        coordinate = value;
        p = next;
    }
    return core::Vec3(xyz[0], xyz[1], xyz[2]);
}

// Appends a triangle's three zero-based vertex numbers, or throws for a face that is not
// a triangle or names a vertex not yet read. A face of more corners is refused rather
// than cut into one triangle of some of them, which would be the wrong shape.
void appendFace(const FaceCorners& corners, int positionCount, const char* fileName, int lineNumber,
                core::Array<uint32_t>& indices) {
    if (corners.count > 3) {
        throw core::Exception("Malformed obj file: %s: line %d has a face of %d corners; faces must be triangles",
                              fileName, lineNumber, corners.count);
    }
    for (int corner = 0; corner < 3; ++corner) {
        const int number = corner < corners.count ? corners.vertices[corner] : 0;
        if (number < 1 || number > positionCount) {
            throw core::Exception("Malformed obj file: %s", fileName);
        }
        indices.append(static_cast<uint32_t>(number - 1));
    }
}

} // namespace

Model* importObj(bool keepSource, const char* fileName) {
    int size = 0;
    std::unique_ptr<char[]> text(core::readFile(fileName, size));

    core::Array<core::Vec3> positions;
    core::Array<uint32_t> indices;
    positions.reserve(RESERVED_ELEMENTS);
    indices.reserve(RESERVED_ELEMENTS);

    // The text ends at its first NUL, as a C string does; each line is cut off in place.
    char* line = text.get();
    int lineNumber = 1;
    while (*line) {
        char* end = line;
        while (*end && *end != '\n') {
            ++end;
        }
        char* const next = *end ? end + 1 : end;
        *end = 0;
        // A Windows line ending leaves its carriage return, which must read as the end.
        if (end > line && end[-1] == '\r') {
            *--end = 0;
        }
        if (line[0] == 'v' && (line + 1 == end || isSpace(line[1]))) {
            positions.append(parsePosition(line));
        } else if (line[0] == 'f') {
            appendFace(splitCorners(line, end), positions.size(), fileName, lineNumber, indices);
        }
        // Empty lines count too, so that messages name the line an editor shows.
        if (next != end) {
            ++lineNumber;
        }
        line = next;
    }

    // The renderable makes its own copy of the mesh when it keeps one; the mesh goes with
    // the last handle.
    const core::Ref<Mesh> mesh(Mesh::createTriangles(positions, indices));
    mesh->computeVertexNormals();
    return Model::createWithMesh(mesh.get(), keepSource);
}

} // namespace engine
