/*
 * Builds the GL programs of a surface or post-process shader and keeps them in numbered slots. For
 * a surface shader, twelve shader objects are compiled from five files with different defines,
 * then linked in sixteen vertex and fragment pairs taken from a table. New programs gather in a
 * local set and move into the slots only when the last one has linked, so an exception frees the
 * new ones and leaves the old in use.
 */
#include "RenderableShaderGL.h"

#include "ShaderProgramGL.h"

#include "core/src/Exception.h"

namespace engine {

namespace {

// The compiled shaders of a surface shader, by variant; deleted when it goes (the
// linked programs keep what they use).
enum SurfaceShaderObject {
    // These values index both ShaderObjects::shaders and the sources table in initSurfaceShader,
    // so the order here and the rows there must change together.
    VERTEX_PLAIN,
    VERTEX_SKINNING,
    VERTEX_NORMAL_MAP,
    VERTEX_NORMAL_MAP_SKINNING,
    GEOMETRY_PLAIN,
    GEOMETRY_NORMAL_MAP,
    GEOMETRY_ALPHA_TEST,
    GEOMETRY_NORMAL_MAP_ALPHA_TEST,
    MATERIAL_PLAIN,
    UNLIT_PLAIN,
    SHADOW_PLAIN,
    SHADOW_ALPHA_TEST,
    SURFACE_SHADER_OBJECT_COUNT,
};

struct ShaderObjects {
    GLuint shaders[SURFACE_SHADER_OBJECT_COUNT] = {};
    ~ShaderObjects() {
        for (GLuint shader : shaders) {
            if (shader) {
                glDeleteShader(shader);
            }
        }
    }
};

// The programs being built, freed unless they are handed over.
struct ProgramSet {
    // Slots without a program stay null, which delete accepts.
    ShaderProgramGL* programs[RenderableShaderGL::SLOT_COUNT] = {};
    ~ProgramSet() {
        for (ShaderProgramGL* program : programs) {
            delete program;
        }
    }
};

// Which vertex and fragment shader each filled slot links.
struct SlotRecipe {
    int slot;
    int vertex;
    int fragment;
};

// Slot numbers are sums of the pass and variant constants: 7 is geometry 0 + skinning 1 + normal
// map 2 + alpha test 4, and 37 is shadow 32 + 1 + 4. The slots not listed, such as 10 to 15, 34
// and 35, stay null.
const SlotRecipe surfaceSlots[16] = {
    {0, VERTEX_PLAIN, GEOMETRY_PLAIN},
    {1, VERTEX_SKINNING, GEOMETRY_PLAIN},
    {2, VERTEX_NORMAL_MAP, GEOMETRY_NORMAL_MAP},
    {3, VERTEX_NORMAL_MAP_SKINNING, GEOMETRY_NORMAL_MAP},
    {4, VERTEX_PLAIN, GEOMETRY_ALPHA_TEST},
    {5, VERTEX_SKINNING, GEOMETRY_ALPHA_TEST},
    {6, VERTEX_NORMAL_MAP, GEOMETRY_NORMAL_MAP_ALPHA_TEST},
    {7, VERTEX_NORMAL_MAP_SKINNING, GEOMETRY_NORMAL_MAP_ALPHA_TEST},
    {8, VERTEX_PLAIN, MATERIAL_PLAIN},
    {9, VERTEX_SKINNING, MATERIAL_PLAIN},
    {16, VERTEX_PLAIN, UNLIT_PLAIN},
    {17, VERTEX_SKINNING, UNLIT_PLAIN},
    {32, VERTEX_PLAIN, SHADOW_PLAIN},
    {33, VERTEX_SKINNING, SHADOW_PLAIN},
    {36, VERTEX_PLAIN, SHADOW_ALPHA_TEST},
    {37, VERTEX_SKINNING, SHADOW_ALPHA_TEST},
};

} // namespace

RenderableShaderGL::RenderableShaderGL() {
    // The array holds plain pointers without initialisers, and the destructor deletes each one, so
    // they must be null from the start.
    for (ShaderProgramGL*& program : m_programs) {
        program = nullptr;
    }
}

RenderableShaderGL::~RenderableShaderGL() {
    for (ShaderProgramGL* program : m_programs) {
        delete program;
    }
}

// Takes ownership of the programs passed in and nulls the caller's entries, so a ProgramSet frees
// nothing afterwards. Slots that are null in the new set are emptied too: turning a surface shader
// into a post-process shader leaves only slot 0 filled.
void RenderableShaderGL::replacePrograms(ShaderProgramGL* programs[SLOT_COUNT]) {
    for (int i = 0; i < SLOT_COUNT; ++i) {
        delete m_programs[i];
        m_programs[i] = programs[i];
        programs[i] = nullptr;
    }
}

void RenderableShaderGL::initSurfaceShader(const char* vertex, const char* geometry, const char* material,
                                           const char* unlit, const char* shadow) {
    vertex = vertex ? vertex : "shaders/gl/Mesh.vsh";
    geometry = geometry ? geometry : "shaders/gl/MeshGeometry.fsh";
    material = material ? material : "shaders/gl/MeshMaterial.fsh";
    unlit = unlit ? unlit : "shaders/gl/MeshUnlit.fsh";
    shadow = shadow ? shadow : "shaders/gl/MeshShadow.fsh";

    // Each list of defines ends with a null pointer; a null list means the plain variant.
    static const char* const skinning[] = {"SKINNING", nullptr};
    static const char* const normalMap[] = {"NORMAL_MAP", nullptr};
    static const char* const normalMapSkinning[] = {"NORMAL_MAP", "SKINNING", nullptr};
    static const char* const alphaTest[] = {"ALPHA_TEST", nullptr};
    static const char* const normalMapAlphaTest[] = {"NORMAL_MAP", "ALPHA_TEST", nullptr};
    const struct {
        const char* file;
        GLenum type;
        const char* const* defines;
    } sources[SURFACE_SHADER_OBJECT_COUNT] = {
        {vertex, GL_VERTEX_SHADER, nullptr},
        {vertex, GL_VERTEX_SHADER, skinning},
        {vertex, GL_VERTEX_SHADER, normalMap},
        {vertex, GL_VERTEX_SHADER, normalMapSkinning},
        {geometry, GL_FRAGMENT_SHADER, nullptr},
        {geometry, GL_FRAGMENT_SHADER, normalMap},
        {geometry, GL_FRAGMENT_SHADER, alphaTest},
        {geometry, GL_FRAGMENT_SHADER, normalMapAlphaTest},
        {material, GL_FRAGMENT_SHADER, nullptr},
        {unlit, GL_FRAGMENT_SHADER, nullptr},
        {shadow, GL_FRAGMENT_SHADER, nullptr},
        {shadow, GL_FRAGMENT_SHADER, alphaTest},
    };
    // Declared before the programs, so it is destroyed after them, whether the method returns or
    // throws.
    ShaderObjects objects;
    for (int i = 0; i < SURFACE_SHADER_OBJECT_COUNT; ++i) {
        objects.shaders[i] = loadShaderFileGL(sources[i].file, sources[i].type, sources[i].defines);
    }
    ProgramSet built;
    for (const SlotRecipe& recipe : surfaceSlots) {
        // Stored in the set before linking, so a program whose link throws is freed with the
        // others.
        built.programs[recipe.slot] = new ShaderProgramGL;
        built.programs[recipe.slot]->createFromShaders(objects.shaders[recipe.vertex], objects.shaders[recipe.fragment]);
    }
    replacePrograms(built.programs);
}

void RenderableShaderGL::initPostProcessShader(const char* fragment) {
    if (!fragment || !*fragment) {
        throw core::Exception("No fragment shader file for a post-process shader");
    }
    ProgramSet built;
    built.programs[0] = new ShaderProgramGL;
    built.programs[0]->loadFromFiles("shaders/gl/PostProcess.vsh", fragment);
    replacePrograms(built.programs);
}

} // namespace engine
