#pragma once

#include "core/src/Vec3.h"

namespace engine {

class Node;

// One contact of a character's move.
struct CharacterContact {
    Node* node;  // the node touched, or null
    core::Vec3 position;
    core::Vec3 normal;
};

// What a character's move ran into. The caller clears it before the move; a back end
// adds contacts through addContact, which keeps at most MAX_CONTACTS.
struct CharacterMoveResult {
    static constexpr int MAX_CONTACTS = 32;

    bool collisionSides;
    bool collisionUp;
    bool collisionDown;
    CharacterContact contacts[MAX_CONTACTS];
    int contactCount;

    // Makes a cleared result.
    CharacterMoveResult() { clear(); }
    // Sets the three flags false, every contact's node null and vectors zero, the count 0.
    void clear();
    // Appends a contact; returns false, keeping nothing, when MAX_CONTACTS are there.
    bool addContact(Node* node, const core::Vec3& position, const core::Vec3& normal);
};

// A character that walks through a dynamics world with collision but without being
// simulated as a body, made by the world and owned by its counted handles.
class CharacterController {
public:
    // Destroys the controller.
    virtual ~CharacterController() = default;
    CharacterController(const CharacterController&) = delete;
    CharacterController& operator=(const CharacterController&) = delete;

    // Puts the character at a position without moving it through the world.
    virtual void setPosition(const core::Vec3& position) = 0;
    // Returns the character's position.
    virtual core::Vec3 getPosition() = 0;
    // Moves the character by a displacement, stopping at what it runs into, and reports
    // the contacts in result when it is not null (the caller has cleared it).
    virtual void move(const core::Vec3& displacement, CharacterMoveResult* result) = 0;
    // Queues the character's shape for debug drawing.
    virtual void draw() = 0;

protected:
    CharacterController() = default;
};

} // namespace engine
