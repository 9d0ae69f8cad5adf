// The engine's loaders, savers and lookups by file name refuse a name with a NUL byte,
// which the engine would take as the end of the name.
#include "EngineScript.h"

#include "support/ScriptCases.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::EngineScript;
using testing_support::expectRefused;

namespace {

class FileNameArguments : public EngineScript {};

} // namespace

TEST_F(FileNameArguments, ANameWithANulByteIsRefusedBeforeTheEngineSeesIt) {
    ok("texture = RenderableTexture.create(Image.create(1, 1)) processor = AssetProcessor.find('Texture', 'x.dds') "
       "source = SoundSource.create(AudioWorld.create()) renderer = Renderer.active()");
    const size_t callsBefore = renderer()->calls.size();
    // Cut at the NUL byte, each name would be a file the engine reads, writes or knows.
    expectRefused(run, {
        {"Mesh.load('a.mesh\\0x')", "load", 1, "a.mesh\\0x"},
        {"RenderableMesh.load('a.mesh\\0x')", "load", 1, "a.mesh\\0x"},
        {"Model.load('a.obj\\0x')", "load", 1, "a.obj\\0x"},
        {"Animation.load('a.fbx\\0x')", "load", 1, "a.fbx\\0x"},
        {"CollisionMesh.load('a.mesh\\0x')", "load", 1, "a.mesh\\0x"},
        {"RenderableTexture.load('a.dds\\0x')", "load", 1, "a.dds\\0x"},
        {"texture:save('a.dds\\0x')", "save", 1, "a.dds\\0x"},
        {"RenderableTexture.getTextureByFilename('a.dds\\0x')", "getTextureByFilename", 1, "a.dds\\0x"},
        {"MaterialLibrary.load('a.mtl\\0x')", "load", 1, "a.mtl\\0x"},
        {"ParticleSystem.load('a.ps\\0x')", "load", 1, "a.ps\\0x"},
        {"ParticleSystem.getParticleSystemByFilename('a.ps\\0x')", "getParticleSystemByFilename", 1, "a.ps\\0x"},
        {"Sample.load('a.wav\\0x')", "load", 1, "a.wav\\0x"},
        {"Sample.getSampleByFilename('a.wav\\0x')", "getSampleByFilename", 1, "a.wav\\0x"},
        {"source:playStream('a.ogg\\0x')", "playStream", 1, "a.ogg\\0x"},
        {"Font.load('a.png\\0x')", "load", 1, "a.png\\0x"},
        {"Font.loadTrueType('a.ttf\\0x', 12)", "loadTrueType", 1, "a.ttf\\0x"},
        {"RenderableShader.createSurfaceShader('broken.fx\\0x')", "createSurfaceShader", 1, "broken.fx\\0x"},
        {"RenderableShader.createSurfaceShader(nil, nil, nil, nil, 'a.fx\\0x')", "createSurfaceShader", 5,
         "a.fx\\0x"},
        {"RenderableShader.createPostProcessShader('a.fx\\0x')", "createPostProcessShader", 1, "a.fx\\0x"},
        {"AssetProcessor.find('Texture', 'a.dds\\0x')", "find", 2, "a.dds\\0x"},
        {"processor:processFile('a.dds\\0x')", "processFile", 1, "a.dds\\0x"},
        {"processor:getNativeFile('a.dds\\0x')", "getNativeFile", 1, "a.dds\\0x"},
        {"renderer:saveScreenShot('shot.png\\0x')", "saveScreenShot", 1, "shot.png\\0x"},
    });
    // Nothing reached the renderer: no shader, texture or screenshot was asked for.
    EXPECT_EQ(renderer()->calls.size(), callsBefore);
}
