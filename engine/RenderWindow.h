#pragma once

namespace engine {

// A window that a renderer can draw into besides its own; the back ends' windows add
// nothing to it so far.
class RenderWindow {
public:
    virtual ~RenderWindow() = default;

protected:
    RenderWindow() = default;
    RenderWindow(const RenderWindow&) = delete;
    RenderWindow& operator=(const RenderWindow&) = delete;
};

} // namespace engine
