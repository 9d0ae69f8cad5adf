#include "NodeNameTable.h"

#include "core/src/Array.h"
#include "core/src/HashMap.h"

namespace engine {

namespace {

// Both are constant-initialised, so they are valid from static initialisation to exit.
// The map finds a name's index without walking the table, which may hold every node
// name of a game.
core::Array<core::String> names;
core::HashMap<core::String, int> indices;

} // namespace

int NodeNameTable::findOrAdd(const char* name) {
    const core::String key(name ? name : "");
    if (const int* index = indices.find(key)) {
        return *index;
    }
    const int index = names.size();
    names.append(key);
    indices.insert(key, index);
    return index;
}

int NodeNameTable::find(const char* name) {
    const int* index = indices.find(core::String(name ? name : ""));
    return index ? *index : -1;
}

const core::String& NodeNameTable::getName(int index) { return names[index]; }

int NodeNameTable::getCount() { return names.size(); }

} // namespace engine
