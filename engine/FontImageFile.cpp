// Fonts made from glyph-sheet image files. Images are read with FreeImage, which only
// the Windows build links, so this file is left out of the portable build.
#include "Font.h"

#include "core/src/Image.h"

namespace engine {

Font::Font(const char* imageFile, int cellWidth, int spacing) : Font() {
    requireRenderer(imageFile);
    requireSpacing(spacing);
    const core::Image sheet(imageFile);
    if (cellWidth < 1) {
        buildFromGlyphSheet(sheet, spacing);
    } else {
        buildFixedWidth(sheet, cellWidth, spacing);
    }
}

} // namespace engine
