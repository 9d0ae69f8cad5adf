// World transform updates of node trees after their roots move: 256 skeletons of 64
// bones each (binary trees six levels deep), every bone's world matrix read parents
// first (no bone climbs) and leaves first (each leaf brings its stale ancestors up to
// date), and one chain of 4096 nodes read from the bottom. The baseline is the same
// matrix work over contiguous arrays of local matrices and parent indices. Prints
// microseconds per update for each and the ratios to the baseline. Run with
// scripts/bench.sh.
#include "StepTimer.h"

#include "core/src/Mat3.h"
#include "core/src/Mat4x3.h"
#include "engine/Node.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const int SKELETONS = 256;
const int BONES = 64;
const int CHAIN = 4096;

core::Mat4x3 localOf(int i) {
    const float angle = 0.01f * static_cast<float>(i % 97);
    return core::Mat4x3(core::Mat3::rotationY(angle), core::Vec3(0.1f, 1.0f, 0.0f));
}

// Nodes whose parents come before them, with each node's parent index (-1 for a root).
struct Forest {
    explicit Forest(const std::vector<int>& parents) : nodes(parents.size()), parents(parents) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            nodes[i].setLocalTransform(localOf(static_cast<int>(i)));
            if (parents[i] >= 0) {
                nodes[i].addTo(&nodes[parents[i]]);
            }
        }
    }
    void moveRoots() {
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (parents[i] < 0) {
                nodes[i].move(core::Vec3(0.0f, 0.0f, 0.001f));
            }
        }
    }
    std::vector<engine::Node> nodes;
    std::vector<int> parents;
};

// The same products and inverses, parents first, over plain arrays.
struct PlainForest {
    explicit PlainForest(const std::vector<int>& parents)
        : locals(parents.size()), worlds(parents.size()), inverses(parents.size()), parents(parents) {
        for (size_t i = 0; i < locals.size(); ++i) {
            locals[i] = localOf(static_cast<int>(i));
        }
    }
    void update() {
        for (size_t i = 0; i < locals.size(); ++i) {
            if (parents[i] < 0) {
                locals[i].translation.z += 0.001f;
                worlds[i] = locals[i];
            } else {
                worlds[i] = locals[i] * worlds[parents[i]];
            }
            inverses[i] = worlds[i];
            inverses[i].inverse();
        }
    }
    std::vector<core::Mat4x3> locals;
    std::vector<core::Mat4x3> worlds;
    std::vector<core::Mat4x3> inverses;
    std::vector<int> parents;
};

std::vector<int> skeletonParents() {
    std::vector<int> parents;
    for (int s = 0; s < SKELETONS; ++s) {
        for (int b = 0; b < BONES; ++b) {
            parents.push_back(b == 0 ? -1 : s * BONES + (b - 1) / 2);
        }
    }
    return parents;
}

std::vector<int> chainParents() {
    std::vector<int> parents;
    for (int i = 0; i < CHAIN; ++i) {
        parents.push_back(i - 1);
    }
    return parents;
}

void print(const char* name, int nodes, double seconds, double baseline) {
    printf("%-28s %6d nodes %10.2f us/update %8.2f ns/node  x plain %.2f\n", name, nodes, seconds * 1e6,
           seconds * 1e9 / nodes, seconds / baseline);
}

} // namespace

int main() {
    float checksum = 0.0f;
    {
        Forest forest(skeletonParents());
        PlainForest plain(skeletonParents());
        const int count = static_cast<int>(forest.nodes.size());
        const double baseline = bench::secondsPerStep([&] { plain.update(); });
        const double parentsFirst = bench::secondsPerStep([&] {
            forest.moveRoots();
            for (int i = 0; i < count; ++i) {
                checksum += forest.nodes[i].getLocalToWorldMatrix().translation.x;
            }
        });
        const double leavesFirst = bench::secondsPerStep([&] {
            forest.moveRoots();
            for (int i = count - 1; i >= 0; --i) {
                checksum += forest.nodes[i].getLocalToWorldMatrix().translation.x;
            }
        });
        print("skeletons, plain arrays", count, baseline, baseline);
        print("skeletons, parents first", count, parentsFirst, baseline);
        print("skeletons, leaves first", count, leavesFirst, baseline);
    }
    {
        Forest chain(chainParents());
        PlainForest plain(chainParents());
        const double baseline = bench::secondsPerStep([&] { plain.update(); });
        const double fromBottom = bench::secondsPerStep([&] {
            chain.moveRoots();
            checksum += chain.nodes.back().getLocalToWorldMatrix().translation.x;
        });
        print("chain, plain arrays", CHAIN, baseline, baseline);
        print("chain, read from the bottom", CHAIN, fromBottom, baseline);
        checksum += plain.worlds.back().translation.x + plain.inverses.back().translation.x;
    }
    // Printing a result keeps the work from being optimised away.
    printf("checksum %.3f\n", static_cast<double>(checksum));
    return 0;
}
