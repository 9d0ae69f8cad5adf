// The byte streams: typed reads in every byte order over untrusted bytes, each value
// written back and read again; and the text reader over the same bytes as a file.

#include "support/Fuzz.h"

#include "core/src/ByteArrayInputStream.h"
#include "core/src/ByteArrayOutputStream.h"
#include "core/src/Mat4x3.h"
#include "core/src/Stream.h"
#include "core/src/TextFileReader.h"
#include "core/src/Vec3.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

// An input is a program and the bytes it reads: byte 0 gives the byte order and the
// program's length; the program's bytes pick the operations.
const int MAX_PROGRAM = 48;

enum Operation {
    OP_BYTE,
    OP_SHORT,
    OP_INT,
    OP_FLOAT,
    OP_DOUBLE,
    OP_BOOL,
    OP_STRING,
    OP_VEC3,
    OP_MAT4X3,
    OP_COUNT,
    OP_SKIP,
    OP_SEEK,
    OP_LAST = OP_SEEK,
};

// The values one read gave, as bytes, to compare with what the same read gives again.
struct Trace {
    std::string values;
    void add(const void* value, size_t size) { values.append(static_cast<const char*>(value), size); }
};

// Reads one value with read, records its bytes in trace and writes it with write to out.
template <typename T, typename Read, typename Write>
void take(core::InputStream& in, core::OutputStream* out, Trace& trace, Read read, Write write) {
    T value;
    read(in, &value);
    trace.add(&value, sizeof value);
    if (out) {
        write(*out, value);
    }
}

// Runs one operation on a stream, recording its value in trace and writing it to out.
void run(int op, int argument, core::InputStream& in, core::OutputStream* out, Trace& trace) {
    switch (op) {
    case OP_BYTE:
        take<uint8_t>(in, out, trace, [](auto& s, auto* v) { s.readByte(v); }, [](auto& s, auto v) { s.writeByte(v); });
        break;
    case OP_SHORT:
        take<uint16_t>(in, out, trace, [](auto& s, auto* v) { s.readShort(v); },
                       [](auto& s, auto v) { s.writeShort(v); });
        break;
    case OP_INT:
        take<uint32_t>(in, out, trace, [](auto& s, auto* v) { s.readInt(v); }, [](auto& s, auto v) { s.writeInt(v); });
        break;
    case OP_FLOAT:
        take<float>(in, out, trace, [](auto& s, auto* v) { s.readFloat(v); }, [](auto& s, auto v) { s.writeFloat(v); });
        break;
    case OP_DOUBLE:
        take<double>(in, out, trace, [](auto& s, auto* v) { s.readDouble(v); },
                     [](auto& s, auto v) { s.writeDouble(v); });
        break;
    case OP_BOOL:
        take<bool>(in, out, trace, [](auto& s, auto* v) { s.readBool(v); }, [](auto& s, auto v) { s.writeBool(v); });
        break;
    case OP_VEC3:
        take<core::Vec3>(in, out, trace, [](auto& s, auto* v) { s.readVec3(v); },
                         [](auto& s, const auto& v) { s.writeVec3(v); });
        break;
    case OP_MAT4X3:
        take<core::Mat4x3>(in, out, trace, [](auto& s, auto* v) { s.readMat4x3(v); },
                           [](auto& s, const auto& v) { s.writeMat4x3(v); });
        break;
    case OP_COUNT:
        take<int32_t>(in, out, trace, [argument](auto& s, auto* v) { *v = s.readCount(argument % 16 + 1); },
                      [](auto& s, auto v) { s.writeInt(v); });
        break;
    case OP_STRING: {
        core::String v;
        in.readString(&v);
        trace.add(v.c_str(), static_cast<size_t>(v.length()) + 1);
        if (out) {
            out->writeString(v);
        }
        break;
    }
    default:
        // Moves are not replayed: the written stream holds only the values.
        if (!out) {
            break;
        }
        if (op == OP_SKIP) {
            in.skip(argument - 128);
        } else {
            in.seek(argument);
        }
        break;
    }
}

void readAsText(const std::string& bytes) {
    fuzzing::serveFile("fuzz.txt", bytes);
    core::TextFileReader reader("fuzz.txt");
    core::String text;
    int32_t number;
    float real;
    bool flag;
    for (int i = 0; i < 64 && reader.availableBytes() > 0; ++i) {
        switch (i % 5) {
        case 0: reader.readString(&text); break;
        case 1: reader.readInt(&number); break;
        case 2: reader.readFloat(&real); break;
        case 3: reader.readBool(&flag); break;
        default: reader.readLine(&text); break;
        }
        const int position = reader.tell();
        fuzzing::check(position >= 0 && position <= static_cast<int>(bytes.size()),
                       "the text reader stays in its file");
    }
}

} // namespace

void fuzzSeeds(fuzzing::Seeds& seeds) {
    // A program of every operation over bytes that the output stream wrote.
    core::ByteArrayOutputStream out(core::BYTE_ORDER_BIG_ENDIAN);
    out.writeByte(static_cast<uint8_t>(7));
    out.writeShort(static_cast<uint16_t>(0x1234));
    out.writeInt(static_cast<uint32_t>(0xDEADBEEF));
    out.writeFloat(0.5f);
    out.writeDouble(-2.25);
    out.writeBool(true);
    out.writeCString("streamed text");
    out.writeVec3(core::Vec3(1, 2, 3));
    out.writeMat4x3(core::Mat4x3());
    out.writeInt(static_cast<int32_t>(3));
    std::string program;
    for (int op = 0; op <= OP_LAST; ++op) {
        program.push_back(static_cast<char>(op));
    }
    std::string input(1, static_cast<char>(2 * MAX_PROGRAM + program.size()));  // big-endian
    input += program;
    input.append(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getSize()));
    seeds.add(input);
    seeds.add(std::string(1, '\0') + "  12 abc\r\ntrue 1.5e3 -7\n" + std::string(1, '\0') + "tail");
}

void fuzzOne(const uint8_t* data, size_t size) {
    if (size == 0 || size > INT_MAX) {
        return;
    }
    const int order = data[0] / MAX_PROGRAM % 3;
    const size_t programLength = data[0] % MAX_PROGRAM < size - 1 ? data[0] % MAX_PROGRAM : size - 1;
    const uint8_t* program = data + 1;
    const uint8_t* bytes = program + programLength;
    const int length = static_cast<int>(size - 1 - programLength);

    core::ByteArrayInputStream in(bytes, length, false, order);
    core::ByteArrayOutputStream out(order);
    Trace first;
    std::vector<int> valuesRead;
    for (size_t i = 0; i < programLength; ++i) {
        const int op = program[i] % (OP_LAST + 1);
        const int argument = program[i] / (OP_LAST + 1) * 16 + (i + 1 < programLength ? program[i + 1] % 16 : 0);
        try {
            run(op, argument, in, &out, first);
            if (op != OP_SKIP && op != OP_SEEK) {
                valuesRead.push_back(op);
            }
        } catch (const core::Exception&) {
            // Refused: the next operation starts wherever this one stopped.
        }
        fuzzing::check(in.tell() >= 0 && in.tell() <= length, "the position stays in the stream");
        fuzzing::check(in.availableBytes() == length - in.tell(), "the bytes left are the length less the position");
    }

    // The values written back read again as they were first read, in the same order.
    core::ByteArrayInputStream back(out.getData(), out.getSize(), false, order);
    Trace second;
    for (int op : valuesRead) {
        fuzzing::mustSucceed("written values read back",
                             [&] { run(op == OP_COUNT ? OP_INT : op, 0, back, nullptr, second); });
    }
    fuzzing::check(second.values == first.values, "written values read back the same");
    fuzzing::check(back.availableBytes() == 0, "nothing but the values was written");

    readAsText(fuzzing::toString(bytes, static_cast<size_t>(length)));
}
