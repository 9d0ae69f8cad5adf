#pragma once

#include "core/src/String.h"

namespace engine {

// The process-wide table of node names through which animation tracks and animation
// controllers meet: a name's index is its position in the table. Names are never
// removed, so an index stays valid for the life of the process, and matching a track
// with a node costs one integer comparison instead of a string comparison.
class NodeNameTable {
public:
    // Returns the index of a name (compared byte for byte), appending it when missing.
    static int findOrAdd(const char* name);
    // Returns the index of a name, or -1.
    static int find(const char* name);
    // Returns the name at an index, which must lie in 0..count-1 (the reference holds
    // until the next name is added).
    static const core::String& getName(int index);
    // Returns the number of names.
    static int getCount();
};

} // namespace engine
