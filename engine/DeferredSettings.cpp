/*
 * Collects renderer settings into one value, either a starting set or a copy of a renderer's
 * current state, so that two sets can be compared.
 */
#include "DeferredSettings.h"

namespace engine {

DeferredSettings DeferredSettings::initial(int width, int height) {
    DeferredSettings settings;
    // Only the viewport is set, with its corner at 0, 0; the other settings keep the values a new
    // DeferredSettings starts with.
    settings.viewport = Viewport{0, 0, width, height};
    return settings;
}

DeferredSettings DeferredSettings::of(const Renderer& renderer) {
    DeferredSettings settings;
    settings.viewport = renderer.getViewport();
    settings.clearColour = renderer.getClearColor();
    settings.wireframe = renderer.getWireframe();
    settings.diffuseMapping = renderer.getDiffuseMapping();
    settings.normalMapping = renderer.getNormalMapping();
    settings.renderMeshes = renderer.getRenderMeshes();
    settings.renderShadows = renderer.getRenderShadows();
    settings.textureFilter = renderer.getTextureFilter();
    settings.shadowQuality = renderer.getShadowQuality();
    return settings;
}

// Equal only when the four viewport numbers and every other setting that of copies match, so a
// setting added there has to be added here too or its changes would go unnoticed.
bool operator==(const DeferredSettings& a, const DeferredSettings& b) {
    const Viewport& v = a.viewport;
    const Viewport& w = b.viewport;
    return v.x == w.x && v.y == w.y && v.width == w.width && v.height == w.height &&
           a.clearColour == b.clearColour && a.wireframe == b.wireframe &&
           a.diffuseMapping == b.diffuseMapping && a.normalMapping == b.normalMapping &&
           a.renderMeshes == b.renderMeshes && a.renderShadows == b.renderShadows &&
           a.textureFilter == b.textureFilter && a.shadowQuality == b.shadowQuality;
}

} // namespace engine
