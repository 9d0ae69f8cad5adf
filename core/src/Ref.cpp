#include "Ref.h"

namespace core {

// Constant-initialised, so it is usable from static initialisation on; its destructor
// deletes the remaining entries at exit.
HashMap<void*, int> refCounts;

int* addRef(void* object) {
    if (int* count = refCounts.find(object)) {
        ++*count;
        return count;
    }
    return &refCounts.insert(object, 1).value();
}

bool releaseRef(void* object) {
    int* count = refCounts.find(object);
    if (!count) {
        return false;
    }
    if (--*count > 0) {
        return false;
    }
    refCounts.erase(object);
    return true;
}

} // namespace core
