// The LightWave object reader: the big-endian IFF form "LWO2". The points and face
// polygons of one layer become a welded triangle mesh; clips, tags, surfaces and vertex
// maps are read and checked, but nothing of them reaches the mesh.

#include "Model.h"

#include "Mesh.h"

#include "core/src/Array.h"
#include "core/src/DebugPrint.h"
#include "core/src/Exception.h"
#include "core/src/FileInputStream.h"
#include "core/src/HashMap.h"
#include "core/src/Ref.h"
#include "core/src/Stream.h"
#include "core/src/String.h"
#include "core/src/Vec3.h"

#include <climits>
#include <cstdint>

namespace engine {

namespace {

const char* const NOT_LIGHTWAVE = "Not a lightwave object %s";
const char* const NO_LAYER = "No layer %d in file %s";
const char* const ONLY_PATCHES = "Layer %d of file %s holds only subdivision patches, which are not read";
const char* const INVALID_POLY = "Invalid poly index in file %s";
const char* const INVALID_TAG = "Invalid tag index in file %s";
const char* const INVALID_POINT = "Invalid point index in file %s";
const char* const UNSUPPORTED_CHANNEL = "Unsupported material channel %s in file %s";
const char* const CORRUPT_CHUNK = "Corrupt chunk %s in file %s";
const char* const TOO_LARGE = "Layer %d of file %s is too large";
const char* const SOURCE_MATERIAL_WARNING = "WARNING! Lwo source materials not supported!\n";

// Returns the ID4 of four characters, the number their big-endian bytes read as.
constexpr uint32_t makeId(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

// The four characters of an ID4, for messages.
struct IdText {
    explicit IdText(uint32_t id) {
        for (int i = 0; i < 4; ++i) {
            text[i] = static_cast<char>(id >> (24 - 8 * i));
        }
        text[4] = '\0';
    }
    char text[5];
};

// The texture channels of a surface, in the order of their slots.
const uint32_t CHANNEL_IDS[] = {makeId("COLR"), makeId("DIFF"), makeId("LUMI"),
                                makeId("SPEC"), makeId("REFL"), makeId("TRAN")};
const int CHANNEL_COUNT = sizeof CHANNEL_IDS / sizeof CHANNEL_IDS[0];

// The fields of one chunk, read against a count of the bytes it has left: no read runs
// past the chunk's end, and a nested chunk must fit in what its parent has left, so a
// lying size cannot take the reader into a neighbour. Sizes that promise more than the
// file holds are left to the stream, which fails at its end.
class Chunk {
public:
    Chunk(core::InputStream& stream, uint32_t id, uint32_t size) : m_stream(stream), m_id(id), m_left(size) {}

    uint32_t getId() const { return m_id; }
    uint32_t bytesLeft() const { return m_left; }
    bool atEnd() const { return m_left == 0; }

    // Returns how many items of itemSize bytes the chunk and the file can both still
    // hold: what may be reserved before reading them.
    int boundedCount(int itemSize) const {
        const int available = m_stream.availableBytes();
        const uint32_t bytes = m_left < static_cast<uint32_t>(available) ? m_left : static_cast<uint32_t>(available);
        return static_cast<int>(bytes / static_cast<uint32_t>(itemSize));
    }

    uint32_t readId() { return readU4(); }
    uint16_t readU2() {
        take(2);
        uint16_t value;
        m_stream.readShort(&value);
        return value;
    }
    uint32_t readU4() {
        take(4);
        uint32_t value;
        m_stream.readInt(&value);
        return value;
    }
    float readF4() {
        take(4);
        float value;
        m_stream.readFloat(&value);
        return value;
    }
    core::Vec3 readVec12() {
        take(12);
        core::Vec3 value;
        m_stream.readVec3(&value);
        return value;
    }
    // Reads a VX: two bytes, or four when the first is 0xFF, which only marks the long form.
    uint32_t readVx() {
        const uint16_t high = readU2();
        if ((high >> 8) != 0xFF) {
            return high;
        }
        return static_cast<uint32_t>(high & 0xFF) << 16 | readU2();
    }
    // Reads an S0; a text of even length is followed by a pad byte, so that the whole
    // string takes an even number of bytes.
    core::String readS0() {
        core::String text;
        for (;;) {
            take(1);
            uint8_t byte;
            m_stream.readByte(&byte);
            if (byte == 0) {
                break;
            }
            text.append(static_cast<char>(byte));
        }
        if (text.length() % 2 == 0) {
            skip(1);
        }
        return text;
    }

    // Reads the header of a nested chunk (an ID4 and a U4 size) and takes the whole
    // chunk off this one's count.
    Chunk readChunk() {
        const uint32_t id = readId();
        return nested(id, readU4());
    }
    // Reads the header of a nested sub-chunk (an ID4 and a U2 size) likewise.
    Chunk readSubChunk() {
        const uint32_t id = readId();
        return nested(id, readU2());
    }

    // Passes over count bytes; they are read, so that a file that ends among them fails
    // as any other read would.
    void skip(uint32_t count) {
        take(count);
        char buffer[256];
        while (count > 0) {
            const uint32_t step = count < sizeof buffer ? count : static_cast<uint32_t>(sizeof buffer);
            m_stream.readBytes(buffer, static_cast<int>(step));
            count -= step;
        }
    }
    // Passes over the bytes that were not read.
    void skipRest() { skip(m_left); }

private:
    Chunk nested(uint32_t id, uint32_t size) {
        if (size > m_left) {
            throw core::Exception(CORRUPT_CHUNK, IdText(id).text, m_stream.getFilename());
        }
        m_left -= size;
        return Chunk(m_stream, id, size);
    }

    // Counts bytes about to be read; reading past the chunk's end means a size lied.
    void take(uint32_t count) {
        if (count > m_left) {
            throw core::Exception(CORRUPT_CHUNK, IdText(m_id).text, m_stream.getFilename());
        }
        m_left -= count;
    }

    core::InputStream& m_stream;
    uint32_t m_id;
    uint32_t m_left;
};

// One face polygon: its vertex indices are count entries of the reader's index list from
// firstIndex on. An offset rather than a pointer, since the list grows as faces are read.
struct Polygon {
    int firstIndex;
    int count;
    int surface;  // an index into the surfaces, or -1
};

// What a texture block sets in one channel of a surface.
struct TextureChannel {
    int axis = 0;
    int projection = 0;
    core::String image;
    bool pixelBlending = false;
    core::String uvMap;
    float wrapWidth = 0.0f;
    float wrapHeight = 0.0f;
    core::Vec3 centre;
    core::Vec3 size;
    core::Vec3 rotation;
};

// A surface chunk's material description, found or made by name; nothing uses it yet.
struct Surface {
    core::String name;
    core::Vec3 colour;
    float diffuse = 0.0f;
    float luminosity = 0.0f;
    float specular = 0.0f;
    float glossiness = 0.0f;
    float reflection = 0.0f;
    float transparency = 0.0f;
    bool doubleSided = false;
    float smoothingAngle = 0.0f;
    float colourFilter = 0.0f;
    float additiveTransparency = 0.0f;
    core::String reflectionImage;
    TextureChannel channels[CHANNEL_COUNT];
};

// The surface fields of one float each, by sub-chunk.
struct SurfaceFloat {
    uint32_t id;
    float Surface::*value;
};
const SurfaceFloat SURFACE_FLOATS[] = {
    {makeId("DIFF"), &Surface::diffuse},        {makeId("LUMI"), &Surface::luminosity},
    {makeId("SPEC"), &Surface::specular},       {makeId("GLOS"), &Surface::glossiness},
    {makeId("REFL"), &Surface::reflection},     {makeId("TRAN"), &Surface::transparency},
    {makeId("SMAN"), &Surface::smoothingAngle}, {makeId("CLRF"), &Surface::colourFilter},
    {makeId("ADTR"), &Surface::additiveTransparency},
};

// Reads one file, keeping what the layer it was asked for needs.
class LightwaveReader {
public:
    LightwaveReader(const char* fileName, int layer)
        : m_stream(fileName, core::BYTE_ORDER_BIG_ENDIAN), m_layer(layer), m_firstLayer(layer == LIGHTWAVE_FIRST_LAYER),
          m_currentLayer(-1), m_facesRead(false), m_patchesRead(false), m_firstTaggedPolygon(0) {}

    // Reads the file and returns the requested layer's mesh.
    Mesh* read() {
        uint32_t id;
        uint32_t size;
        m_stream.readInt(&id);
        m_stream.readInt(&size);
        if (id != makeId("FORM")) {
            throw core::Exception(NOT_LIGHTWAVE, fileName());
        }
        Chunk form(m_stream, id, size);
        if (form.readId() != makeId("LWO2")) {
            throw core::Exception(NOT_LIGHTWAVE, fileName());
        }
        while (!form.atEnd()) {
            Chunk chunk = form.readChunk();
            handleChunk(chunk);
            chunk.skipRest();
        }
        return buildMesh();
    }

private:
    const char* fileName() { return m_stream.getFilename(); }
    bool inRequestedLayer() const { return m_currentLayer == m_layer && m_currentLayer >= 0; }

    void handleChunk(Chunk& chunk) {
        const uint32_t id = chunk.getId();
        // The geometry and its maps belong to the layer they follow.
        const bool ofLayer = id == makeId("PNTS") || id == makeId("POLS") || id == makeId("PTAG") ||
                             id == makeId("VMAP") || id == makeId("VMAD");
        if (ofLayer && !inRequestedLayer()) {
            return;
        }
        switch (id) {
        case makeId("LAYR"):
            readLayer(chunk);
            break;
        case makeId("PNTS"):
            readPoints(chunk);
            break;
        case makeId("POLS"):
            readPolygons(chunk);
            break;
        case makeId("PTAG"):
            if (m_facesRead) {
                readPolygonTags(chunk);
            }
            break;
        case makeId("TAGS"):
            while (!chunk.atEnd()) {
                m_tags.append(chunk.readS0());
            }
            break;
        case makeId("CLIP"):
            readClip(chunk);
            break;
        case makeId("SURF"):
            readSurface(chunk);
            break;
        case makeId("VMAP"):
            readVertexMap(chunk);
            break;
        case makeId("VMAD"):
            readPolygonVertexMap(chunk);
            break;
        default:
            break;
        }
    }

    void readLayer(Chunk& chunk) {
        m_currentLayer = chunk.readU2();
        // Asked for the first layer: layer 0 when the file has one, else the first it
        // names (files of some programs number their layers from 1).
        if (m_firstLayer && (m_layer < 0 || (m_currentLayer == 0 && m_layer != 0))) {
            m_layer = m_currentLayer;
            m_points.clear();
            m_polygons.clear();
            m_polygonIndices.clear();
            m_facesRead = false;
            m_patchesRead = false;
            m_firstTaggedPolygon = 0;
        }
        chunk.readU2();     // flags
        chunk.readVec12();  // pivot
        if (!chunk.atEnd()) {
            chunk.readS0();  // name
        }
    }

    void readPoints(Chunk& chunk) {
        const uint32_t count = chunk.bytesLeft() / 12;
        m_points.clear();
        m_points.reserve(chunk.boundedCount(12));
        for (uint32_t i = 0; i < count; ++i) {
            m_points.append(chunk.readVec12());
        }
    }

    void readPolygons(Chunk& chunk) {
        const uint32_t type = chunk.readId();
        m_facesRead = type == makeId("FACE");
        if (!m_facesRead) {
            m_patchesRead = m_patchesRead || type == makeId("PTCH");
            return;
        }
        // Every index takes at least two bytes, of the chunk and of the file.
        m_polygonIndices.reserve(m_polygonIndices.size() + chunk.boundedCount(2));
        // Polygon tags number the polygons of the face chunk they follow.
        m_firstTaggedPolygon = m_polygons.size();
        while (!chunk.atEnd()) {
            Polygon polygon;
            polygon.firstIndex = m_polygonIndices.size();
            polygon.count = chunk.readU2() & 0x3FF;  // the top six bits are flags
            polygon.surface = -1;
            for (int k = 0; k < polygon.count; ++k) {
                m_polygonIndices.append(chunk.readVx());
            }
            m_polygons.append(polygon);
        }
    }

    void readPolygonTags(Chunk& chunk) {
        if (chunk.readId() != makeId("SURF")) {
            return;
        }
        const uint32_t polygonCount = static_cast<uint32_t>(m_polygons.size() - m_firstTaggedPolygon);
        while (!chunk.atEnd()) {
            const uint32_t polygon = chunk.readVx();
            const uint16_t tag = chunk.readU2();
            if (polygon >= polygonCount) {
                throw core::Exception(INVALID_POLY, fileName());
            }
            if (tag >= m_tags.size()) {
                throw core::Exception(INVALID_TAG, fileName());
            }
            m_polygons[m_firstTaggedPolygon + static_cast<int>(polygon)].surface = findOrMakeSurface(m_tags[tag]);
        }
    }

    void readClip(Chunk& chunk) {
        const uint32_t index = chunk.readU4();
        while (!chunk.atEnd()) {
            Chunk field = chunk.readSubChunk();
            if (field.getId() == makeId("STIL")) {
                m_clips.insert(index, field.readS0());
            }
            field.skipRest();
        }
    }

    // Returns the image name of a clip index read from chunk, or null for an unknown clip.
    const core::String* readClipImage(Chunk& chunk) { return m_clips.find(chunk.readVx()); }

    void readSurface(Chunk& chunk) {
        const core::String name = chunk.readS0();
        const core::String source = chunk.readS0();
        if (!source.isEmpty()) {
            debugPrint(SOURCE_MATERIAL_WARNING);
        }
        // Nothing below makes surfaces, so the reference stays valid.
        Surface& surface = m_surfaces[findOrMakeSurface(name)];
        while (!chunk.atEnd()) {
            Chunk field = chunk.readSubChunk();
            switch (field.getId()) {
            case makeId("COLR"):
                surface.colour = field.readVec12();
                break;
            case makeId("SIDE"):
                surface.doubleSided = field.readU2() == 3;
                break;
            case makeId("RIMG"):
                if (const core::String* image = readClipImage(field)) {
                    surface.reflectionImage = *image;
                }
                break;
            case makeId("BLOK"):
                readTextureBlock(field, surface);
                break;
            default:
                for (const SurfaceFloat& entry : SURFACE_FLOATS) {
                    if (entry.id == field.getId()) {
                        surface.*entry.value = field.readF4();
                        break;
                    }
                }
                break;
            }
            field.skipRest();
        }
    }

    void readTextureBlock(Chunk& block, Surface& surface) {
        if (block.readId() != makeId("IMAP")) {
            return;
        }
        // The header's size and the first two bytes of its ordinal string.
        block.skip(4);
        // The header's and the block's sub-chunks are read as one flat list.
        int channel = 0;
        while (!block.atEnd()) {
            Chunk field = block.readSubChunk();
            TextureChannel& slot = surface.channels[channel];
            switch (field.getId()) {
            case makeId("CHAN"):
                channel = channelSlot(field.readId());
                break;
            case makeId("AXIS"):
                slot.axis = field.readU2();
                break;
            case makeId("PROJ"):
                slot.projection = field.readU2();
                break;
            case makeId("IMAG"):
                if (const core::String* image = readClipImage(field)) {
                    slot.image = *image;
                }
                break;
            case makeId("PIXB"):
                slot.pixelBlending = (field.readU2() & 1) != 0;
                break;
            case makeId("VMAP"):
                slot.uvMap = field.readS0();
                break;
            case makeId("WRPW"):
                slot.wrapWidth = field.readF4();
                break;
            case makeId("WRPH"):
                slot.wrapHeight = field.readF4();
                break;
            case makeId("TMAP"):
                readTextureMap(field, slot);
                break;
            default:
                break;
            }
            field.skipRest();
        }
    }

    // Returns the slot of a channel ID4; throws for a channel surfaces do not have.
    int channelSlot(uint32_t id) {
        for (int slot = 0; slot < CHANNEL_COUNT; ++slot) {
            if (CHANNEL_IDS[slot] == id) {
                return slot;
            }
        }
        throw core::Exception(UNSUPPORTED_CHANNEL, IdText(id).text, fileName());
    }

    void readTextureMap(Chunk& chunk, TextureChannel& slot) {
        while (!chunk.atEnd()) {
            Chunk field = chunk.readSubChunk();
            switch (field.getId()) {
            case makeId("CNTR"):
                slot.centre = field.readVec12();
                break;
            case makeId("SIZE"):
                slot.size = field.readVec12();
                break;
            case makeId("ROTA"):
                slot.rotation = field.readVec12();
                break;
            default:
                break;
            }
            field.skipRest();
        }
    }

    // Weight, texture-coordinate and morph maps are read through to check them, but the
    // mesh takes none of their values, so none are kept: a file of many small maps would
    // otherwise cost far more memory than its size.
    void readVertexMap(Chunk& chunk) {
        const uint32_t type = chunk.readId();
        const int dimension = chunk.readU2();
        chunk.readS0();  // name
        if ((dimension == 1 && type == makeId("WGHT")) || (dimension == 2 && type == makeId("TXUV")) ||
            (dimension == 3 && type == makeId("MORF"))) {
            while (!chunk.atEnd()) {
                chunk.readVx();  // vertex
                for (int i = 0; i < dimension; ++i) {
                    chunk.readF4();
                }
            }
        }
    }

    // Reads a per-polygon vertex map, whose entries nothing keeps.
    void readPolygonVertexMap(Chunk& chunk) {
        const uint32_t type = chunk.readId();
        const int dimension = chunk.readU2();
        chunk.readS0();  // name
        if (dimension != 2 || type != makeId("TXUV")) {
            return;
        }
        while (!chunk.atEnd()) {
            chunk.readVx();  // vertex
            chunk.readVx();  // polygon
            chunk.readF4();
            chunk.readF4();
        }
    }

    int findOrMakeSurface(const core::String& name) {
        if (const int* index = m_surfaceIndices.find(name)) {
            return *index;
        }
        Surface surface;
        surface.name = name;
        m_surfaces.append(surface);
        m_surfaceIndices.insert(name, m_surfaces.size() - 1);
        return m_surfaces.size() - 1;
    }

    // Fans every polygon of three or more corners into triangles of new vertices, one per
    // corner, then welds them and computes normals.
    Mesh* buildMesh() {
        long long cornerCount = 0;
        long long triangleCount = 0;
        for (const Polygon& polygon : m_polygons) {
            if (polygon.count > 2) {
                cornerCount += polygon.count;
                triangleCount += polygon.count - 2;
            }
        }
        const int layer = m_layer < 0 ? 0 : m_layer;
        if (cornerCount == 0) {
            throw core::Exception(m_patchesRead ? ONLY_PATCHES : NO_LAYER, layer, fileName());
        }
        if (3 * triangleCount > INT_MAX) {
            throw core::Exception(TOO_LARGE, layer, fileName());
        }
        core::Array<core::Vec3> positions;
        core::Array<uint32_t> indices;
        positions.reserve(static_cast<int>(cornerCount));
        indices.reserve(static_cast<int>(3 * triangleCount));
        const uint32_t pointCount = static_cast<uint32_t>(m_points.size());
        for (const Polygon& polygon : m_polygons) {
            if (polygon.count <= 2) {
                continue;
            }
            const uint32_t first = static_cast<uint32_t>(positions.size());
            for (int k = 0; k < polygon.count; ++k) {
                const uint32_t point = m_polygonIndices[polygon.firstIndex + k];
                if (point >= pointCount) {
                    throw core::Exception(INVALID_POINT, fileName());
                }
                positions.append(m_points[static_cast<int>(point)]);
            }
            for (uint32_t k = 2; k < static_cast<uint32_t>(polygon.count); ++k) {
                indices.append(first);
                indices.append(first + k - 1);
                indices.append(first + k);
            }
        }
        core::ScopedPtr<Mesh> mesh(Mesh::createTriangles(positions, indices));
        mesh->weldVertices();
        mesh->computeVertexNormals();
        return mesh.release();
    }

    core::FileInputStream m_stream;
    int m_layer;        // the layer read, chosen at the first layer chunk when m_firstLayer
    bool m_firstLayer;  // whether the caller asked for the file's first layer
    int m_currentLayer;
    core::Array<core::Vec3> m_points;
    core::Array<Polygon> m_polygons;
    core::Array<uint32_t> m_polygonIndices;
    // Whether the latest face chunk of the layer held face polygons, and its first polygon.
    bool m_facesRead;
    bool m_patchesRead;  // whether the layer holds subdivision patches, which are not read
    int m_firstTaggedPolygon;
    core::Array<core::String> m_tags;
    core::Array<Surface> m_surfaces;
    core::HashMap<core::String, int> m_surfaceIndices;
    core::HashMap<uint32_t, core::String> m_clips;
};

} // namespace

Mesh* readLightwaveMesh(const char* fileName, int layer) {
    LightwaveReader reader(fileName, layer);
    return reader.read();
}

Model* importLightwave(const char* fileName, bool keepSource) {
    core::ScopedPtr<Mesh> mesh(readLightwaveMesh(fileName, LIGHTWAVE_FIRST_LAYER));
    return Model::createWithMesh(mesh.get(), keepSource);
}

} // namespace engine
