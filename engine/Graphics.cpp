#include "Graphics.h"

namespace engine {

Graphics* Graphics::s_instance = nullptr;

} // namespace engine
