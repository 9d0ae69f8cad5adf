// The engine's loaders, savers and lookups by file name refuse a name with a NUL byte,
// which the engine would take as the end of the name, and one too long for a path.
#include "EngineScript.h"

#include "support/ScriptCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::EngineScript;
using testing_support::FileNameCase;
using testing_support::expectRefused;
using testing_support::expectRefusedAsTooLong;

namespace {

class FileNameArguments : public EngineScript {
protected:
    // Makes the objects that the calls below are made on.
    void makeObjects() {
        ok("texture = RenderableTexture.create(Image.create(1, 1)) processor = AssetProcessor.find('Texture', 'x.dds') "
           "source = SoundSource.create(AudioWorld.create()) renderer = Renderer.active()");
    }
};

// Every engine function that takes a file name; cut at the NUL byte, each name would be
// a file the engine reads, writes or knows.
const std::vector<FileNameCase>& engineFileNameCases() {
    static const std::vector<FileNameCase> cases = {
        {"Mesh.load($)", "load", 1, "a.mesh\\0x"},
        {"RenderableMesh.load($)", "load", 1, "a.mesh\\0x"},
        {"Model.load($)", "load", 1, "a.obj\\0x"},
        {"Animation.load($)", "load", 1, "a.fbx\\0x"},
        {"CollisionMesh.load($)", "load", 1, "a.mesh\\0x"},
        {"RenderableTexture.load($)", "load", 1, "a.dds\\0x"},
        {"texture:save($)", "save", 1, "a.dds\\0x"},
        {"RenderableTexture.getTextureByFilename($)", "getTextureByFilename", 1, "a.dds\\0x"},
        {"MaterialLibrary.load($)", "load", 1, "a.mtl\\0x"},
        {"ParticleSystem.load($)", "load", 1, "a.ps\\0x"},
        {"ParticleSystem.getParticleSystemByFilename($)", "getParticleSystemByFilename", 1, "a.ps\\0x"},
        {"Sample.load($)", "load", 1, "a.wav\\0x"},
        {"Sample.getSampleByFilename($)", "getSampleByFilename", 1, "a.wav\\0x"},
        {"source:playStream($)", "playStream", 1, "a.ogg\\0x"},
        {"Font.load($)", "load", 1, "a.png\\0x"},
        {"Font.loadTrueType($, 12)", "loadTrueType", 1, "a.ttf\\0x"},
        {"RenderableShader.createSurfaceShader($)", "createSurfaceShader", 1, "broken.fx\\0x"},
        {"RenderableShader.createSurfaceShader(nil, nil, nil, nil, $)", "createSurfaceShader", 5, "a.fx\\0x"},
        {"RenderableShader.createPostProcessShader($)", "createPostProcessShader", 1, "a.fx\\0x"},
        {"AssetProcessor.find('Texture', $)", "find", 2, "a.dds\\0x"},
        {"processor:processFile($)", "processFile", 1, "a.dds\\0x"},
        {"processor:getNativeFile($)", "getNativeFile", 1, "a.dds\\0x"},
        {"renderer:saveScreenShot($)", "saveScreenShot", 1, "shot.png\\0x"},
    };
    return cases;
}

} // namespace

TEST_F(FileNameArguments, ANameWithANulByteIsRefusedBeforeTheEngineSeesIt) {
    makeObjects();
    const size_t callsBefore = renderer()->calls.size();
    expectRefused(run, engineFileNameCases());
    // Nothing reached the renderer: no shader, texture or screenshot was asked for.
    EXPECT_EQ(renderer()->calls.size(), callsBefore);
}

TEST_F(FileNameArguments, ANameTooLongForAPathIsRefusedBeforeTheEngineSeesIt) {
    makeObjects();
    const size_t callsBefore = renderer()->calls.size();
    expectRefusedAsTooLong(run, engineFileNameCases());
    EXPECT_EQ(renderer()->calls.size(), callsBefore);
}
