/*
 * Checks how the engine's classes are made known to Lua by comparing the definitions in
 * ENGINE_CLASSES, and the class tables found in the Lua registry, with a table of expectations
 * written out by hand. Small definitions made on the spot show when registration fails, and
 * scripts show inheritance and properties at work. The option tables, which pair names with
 * numbers, are compared entry by entry. The expected classes stand in registration order, because
 * the first test matches the two lists by index.
 */
#include "support/RecordingRenderer.h"
#include "support/ScriptRunState.h"

#include "bindings/EngineClasses.h"
#include "bindings/OptionTables.h"

#include "host/LuaObject.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using testing_support::ScriptRunState;

namespace {

// The engine classes as the scripts must find them: base, the number of methods of
// the class's own list and its own properties, of which those in readOnly have a getter
// alone.
struct ClassCase {
    // Serves as the global's name, as the registry key and as the table's type field, all of which
    // are checked.
    const char* name;
    const char* base;
    // Counts the class's own list, accessors included, but not methods taken from its base: Camera
    // has 12 here and still answers Node's methods.
    int methods;
    // Compared as a list, so the order must be that of the definition too.
    std::vector<std::string> properties;
    // A subset of the properties above. The empty default lets most rows leave it out.
    std::set<std::string> readOnly = {};
};

// Built on the first call and kept, so the reference stays valid for the callers that loop over
// it.
const std::vector<ClassCase>& classCases() {
    // A new class needs its row at the index it has in ENGINE_CLASSES, and the count of 47 in the
    // first test raised in both places. A base stands before the classes derived from it, as Node
    // does before Camera.
    static const std::vector<ClassCase> cases = {
        {"EngineSystems", "zorva.root_class", 2, {}},
        {"Renderer", "zorva.root_class", 52,
         {"ClearColor", "Wireframe", "AmbientOcclusion", "SSAOQuality", "Fog", "DiffuseMapping", "NormalMapping",
          "TextureFilter", "FXAA", "RenderMeshes", "RenderShadows", "ShadowQuality", "DrawNormalBuffer",
          "DrawGlossinessBuffer", "DrawLightBuffer", "DrawAmbientOcclusionBuffer", "DrawStats"}},
        {"Scene", "zorva.root_class", 10, {}},
        {"Node", "zorva.root_class", 28,
         {"Name", "Position", "Rotation", "Transform", "RenderEntity", "RigidBody", "SoundSource"}},
        {"Camera", "Node", 12, {}},
        {"CameraControls", "zorva.root_class", 6, {}},
        {"Mesh", "zorva.root_class", 41, {}},
        {"RenderableMesh", "zorva.root_class", 6, {}},
        {"RenderableTexture", "zorva.root_class", 7, {}},
        {"RenderableShader", "zorva.root_class", 2, {}},
        {"RenderBuffer", "zorva.root_class", 3, {}},
        {"RenderWindow", "zorva.root_class", 1, {}},
        {"RenderEntity", "zorva.root_class", 9, {"DrawBoundBox", "Hidden", "SortOffset"}},
        {"MeshEntity", "RenderEntity", 19, {"EmissiveColor", "CastShadow", "StaticShadow", "DrawNormals", "DrawTangents"}},
        {"Skeleton", "zorva.root_class", 0, {}},
        {"LightEntity", "RenderEntity", 20,
         {"LightColor", "LightRange", "SpotAngle", "SpotSharpness", "CastShadow", "MaxShadowDistance", "ShadowMapSize",
          "PrimaryLight"}},
        {"ParticleEntity", "RenderEntity", 7, {}},
        {"ParticleSystem", "zorva.root_class", 6, {}},
        {"ParticleEmitter", "zorva.root_class", 57,
         {"EmissionRate", "EmissionTime", "MaxParticles", "SpawnBurst", "SprayAngle", "BoxMin", "BoxMax", "Mesh",
          "Skeleton", "Velocity", "Texture", "FrameRate", "FrameSize", "FrameCount", "Lifetime", "Color",
          "ColorAnimation", "Opacity", "FadeIn", "FadeOut", "Size", "Gravity", "AirResistance", "RotationSpeed",
          "BlendMode", "ObjectSpace", "ClampToGroundPlane", "DepthBias"}},
        {"MeshCDF", "zorva.root_class", 1, {}},
        {"Model", "zorva.root_class", 7, {}},
        {"Material", "zorva.root_class", 32,
         {"Name", "DiffuseMap", "SpecularMap", "NormalMap", "Shader", "DoubleSided", "Lighting", "AlphaTest",
          "BlendMode", "TextureAddressMode", "Glossiness", "DepthBias"}},
        {"MaterialLibrary", "zorva.root_class", 4, {}},
        {"Font", "zorva.root_class", 7, {}},
        {"Animation", "zorva.root_class", 9, {"Name", "FramesPerSecond", "FrameCount", "Length"}, {"Length"}},
        {"AnimationController", "zorva.root_class", 11, {}},
        {"AnimationState", "zorva.root_class", 16,
         {"Animation", "Name", "Layer", "Time", "Weight", "Speed", "Loop", "Enabled"}, {"Name"}},
        {"AssetProcessor", "zorva.root_class", 5, {}},
        {"DebugDraw", "zorva.root_class", 7, {}},
        {"ImmediateMode", "zorva.root_class", 26, {}},
        {"Graphics", "zorva.root_class", 4, {}},
        {"PhysicsEngine", "zorva.root_class", 1, {}},
        {"DynamicsWorld", "zorva.root_class", 6, {}},
        {"CollisionMesh", "zorva.root_class", 2, {}},
        {"CollisionShape", "zorva.root_class", 4, {}},
        {"PlaneShape", "CollisionShape", 0, {}},
        {"BoxShape", "CollisionShape", 0, {}},
        {"SphereShape", "CollisionShape", 0, {}},
        {"MeshShape", "CollisionShape", 0, {}},
        {"RigidBody", "zorva.root_class", 19,
         {"Material", "Mass", "Position", "LinearVelocity", "AngularVelocity", "LinearDamping", "AngularDamping"}},
        {"PhysicsMaterial", "zorva.root_class", 7, {"Restitution", "StaticFriction", "DynamicFriction"}},
        {"CharacterController", "zorva.root_class", 5, {}},
        {"AudioEngine", "zorva.root_class", 4, {}},
        {"AudioWorld", "zorva.root_class", 3, {}},
        {"AudioListener", "Node", 3, {}},
        {"Sample", "zorva.root_class", 3, {}},
        {"SoundSource", "zorva.root_class", 17, {"Volume", "MinDistance", "MaxDistance", "Loop"}},
    };
    return cases;
}

// The list ends at the entry whose name is null. A null list, or one that starts with its end
// marker, counts as 0.
int countMethods(const luaL_Reg* methods) {
    int n = 0;
    for (; methods && methods[n].name; ++n) {
    }
    return n;
}

// Reads up to the null pointer that ends the list. A class without a property list gives an empty
// vector, which is what a row with {} expects.
std::vector<std::string> ownProperties(const ScriptClassDef& def) {
    std::vector<std::string> names;
    for (const char* const* p = def.properties; p && *p; ++p) {
        names.push_back(*p);
    }
    return names;
}

class Registrar : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so globals set by one test's scripts are not
    // there in the next.
    ScriptRunState run;
};

} // namespace

TEST_F(Registrar, EveryClassIsRegisteredInOrderWithItsBaseMethodsAndProperties) {
    const std::vector<ClassCase>& cases = classCases();
    // Both sizes are asserted, since the loop below uses one index for both lists and would read
    // past the end of the shorter one.
    ASSERT_EQ(ENGINE_CLASS_COUNT, 47);
    ASSERT_EQ(cases.size(), 47u);
    // Two constants name the root class, and their texts must agree, because the class is looked
    // up in the registry by its name.
    EXPECT_STREQ(ROOT_CLASS, ROOT_CLASS_KEY);
    for (int i = 0; i < ENGINE_CLASS_COUNT; ++i) {
        const ClassCase& c = cases[static_cast<size_t>(i)];
        const ScriptClassDef& def = *ENGINE_CLASSES[i];
        // Asserted and not just expected: one class missing or out of place shifts all that
        // follow, and the rest of the output would be noise.
        ASSERT_STREQ(def.name, c.name) << "class " << i;
        EXPECT_STREQ(def.base, c.base) << c.name;
        // A Lua expression that finds the class table, such as debug.getregistry()['Node'], to be
        // put into the scripts below.
        const std::string table = "debug.getregistry()['" + std::string(c.name) + "']";
        // The global and the registry entry must be one and the same table, not two with equal
        // contents.
        EXPECT_EQ(run.eval("rawequal(" + std::string(c.name) + ", " + table + ")"), "true") << c.name;
        // Read with rawget, so a type inherited from the base through a metatable would not pass
        // for the class's own.
        EXPECT_EQ(run.eval("rawget(" + table + ", 'type')"), c.name);
        EXPECT_EQ(run.eval("rawequal(rawget(" + table + ", 'baseclass'), debug.getregistry()['" + c.base + "'])"),
                  "true")
            << c.name;
        // Every class answers the root class's functions.
        EXPECT_EQ(run.eval("type(rawget(" + table + ", 'isDisposed'))"), "function") << c.name;
        // Counted in the C++ definition and not in the Lua table, which also holds functions from
        // elsewhere, such as isDisposed.
        EXPECT_EQ(countMethods(def.methods), c.methods) << c.name;
        EXPECT_EQ(ownProperties(def), c.properties) << c.name;
    }
}

TEST_F(Registrar, BothAccessorsOfEveryPropertyAreMethodsOfItsClass) {
    for (const ClassCase& c : classCases()) {
        // The class's whole properties table, its base's included.
        std::set<std::string> expected(c.properties.begin(), c.properties.end());
        std::set<std::string> readOnly = c.readOnly;
        // One step up is enough, because no base in the table has a base of its own apart from the
        // root class. For Camera, whose own list is empty, this brings in Node's seven properties.
        // A deeper hierarchy would need the search repeated.
        for (const ClassCase& base : classCases()) {
            // One side is made a std::string, so that the texts are compared and not the two
            // pointers.
            if (c.base == std::string(base.name)) {
                expected.insert(base.properties.begin(), base.properties.end());
                readOnly.insert(base.readOnly.begin(), base.readOnly.end());
            }
        }
        const std::string table = "debug.getregistry()['" + std::string(c.name) + "']";
        // Each round assigns a new table to the global names, so nothing is left over from the
        // class before.
        ASSERT_EQ(run.run("names = {} for k in pairs(rawget(" + table + ", 'properties')) do names[#names + 1] = k end "
                          "table.sort(names)"),
                  "ok");
        std::set<std::string> registered;
        // Values come back from the script as text, so the length has to be turned into a number
        // for the loop.
        const int n = std::stoi(run.eval("#names"));
        for (int i = 1; i <= n; ++i) {
            registered.insert(run.eval("names[" + std::to_string(i) + "]"));
        }
        EXPECT_EQ(registered, expected) << c.name;
        for (const std::string& property : expected) {
            for (const char* prefix : {"get", "set"}) {
                // A getter is wanted in all cases, a setter only for a property that can be
                // written. Animation's Length is read-only, so getLength must be a function and
                // setLength nil.
                const bool wanted = prefix[0] == 'g' || readOnly.count(property) == 0;
                // The raw read demands that inherited accessors stand in the derived class's own
                // table too, so Camera must hold getPosition itself.
                EXPECT_EQ(run.eval("type(rawget(" + table + ", '" + prefix + property + "'))"),
                          wanted ? "function" : "nil")
                    << c.name << "." << prefix << property;
            }
        }
    }
}

TEST_F(Registrar, APropertyWithoutItsAccessorStopsTheRegistration) {
    // A getter without its setter: enough for a read-only property and too little for a writable
    // one.
    const luaL_Reg methods[] = {{"getColour", [](lua_State*) { return 0; }}, {nullptr, nullptr}};
    const char* const colour[] = {"Colour", nullptr};
    const char* const size[] = {"Size", nullptr};
    struct Case {
        const char* name;
        const char* const* properties;
        // Names listed here also stand in properties; being listed lifts the need for a setter,
        // not for a getter.
        const char* const* readOnly;
        const char* error;  // null: registered
    };
    // The first two cases differ only in the read-only list, which turns the same methods from an
    // error into a valid class.
    const Case cases[] = {
        {"Misspelt", colour, nullptr, "class Misspelt: property Colour has no accessor setColour"},
        {"ReadOnly", colour, colour, nullptr},
        // Read-only still needs its getter.
        {"NoGetter", size, size, "class NoGetter: property Size has no accessor getSize"},
    };
    for (const Case& c : cases) {
        const ScriptClassDef def = {c.name, ROOT_CLASS, methods, c.properties, c.readOnly};
        const ScriptClassDef* const classes[] = {&def};
        // The callback has to be a plain C function, so the lambda cannot capture anything and
        // gets the array through an upvalue. The array is a local of this loop round and lives
        // until the protected call below is over.
        lua_pushlightuserdata(run.L, const_cast<ScriptClassDef**>(classes));
        lua_pushcclosure(
            run.L,
            [](lua_State* L) {
                // The count is 1, the length of the array made above.
                registerScriptClasses(L, static_cast<const ScriptClassDef* const*>(lua_touserdata(L, lua_upvalueindex(1))),
                                      1);
                return 0;
            },
            1);
        // A failed registration raises a Lua error, and outside a protected call that would end in
        // Lua's panic handler instead of a status to check.
        const int status = lua_pcall(run.L, 0, 0, 0);
        if (c.error) {
            // Must hold before the next line, since only a failed call leaves a message on top of
            // the stack.
            ASSERT_NE(status, 0) << c.name;
            EXPECT_STREQ(lua_tostring(run.L, -1), c.error);
            // Takes the message off again, so that the next case starts with a clean stack.
            lua_pop(run.L, 1);
        } else {
            EXPECT_EQ(status, 0) << c.name;
        }
    }
}

TEST_F(Registrar, DerivedClassesAnswerTheirBasesMethodsAndProperties) {
    ASSERT_EQ(run.run("camera = Camera.create(math.pi / 2, 1, 1, 101)"), "ok");
    EXPECT_EQ(run.eval("Camera.type"), "Camera");
    // The derived table holds the very function of its base, not a wrapper around it.
    EXPECT_EQ(run.eval("rawequal(Camera.setPosition, Node.setPosition)"), "true");
    ASSERT_EQ(run.run("camera:setPosition(1, 2, 3) camera.Name = 'eye'"), "ok");
    // Mixes the two ways in: the position was set by a method and is read as a property, the name
    // the other way round.
    EXPECT_EQ(run.eval("camera.Position[3] .. ' ' .. camera:getName() .. ' ' .. #camera:getChildren()"), "3 eye 0");
    // An unknown name is an error and not a new field on the handle, so a misspelt property does
    // not pass unnoticed.
    EXPECT_EQ(run.run("camera.Colour = 1"), "test:1: attempt to set invalid property 'Colour'");
}

TEST_F(Registrar, PropertiesCallTheirAccessors) {
    testing_support::RecordingRendererFactory factory;
    ASSERT_EQ(run.run("r = Renderer.create('d3d9')"), "ok");
    // Written as properties here, then read below through a getter call and as properties, so both
    // directions go through the accessors.
    ASSERT_EQ(run.run("r.Fog = true r.TextureFilter = 7 r.ClearColor = {1, 2, 3, 4}"), "ok");
    EXPECT_EQ(run.eval("r:getFog()"), "true");
    EXPECT_EQ(run.eval("r.TextureFilter"), "7");
    EXPECT_EQ(run.eval("table.concat(r.ClearColor, ',')"), "1,2,3,4");
    EXPECT_EQ(run.run("r.Fogg = true"), "test:1: attempt to set invalid property 'Fogg'");
    // The setter runs below the property handler, so the error has no script position.
    EXPECT_EQ(run.run("r.Fog = 1"), "bad argument #2 to '?' (boolean expected, got number)");
}

TEST(OptionTables, NamesAndValuesInTableOrder) {
    // Pairs in a vector and not a map, so that the order of the entries is compared along with
    // their values.
    typedef std::vector<std::pair<std::string, int>> Entries;
    struct Case {
        const char* table;
        const EnumEntry* entries;
        Entries expected;
    };
    // Values are not positions: the physics engines list physx with 1 before null with 0. The body
    // flags are powers of two from 1 to 128, so that several fit into one number, as 32 + 64 does
    // for two frozen rotation axes.
    const Case cases[] = {
        {"render engine", RENDER_ENGINE_OPTIONS, {{"d3d9", 0}, {"gles2", 1}, {"opengl", 2}}},
        {"physics engine", PHYSICS_ENGINE_OPTIONS, {{"physx", 1}, {"null", 0}}},
        {"audio engine", AUDIO_ENGINE_OPTIONS, {{"fmod", 1}, {"openal", 2}, {"xaudio2", 3}, {"null", 0}}},
        {"asset pipeline target", ASSET_PIPELINE_TARGET_OPTIONS, {{"gles2", 0}}},
        {"light type", LIGHT_TYPE_OPTIONS, {{"ambient", 0}, {"directional", 1}, {"point", 2}, {"spot", 3}}},
        {"segment primitive", SEGMENT_PRIMITIVE_OPTIONS, {{"points", 0}, {"lines", 1}, {"triangles", 2}, {"quads", 3}}},
        {"emitter blend mode", EMITTER_BLEND_MODE_OPTIONS, {{"Translucent", 0}, {"Additive", 1}}},
        {"blend mode", BLEND_MODE_OPTIONS, {{"Opaque", 0}, {"Additive", 1}, {"Modulative", 2}, {"Translucent", 3}}},
        {"texture filter", TEXTURE_FILTER_OPTIONS,
         {{"Nearest", 0}, {"Linear", 1}, {"Nearest_MipNearest", 2}, {"Linear_MipNearest", 3}, {"Linear_MipLinear", 4},
          {"Anisotropic", 5}}},
        {"texture address mode", TEXTURE_ADDRESS_MODE_OPTIONS, {{"Wrap", 0}, {"Clamp", 1}}},
        {"font flags", FONT_FLAG_OPTIONS, {{"stroke", 1}}},
        {"asset type", ASSET_TYPE_OPTIONS, {{"Model", 0}, {"Animation", 1}, {"Texture", 2}}},
        {"shape primitive", SHAPE_PRIMITIVE_OPTIONS,
         {{"points", 0}, {"lines", 1}, {"lines_antialiased", 2}, {"triangles", 3}, {"quads", 4}}},
        {"body flags", BODY_FLAG_OPTIONS,
         {{"DisableCollision", 1}, {"DisableGravity", 2}, {"FreezePosX", 4}, {"FreezePosY", 8}, {"FreezePosZ", 16},
          {"FreezeRotX", 32}, {"FreezeRotY", 64}, {"FreezeRotZ", 128}}},
    };
    for (const Case& c : cases) {
        Entries entries;
        // An entry with a null name ends the table, so its value is not collected.
        for (const EnumEntry* e = c.entries; e->name; ++e) {
            entries.emplace_back(e->name, e->value);
        }
        EXPECT_EQ(entries, c.expected) << c.table;
    }
    // The lookup goes by value. 3 is the last one in this table, and 4, just past it, gives the
    // placeholder text instead of a null pointer.
    EXPECT_STREQ(enumName(SEGMENT_PRIMITIVE_OPTIONS, 3), "quads");
    EXPECT_STREQ(enumName(SEGMENT_PRIMITIVE_OPTIONS, 4), "???");
}
