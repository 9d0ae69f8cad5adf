#pragma once

#include "core/src/Vec3.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// LightWave object files for tests and fuzzing seeds, written chunk by chunk.

namespace testing_support {

// The big-endian bytes of a LightWave file, written field by field.
struct Bytes {
    Bytes& id(const char* four) {
        data.append(four, 4);
        return *this;
    }
    Bytes& u1(int value) {
        data.push_back(static_cast<char>(value & 0xFF));
        return *this;
    }
    Bytes& u2(int value) { return u1(value >> 8).u1(value); }
    Bytes& u4(uint32_t value) { return u2(static_cast<int>(value >> 16)).u2(static_cast<int>(value & 0xFFFF)); }
    Bytes& f4(float value) {
        uint32_t bits;
        memcpy(&bits, &value, sizeof bits);
        return u4(bits);
    }
    Bytes& vec(const core::Vec3& v) { return f4(v.x).f4(v.y).f4(v.z); }
    // Writes the short form of an index below 0xFF00, the long form otherwise.
    Bytes& vx(uint32_t index) { return index < 0xFF00 ? u2(static_cast<int>(index)) : u4(0xFF000000u | index); }
    Bytes& s0(const std::string& text) {
        data += text;
        u1(0);
        return text.size() % 2 == 0 ? u1(0) : *this;
    }
    Bytes& raw(const std::string& bytes) {
        data += bytes;
        return *this;
    }
    Bytes& raw(const Bytes& other) { return raw(other.data); }
    // Writes a chunk: an ID4, a U4 size and the body.
    Bytes& chunk(const char* name, const Bytes& body) { return id(name).u4(size(body)).raw(body); }
    // Writes a sub-chunk: an ID4, a U2 size and the body.
    Bytes& sub(const char* name, const Bytes& body) { return id(name).u2(static_cast<int>(size(body))).raw(body); }

    static uint32_t size(const Bytes& bytes) { return static_cast<uint32_t>(bytes.data.size()); }

    std::string data;
};

inline Bytes operator+(Bytes a, const Bytes& b) { return a.raw(b); }

// Returns the file of a form type around chunks.
inline std::string lwoFile(const Bytes& chunks, const char* type = "LWO2") {
    return Bytes().id("FORM").u4(4 + Bytes::size(chunks)).id(type).raw(chunks).data;
}

inline Bytes layer(int number) { return Bytes().chunk("LAYR", Bytes().u2(number).u2(0).vec(core::Vec3(1, 2, 3)).s0("body")); }

inline Bytes pointsAt(const std::vector<core::Vec3>& positions) {
    Bytes body;
    for (const core::Vec3& position : positions) {
        body.vec(position);
    }
    return Bytes().chunk("PNTS", body);
}

inline Bytes polygons(const char* type, const std::vector<std::vector<uint32_t>>& corners) {
    Bytes body;
    body.id(type);
    for (const std::vector<uint32_t>& polygon : corners) {
        body.u2(static_cast<int>(polygon.size()));
        for (uint32_t corner : polygon) {
            body.vx(corner);
        }
    }
    return Bytes().chunk("POLS", body);
}

inline Bytes faces(const std::vector<std::vector<uint32_t>>& corners) { return polygons("FACE", corners); }

inline Bytes tags(std::initializer_list<const char*> names) {
    Bytes body;
    for (const char* name : names) {
        body.s0(name);
    }
    return Bytes().chunk("TAGS", body);
}

// Returns a PTAG chunk of a type, of (polygon, tag) pairs.
inline Bytes polygonTags(const char* type, std::initializer_list<std::pair<uint32_t, int>> pairs) {
    Bytes body;
    body.id(type);
    for (const auto& pair : pairs) {
        body.vx(pair.first).u2(pair.second);
    }
    return Bytes().chunk("PTAG", body);
}

// Returns an image-map texture block of a channel, with a field of every kind after it.
inline Bytes imageBlock(const char* channel) {
    const Bytes header = Bytes().s0("\x80").sub("CHAN", Bytes().id(channel)).sub("ENAB", Bytes().u2(1));
    const Bytes textureMap = Bytes()
                                 .sub("CNTR", Bytes().vec(core::Vec3(1, 2, 3)).vx(0))
                                 .sub("SIZE", Bytes().vec(core::Vec3(1, 1, 1)).vx(0))
                                 .sub("ROTA", Bytes().vec(core::Vec3()).vx(0))
                                 .sub("FALL", Bytes().u2(0).vec(core::Vec3()).vx(0));
    return Bytes().sub("BLOK", Bytes()
                                   .sub("IMAP", header)
                                   .sub("TMAP", textureMap)
                                   .sub("PROJ", Bytes().u2(5))
                                   .sub("AXIS", Bytes().u2(2))
                                   .sub("IMAG", Bytes().vx(1))
                                   .sub("PIXB", Bytes().u2(1))
                                   .sub("VMAP", Bytes().s0("uv"))
                                   .sub("WRPW", Bytes().f4(1).vx(0))
                                   .sub("WRPH", Bytes().f4(1).vx(0)));
}

inline Bytes surface(const char* name, const char* source, const Bytes& fields) {
    return Bytes().chunk("SURF", Bytes().s0(name).s0(source).raw(fields));
}

// A surface with every field it reads, and a texture block for each of its six channels.
inline Bytes fullSurface(const char* source = "") {
    Bytes fields;
    fields.sub("COLR", Bytes().vec(core::Vec3(0.5f, 0.5f, 0.5f)).vx(0));
    for (const char* name : {"DIFF", "LUMI", "SPEC", "GLOS", "REFL", "TRAN", "SMAN", "CLRF", "ADTR"}) {
        fields.sub(name, Bytes().f4(0.25f).vx(0));
    }
    fields.sub("SIDE", Bytes().u2(3)).sub("RIMG", Bytes().vx(1)).sub("RIMG", Bytes().vx(0x12345));
    for (const char* channel : {"COLR", "DIFF", "LUMI", "SPEC", "REFL", "TRAN"}) {
        fields.raw(imageBlock(channel));
    }
    fields.sub("LINE", Bytes().u2(0));
    return surface("skin", source, fields);
}

inline Bytes clip(uint32_t index, const char* image) {
    return Bytes().chunk("CLIP", Bytes().u4(index).sub("FLAG", Bytes().u2(0)).sub("STIL", Bytes().s0(image)));
}

// Vertex maps of every kind the reader knows and two it passes over.
inline Bytes vertexMaps() {
    return Bytes()
        .chunk("VMAP", Bytes().id("WGHT").u2(1).s0("weight").vx(0).f4(1).vx(2).f4(0.5f))
        .chunk("VMAP", Bytes().id("TXUV").u2(2).s0("uv").vx(0).f4(0).f4(1).vx(0x10000).f4(1).f4(0))
        .chunk("VMAP", Bytes().id("MORF").u2(3).s0("smile").vx(1).vec(core::Vec3(0, 1, 0)))
        .chunk("VMAP", Bytes().id("PICK").u2(0).s0("set").vx(1).vx(2))
        .chunk("VMAD", Bytes().id("TXUV").u2(2).s0("uv").vx(0).vx(0).f4(0.5f).f4(0.5f))
        .chunk("VMAD", Bytes().id("WGHT").u2(1).s0("w").vx(0).vx(0).f4(1));
}

// The eight corners of a cube around the origin, and its faces wound to face outward.
inline std::vector<core::Vec3> cubePoints() {
    return {core::Vec3(-1, -1, -1), core::Vec3(1, -1, -1), core::Vec3(1, 1, -1), core::Vec3(-1, 1, -1),
            core::Vec3(-1, -1, 1),  core::Vec3(1, -1, 1),  core::Vec3(1, 1, 1),  core::Vec3(-1, 1, 1)};
}
inline Bytes cube() {
    return pointsAt(cubePoints()) +
           faces({{0, 3, 2, 1}, {4, 5, 6, 7}, {6, 5, 1, 2}, {7, 6, 2, 3}, {0, 4, 7, 3}, {0, 1, 5, 4}});
}

} // namespace testing_support
