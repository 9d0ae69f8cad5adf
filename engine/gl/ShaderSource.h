#pragma once

#include "core/src/String.h"

namespace engine {

// Returns a GLSL source ready to compile: every carriage return removed and, for a
// define list (null-terminated names), one "#define NAME 1" line per name in list
// order right after the "#version" line (at the start when there is none). A null list
// leaves the text as it is.
core::String prepareShaderSource(const char* source, const char* const* defines);

} // namespace engine
