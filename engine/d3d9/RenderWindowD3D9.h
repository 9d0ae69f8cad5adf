#pragma once

#include "engine/RenderWindow.h"

namespace engine {

// The Direct3D 9 render window; it holds nothing of its own.
class RenderWindowD3D9 : public RenderWindow {};

} // namespace engine
