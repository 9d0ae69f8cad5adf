#include "CharacterController.h"

namespace engine {

void CharacterMoveResult::clear() {
    collisionSides = false;
    collisionUp = false;
    collisionDown = false;
    for (CharacterContact& contact : contacts) {
        contact = CharacterContact{nullptr, core::Vec3(), core::Vec3()};
    }
    contactCount = 0;
}

bool CharacterMoveResult::addContact(Node* node, const core::Vec3& position, const core::Vec3& normal) {
    // A result that a caller filled by hand may hold any count; only an index inside the
    // array may be written.
    if (contactCount < 0 || contactCount >= MAX_CONTACTS) {
        return false;
    }
    contacts[contactCount++] = CharacterContact{node, position, normal};
    return true;
}

} // namespace engine
