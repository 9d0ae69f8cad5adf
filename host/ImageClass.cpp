#include "CoreClasses.h"
#include "LuaBoundary.h"
#include "ScriptNumbers.h"

#include "bindings/Conversions.h"
#include "bindings/EngineClasses.h"

#include "core/src/Ref.h"

#include <cstring>

namespace {

using core::Image;

// The most bytes an image may hold: sizes are ints, and the pixels are counted in them.
const long long MAX_IMAGE_BYTES = 0x7FFFFFFF;

// Returns the number of bytes of the image's pixels.
size_t byteCount(const Image& image) {
    return static_cast<size_t>(image.getWidth()) * static_cast<size_t>(image.getHeight()) * 4;
}

int imageCreate(lua_State* L) {
    const int width = checkInt32(L, 1);
    const int height = checkInt32(L, 2);
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height * 4 > MAX_IMAGE_BYTES) {
        return luaL_error(L, "invalid size");
    }
    Image* image = nullptr;
    catchAndRaise(L, [&] { image = new Image(width, height); });
    pushObject(L, image);
    return 1;
}

int imageLoad(lua_State* L) {
    const char* name = checkFileName(L, 1);
    Image* image = nullptr;
    catchAndRaise(L, [&] {
        core::ScopedPtr<Image> loaded(new Image);
        loaded->load(name);
        image = loaded.release();
    });
    pushObject(L, image);
    return 1;
}

int imageSave(lua_State* L) {
    const Image* image = checkInstance<Image>(L, 1);
    const char* name = checkFileName(L, 2);
    // Only a missing flag takes the default; nil is refused like any other non-boolean.
    const bool withAlpha = lua_isnone(L, 3) || checkBoolean(L, 3);
    catchAndRaise(L, [&] { image->save(name, withAlpha); });
    return 0;
}

// Returns whether the rectangle at x, y of width by height lies inside the image; the
// sums are wide, so that no size wraps round into range.
bool holds(const Image& image, int x, int y, int width, int height) {
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 &&
           static_cast<long long>(x) + width <= image.getWidth() &&
           static_cast<long long>(y) + height <= image.getHeight();
}

int imageCopy(lua_State* L) {
    const Image* source = checkInstance<Image>(L, 1);
    const int x = checkInt32(L, 2);
    const int y = checkInt32(L, 3);
    const int width = checkInt32(L, 4);
    const int height = checkInt32(L, 5);
    Image* target = checkInstance<Image>(L, 6);
    const int dx = checkInt32(L, 7);
    const int dy = checkInt32(L, 8);
    if (!holds(*source, x, y, width, height)) {
        return luaL_error(L, "invalid source rectangle");
    }
    if (!holds(*target, dx, dy, width, height)) {
        return luaL_error(L, "invalid destination rectangle");
    }
    catchAndRaise(L, [&] {
        if (target == source) {
            // Within one image the rectangles may overlap: copying row by row would read
            // pixels already overwritten, so the source is copied first.
            const Image copy(*source);
            target->copy(dx, dy, copy, x, y, width, height);
        } else {
            target->copy(dx, dy, *source, x, y, width, height);
        }
    });
    return 0;
}

int imageGetWidth(lua_State* L) {
    lua_pushnumber(L, checkInstance<Image>(L, 1)->getWidth());
    return 1;
}

int imageGetHeight(lua_State* L) {
    lua_pushnumber(L, checkInstance<Image>(L, 1)->getHeight());
    return 1;
}

int imageSetPixel(lua_State* L) {
    Image* image = checkInstance<Image>(L, 1);
    const int x = checkInt32(L, 2);
    const int y = checkInt32(L, 3);
    const core::Vec4 colour = checkVec4(L, 4);
    if (!image->contains(x, y)) {
        return luaL_error(L, "coordinate out of range");
    }
    const uint8_t rgba[4] = {toColorByte(colour.x), toColorByte(colour.y), toColorByte(colour.z),
                             toColorByte(colour.w)};
    image->setPixel(x, y, rgba);
    return 0;
}

int imageGetPixel(lua_State* L) {
    const Image* image = checkInstance<Image>(L, 1);
    const int x = checkInt32(L, 2);
    const int y = checkInt32(L, 3);
    if (!image->contains(x, y)) {
        return luaL_error(L, "coordinate out of range");
    }
    uint8_t rgba[4];
    image->getPixel(x, y, rgba);
    pushVec4(L, core::Vec4(rgba[0], rgba[1], rgba[2], rgba[3]));
    return 1;
}

int imageSetImageData(lua_State* L) {
    Image* image = checkInstance<Image>(L, 1);
    size_t length = 0;
    const char* bytes = luaL_checklstring(L, 2, &length);
    if (length != byteCount(*image)) {
        return luaL_error(L, "invalid data size");
    }
    if (length > 0) {
        memcpy(image->getPixels(), bytes, length);
    }
    return 0;
}

int imageGetImageData(lua_State* L) {
    const Image* image = checkInstance<Image>(L, 1);
    const uint8_t* pixels = image->getPixels();
    lua_pushlstring(L, pixels ? reinterpret_cast<const char*>(pixels) : "", pixels ? byteCount(*image) : 0);
    return 1;
}

const luaL_Reg imageMethods[] = {
    {"create", imageCreate},
    {"load", imageLoad},
    {"save", imageSave},
    {"copy", imageCopy},
    {"getWidth", imageGetWidth},
    {"getHeight", imageGetHeight},
    {"setPixel", imageSetPixel},
    {"getPixel", imageGetPixel},
    {"setImageData", imageSetImageData},
    {"getImageData", imageGetImageData},
    {nullptr, nullptr},
};

const char* const imageProperties[] = {"Width", "Height", nullptr};
// An image's size is set when it is made.
const char* const imageReadOnly[] = {"Width", "Height", nullptr};

} // namespace

const ScriptClassDef IMAGE_CLASS = {"Image", ROOT_CLASS, imageMethods, imageProperties, imageReadOnly};
