// EngineSystems::configureAssetPipeline lives apart from the rest of the class because
// the converter it registers reads images through FreeImage, which only the Windows
// build has.
#include "EngineSystems.h"

#include "TextureAssetProcessorGLES2.h"

namespace engine {

void EngineSystems::configureAssetPipeline(int target) {
    if (target == ASSET_PIPELINE_GLES2) {
        registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga", new TextureAssetProcessorGLES2);
    }
}

} // namespace engine
