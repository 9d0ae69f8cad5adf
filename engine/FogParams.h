#pragma once

namespace engine {

// Returns the two numbers of the linear fog amount d x a + b of a view depth d: 0 at
// the fog's start, 1 at its end. A range of no length makes the fog a step at its start
// instead of dividing by zero.
void linearFogParams(float start, float end, float params[2]);

} // namespace engine
