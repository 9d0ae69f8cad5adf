#pragma once

#include "GLFunctions.h"

#include "engine/RenderableShader.h"

namespace engine {

class ShaderProgramGL;

// A GL surface shader (the programs of the geometry, material, unlit and shadow passes
// in their skinning, normal-map and alpha-test variants) or a post-process shader (one
// full-screen program in slot 0).
class RenderableShaderGL : public RenderableShader {
public:
    static constexpr int SLOT_COUNT = 38;
    // The first slot of each pass; the variants add 1 for skinning, 2 for normal
    // mapping and 4 for alpha testing.
    static constexpr int SLOT_GEOMETRY = 0;
    static constexpr int SLOT_MATERIAL = 8;
    static constexpr int SLOT_UNLIT = 16;
    static constexpr int SLOT_SHADOW = 32;
    static constexpr int SLOT_SKINNING = 1;
    static constexpr int SLOT_NORMAL_MAP = 2;
    static constexpr int SLOT_ALPHA_TEST = 4;

    // Makes a shader with every slot empty.
    RenderableShaderGL();
    // Frees the programs.
    ~RenderableShaderGL() override;

    // Builds the sixteen surface programs from a vertex file and the geometry,
    // material, unlit and shadow fragment files (null: "shaders/gl/Mesh.vsh",
    // "shaders/gl/MeshGeometry.fsh", "shaders/gl/MeshMaterial.fsh",
    // "shaders/gl/MeshUnlit.fsh", "shaders/gl/MeshShadow.fsh"). A compile or link error
    // passes on and leaves the slots as they were.
    void initSurfaceShader(const char* vertex, const char* geometry, const char* material, const char* unlit,
                           const char* shadow) override;
    // Builds slot 0 from "shaders/gl/PostProcess.vsh" and a fragment file; on failure
    // the slots stay as they were.
    void initPostProcessShader(const char* fragment) override;

    // Returns the program of a slot, or null.
    ShaderProgramGL* getProgram(int slot) const { return slot >= 0 && slot < SLOT_COUNT ? m_programs[slot] : nullptr; }

private:
    // Replaces every slot with those of programs, freeing the old ones.
    void replacePrograms(ShaderProgramGL* programs[SLOT_COUNT]);

    ShaderProgramGL* m_programs[SLOT_COUNT];
};

} // namespace engine
