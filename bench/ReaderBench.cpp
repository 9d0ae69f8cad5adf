// Reading inputs of many items: a mesh record of many segments with distinct material
// names, and a text-data block of many properties, at 10,000 to 100,000 items. Prints
// the time per item at each size and its ratio to the time per item at 10,000 (flat
// reading keeps the ratio near 1). Run with scripts/bench.sh.
#include "core/src/ByteArrayInputStream.h"
#include "core/src/ByteArrayOutputStream.h"
#include "core/src/Clock.h"
#include "core/src/ConfigBlock.h"
#include "core/src/ConfigFile.h"
#include "core/src/Stream.h"
#include "engine/Material.h"
#include "engine/Mesh.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

double now() { return core::ticksToSeconds(core::getPerformanceCounter()); }

// Returns a mesh record of one triangle drawn by n segments, each with its own material.
std::string meshRecord(int n) {
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint32_t indices[3] = {0, 1, 2};
    std::unique_ptr<engine::Mesh> mesh(new engine::Mesh(3));
    mesh->setVertexArray(engine::VERTEX_POSITION, engine::VERTEX_FLOAT, 3, positions);
    mesh->setIndices(indices, 3);
    mesh->clearSegments();
    for (int i = 0; i < n; ++i) {
        engine::MeshSegment& segment = mesh->addSegment();
        segment.material = engine::Material::getMaterialByName(("material" + std::to_string(i)).c_str());
        segment.count = 1;
    }
    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    engine::Mesh::write(*mesh, out);
    return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getSize()));
}

// Returns the seconds to read the record and let its mesh and materials go.
double readMesh(const std::string& record) {
    const double start = now();
    core::ByteArrayInputStream in(record.data(), static_cast<int>(record.size()), false,
                                  core::BYTE_ORDER_LITTLE_ENDIAN);
    delete engine::Mesh::read(in);
    return now() - start;
}

// Returns the text of one block of n number properties.
std::string blockText(int n) {
    std::string text = "block {\n";
    for (int i = 0; i < n; ++i) {
        text += "\tproperty" + std::to_string(i) + " = " + std::to_string(i) + ",\n";
    }
    return text + "}\n";
}

double parseBlock(const std::string& text) {
    const double start = now();
    core::ConfigFile document;
    document.parse(text.c_str(), "bench");
    return now() - start;
}

// Prints the time per item at each size for one reader, against the time at the first.
template <typename Make, typename Read> void measure(const char* what, Make make, Read read) {
    double base = 0;
    for (int n : {10000, 20000, 50000, 100000}) {
        const std::string input = make(n);
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            const double t = read(input);
            best = t < best ? t : best;
        }
        const double perItem = best / n;
        if (base == 0) {
            base = perItem;
        }
        printf("%-34s %7d items %9.3f us/item  ratio to 10000: %.2f\n", what, n, perItem * 1e6, perItem / base);
    }
}

} // namespace

int main() {
    measure("mesh record, a material a segment", meshRecord, readMesh);
    measure("text data, properties of a block", blockText, parseBlock);
    return 0;
}
