#pragma once

#include "engine/RenderWindow.h"

namespace engine {

// A render window of the GL back end; it holds nothing.
class RenderWindowGL : public RenderWindow {};

} // namespace engine
