// TrueType fonts rasterised with FreeType, plain or outlined.
#include "Font.h"

#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "core/src/Image.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace engine {

namespace {

// The outline's width around outlined glyphs, in pixels.
const float STROKE_WIDTH = 1.0f;
const int STROKE_MARGIN = 1;  // ceil(STROKE_WIDTH)
// The largest pixel size a TrueType font is rendered at.
const int MAX_TRUETYPE_SIZE = 1024;

// Each FreeType object is released when its owner goes out of scope, whatever throws.
struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct StrokerDeleter {
    void operator()(FT_Stroker stroker) const { FT_Stroker_Done(stroker); }
};
struct GlyphDeleter {
    void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
typedef std::unique_ptr<FT_LibraryRec_, LibraryDeleter> Library;
typedef std::unique_ptr<FT_FaceRec_, FaceDeleter> Face;
typedef std::unique_ptr<FT_StrokerRec_, StrokerDeleter> Stroker;
typedef std::unique_ptr<FT_GlyphRec_, GlyphDeleter> Glyph;

// One horizontal run of coverage from FreeType's direct span rendering, rows upward.
struct Span {
    int y, x, length, coverage;
};

void collectSpans(int y, int count, const FT_Span* spans, void* user) {
    std::vector<Span>& list = *static_cast<std::vector<Span>*>(user);
    for (int i = 0; i < count; ++i) {
        list.push_back(Span{y, spans[i].x, spans[i].len, spans[i].coverage});
    }
}

// Returns the anti-aliased spans of an outline.
std::vector<Span> renderSpans(FT_Library library, FT_Outline* outline) {
    std::vector<Span> spans;
    FT_Raster_Params params;
    memset(&params, 0, sizeof params);
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
    params.gray_spans = collectSpans;
    params.user = &spans;
    FT_Outline_Render(library, outline, &params);
    return spans;
}

// Calls draw(pixel, coverage) for every pixel of the spans that lies in the image, with
// FreeType's upward rows turned into the image's downward ones.
template <typename Draw> void paintSpans(core::Image& image, const std::vector<Span>& spans, Draw draw) {
    for (const Span& span : spans) {
        const int row = image.getHeight() - 1 - span.y;
        if (row < 0 || row >= image.getHeight()) {
            continue;
        }
        const int first = span.x > 0 ? span.x : 0;
        const int end = span.x + span.length < image.getWidth() ? span.x + span.length : image.getWidth();
        for (int x = first; x < end; ++x) {
            draw(image.getPixels() + (static_cast<size_t>(row) * image.getWidth() + x) * 4, span.coverage);
        }
    }
}

// A rasterised glyph: its record (without the atlas rectangle) and its image.
struct RasterGlyph {
    Font::Glyph record;
    core::Image image;
};

// Renders the loaded glyph's bitmap as white pixels whose alpha is the coverage.
void rasterisePlain(FT_GlyphSlot slot, RasterGlyph& out) {
    const FT_Bitmap& bitmap = slot->bitmap;
    const int width = static_cast<int>(bitmap.width);
    const int height = static_cast<int>(bitmap.rows);
    out.image = core::Image(width, height);
    for (int y = 0; y < height; ++y) {
        // A negative pitch stores the rows bottom first.
        const int row = bitmap.pitch >= 0 ? y : height - 1 - y;
        const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * (bitmap.pitch >= 0 ? bitmap.pitch : -bitmap.pitch);
        uint8_t* target = out.image.getPixels() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, target += 4) {
            target[0] = target[1] = target[2] = 255;
            target[3] = source[x];
        }
    }
    out.record.width = width;
    out.record.height = height;
    out.record.xOffset = slot->bitmap_left;
    out.record.yOffset = -slot->bitmap_top;
}

// Returns n 26.6 units rounded down or up to whole pixels.
int floorPixels(FT_Pos n) {
    return static_cast<int>(n >= 0 ? n / 64 : -((-n + 63) / 64));
}
int ceilPixels(FT_Pos n) {
    return -floorPixels(-n);
}

// Renders the loaded outline as white glyphs in a black outline; returns false when the
// fill has no coverage at all (the glyph then gets no record).
bool rasteriseOutlined(FT_Library library, FT_Stroker stroker, FT_GlyphSlot slot, RasterGlyph& out) {
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
        return false;
    }
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    const int xMin = floorPixels(box.xMin) - STROKE_MARGIN;
    const int yMin = floorPixels(box.yMin) - STROKE_MARGIN;
    const int xMax = ceilPixels(box.xMax) + STROKE_MARGIN;
    const int yMax = ceilPixels(box.yMax) + STROKE_MARGIN;

    FT_Glyph copy;
    if (FT_Get_Glyph(slot, &copy) != 0) {
        return false;
    }
    Glyph border(copy);
    FT_Glyph stroked = border.release();
    // StrokeBorder replaces the glyph by its stroked outline and frees the old one.
    if (FT_Glyph_StrokeBorder(&stroked, stroker, 0, 1) != 0 || stroked->format != FT_GLYPH_FORMAT_OUTLINE) {
        FT_Done_Glyph(stroked);
        return false;
    }
    border.reset(stroked);
    FT_Outline* borderOutline = &reinterpret_cast<FT_OutlineGlyph>(stroked)->outline;

    FT_Outline_Translate(&slot->outline, -xMin * 64, -yMin * 64);
    FT_Outline_Translate(borderOutline, -xMin * 64, -yMin * 64);
    const std::vector<Span> fill = renderSpans(library, &slot->outline);
    if (fill.empty()) {
        return false;
    }
    const std::vector<Span> outline = renderSpans(library, borderOutline);

    out.image = core::Image(xMax - xMin, yMax - yMin);
    paintSpans(out.image, outline, [](uint8_t* pixel, int coverage) {
        pixel[0] = pixel[1] = pixel[2] = 0;
        pixel[3] = static_cast<uint8_t>(coverage);
    });
    paintSpans(out.image, fill, [](uint8_t* pixel, int coverage) {
        for (int k = 0; k < 3; ++k) {
            pixel[k] = static_cast<uint8_t>(pixel[k] + ((255 - pixel[k]) * coverage + 127) / 255);
        }
        const int alpha = pixel[3] + coverage;
        pixel[3] = static_cast<uint8_t>(alpha < 255 ? alpha : 255);
    });
    out.record.width = xMax - xMin;
    out.record.height = yMax - yMin;
    out.record.xOffset = xMin;
    out.record.yOffset = -yMax;
    return true;
}

// Returns whether a byte is a character of the set (byte 0 counts, as the empty string
// that every set contains).
bool inCharacterSet(int c) {
    if (c == 0) {
        return true;
    }
    const uint8_t* set = Font::getCharacterSet();
    return memchr(set, c, Font::CHARACTER_COUNT) != nullptr;
}

} // namespace

Font* Font::loadTrueType(const char* fileName, int pixelSize, int style) {
    requireRenderer(fileName);
    // Far smaller sizes already make glyphs wider than the atlas; this bound keeps
    // FreeType from rendering huge bitmaps before that is found.
    if (pixelSize < 1 || pixelSize > MAX_TRUETYPE_SIZE) {
        throw core::Exception("Invalid font size %d for %s", pixelSize, fileName);
    }
    FT_Library rawLibrary = nullptr;
    FT_Error error = FT_Init_FreeType(&rawLibrary);
    if (error != 0) {
        throw core::Exception("FT_Init_FreeType failed with error code %d", error);
    }
    Library library(rawLibrary);

    int size = 0;
    std::unique_ptr<char[]> bytes(core::readFile(fileName, size));
    FT_Face rawFace = nullptr;
    error = FT_New_Memory_Face(library.get(), reinterpret_cast<const FT_Byte*>(bytes.get()), size, 0, &rawFace);
    if (error != 0) {
        throw core::Exception("FT_New_Face failed with error code %d", error);
    }
    Face face(rawFace);
    const FT_F26Dot6 size26 = static_cast<FT_F26Dot6>(pixelSize) * 64;
    error = FT_Set_Char_Size(face.get(), size26, size26, 72, 72);
    if (error != 0) {
        throw core::Exception("FT_Set_Char_Size failed with error code %d", error);
    }
    Stroker stroker;
    if (style == FONT_STYLE_STROKE) {
        FT_Stroker rawStroker = nullptr;
        if (FT_Stroker_New(library.get(), &rawStroker) == 0) {
            stroker.reset(rawStroker);
            FT_Stroker_Set(rawStroker, static_cast<FT_Fixed>(STROKE_WIDTH * 64), FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
        }
    }

    std::unique_ptr<Font> font(new Font());
    std::vector<RasterGlyph> glyphs(256);
    for (int c = 0; c < 256; ++c) {
        const bool space = c == ' ';
        if (!space && !inCharacterSet(c)) {
            continue;
        }
        const FT_UInt index = FT_Get_Char_Index(face.get(), static_cast<FT_ULong>(c));
        RasterGlyph& glyph = glyphs[c];
        memset(&glyph.record, 0, sizeof glyph.record);
        bool made = false;
        if (style == FONT_STYLE_STROKE && !space) {
            made = stroker && FT_Load_Glyph(face.get(), index, FT_LOAD_NO_BITMAP) == 0 &&
                   rasteriseOutlined(library.get(), stroker.get(), face->glyph, glyph);
        } else if (FT_Load_Glyph(face.get(), index, FT_LOAD_RENDER) == 0 &&
                   face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            rasterisePlain(face->glyph, glyph);
            made = true;
        }
        if (!made) {
            glyph.image = core::Image();
            memset(&glyph.record, 0, sizeof glyph.record);
            continue;
        }
        glyph.record.advance = static_cast<int>(face->glyph->advance.x / 64);
        if (glyph.record.width > ATLAS_WIDTH) {
            throw core::Exception("Glyph of byte %d is %d pixels wide, wider than the %d-pixel font atlas", c,
                                  glyph.record.width, ATLAS_WIDTH);
        }
    }

    // Shelf packing in byte order, without gaps.
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    int places[256][2];
    for (int c = 0; c < 256; ++c) {
        const Font::Glyph& record = glyphs[c].record;
        if (record.width <= 0) {
            continue;
        }
        if (x + record.width > ATLAS_WIDTH) {
            y += rowHeight;
            x = 0;
            rowHeight = 0;
        }
        places[c][0] = x;
        places[c][1] = y;
        x += record.width;
        rowHeight = record.height > rowHeight ? record.height : rowHeight;
    }
    const int height = atlasHeight(static_cast<int64_t>(y) + rowHeight);
    core::Image atlas(ATLAS_WIDTH, height);
    int maxBearing = 0;
    for (int c = 0; c < 256; ++c) {
        Font::Glyph record = glyphs[c].record;
        if (record.width > 0) {
            atlas.copy(places[c][0], places[c][1], glyphs[c].image, 0, 0, record.width, record.height);
            record.uMin = static_cast<float>(places[c][0]) / ATLAS_WIDTH;
            record.vMin = static_cast<float>(places[c][1]) / height;
            record.uMax = static_cast<float>(places[c][0] + record.width) / ATLAS_WIDTH;
            record.vMax = static_cast<float>(places[c][1] + record.height) / height;
        }
        font->m_glyphs[c] = record;
        maxBearing = -record.yOffset > maxBearing ? -record.yOffset : maxBearing;
    }
    font->m_lineHeight = static_cast<int>(face->size->metrics.height >> 6);
    font->m_maxBearing = maxBearing;
    font->setAtlas(atlas);
    return font.release();
}

} // namespace engine
