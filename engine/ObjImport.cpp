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

// A face takes at most field 6 (the vertex number of its third vertex/texture/normal
// group), so only the first seven fields are kept, whatever the line's length.
const int KEPT_FIELDS = 7;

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

// The fields of a face line: their count and the first KEPT_FIELDS values.
struct FaceFields {
    int count = 0;
    int values[KEPT_FIELDS];
};

// Splits line..end after its keyword letter: blanks and tabs skipped first, then fields
// cut at blanks and slashes, an empty one counting as -1.
FaceFields splitFaceFields(const char* line, const char* end) {
    FaceFields fields;
    const char* p = line + 1;
    while (p < end && (*p == ' ' || *p == '\t')) {
        ++p;
    }
    while (p < end) {
        const char* start = p;
        while (p < end && *p != ' ' && *p != '/') {
            ++p;
        }
        if (fields.count < KEPT_FIELDS) {
            fields.values[fields.count] = p == start ? -1 : parseNumber(start, p);
        }
        ++fields.count;
        if (p < end) {
            ++p;
        }
    }
    return fields;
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

// Appends a face's three zero-based vertex numbers, or throws for a face that is short
// of fields or names a vertex not yet read.
void appendFace(const FaceFields& fields, int positionCount, const char* fileName, core::Array<uint32_t>& indices) {
    const int used[2][3] = {{0, 1, 2}, {0, 3, 6}};
    const int* chosen = used[fields.count < 4 ? 0 : 1];
    for (int corner = 0; corner < 3; ++corner) {
        const int field = chosen[corner];
        const int number = field < fields.count ? fields.values[field] : 0;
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
            appendFace(splitFaceFields(line, end), positions.size(), fileName, indices);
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
