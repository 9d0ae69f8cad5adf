#pragma once

namespace engine {

class Node;

// The component types, which are also the node's slot numbers.
enum ComponentType {
    COMPONENT_RENDER_ENTITY = 0,
    COMPONENT_RIGID_BODY = 1,
    COMPONENT_SOUND_SOURCE = 2,
    COMPONENT_SLOT_COUNT = 3,
};

// Something that rides on a node: a render entity, a rigid body or a sound source.
// Components are shared through counted handles (core::Ref); a node's slot holds one.
class Component {
public:
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    // Destroys the component; by then no node holds it.
    virtual ~Component() = default;

    // Is told that owner has taken the component into a slot (the owner is already set).
    virtual void attach(Node* owner) {}
    // Is told that the owner is letting the component go (the owner is still set).
    virtual void detach() {}

    // Returns the node whose slot holds the component, or null.
    Node* getOwner() const { return m_owner; }
    // Returns the ComponentType.
    int getComponentType() const { return m_type; }

protected:
    // Makes an unattached component of a ComponentType.
    explicit Component(int type) : m_owner(nullptr), m_type(type) {}

private:
    // The node sets and clears the owner around attach and detach.
    friend class Node;

    Node* m_owner;
    int m_type;
};

} // namespace engine
