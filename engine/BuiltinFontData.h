#pragma once

#include <cstdint>

namespace engine {

// The two built-in font strips, made by tools/make-builtin-fonts: every glyph cell of
// the character set side by side, rows from the top.
// "fixedsys": 1224 x 15 pixels, one bit each (least significant bit first, set = opaque).
extern const uint8_t FIXEDSYS_STRIP[2295];
// "consolas": 1071 x 13 pixels, one alpha byte each.
extern const uint8_t CONSOLAS_STRIP[13923];

} // namespace engine
