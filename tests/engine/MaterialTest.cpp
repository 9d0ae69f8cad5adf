/*
 * Checks Material on its own: its starting values, the program-wide list that each material joins
 * and leaves, lookups by name, shader parameters, and what happens to textures and shaders when a
 * material or a renderer goes. The list and the default material are shared by every test in the
 * program. Tests therefore compare against counts taken at their start, and those that change the
 * default material call resetDefaultMaterial() at the end.
 */
#include "support/ExceptionMessage.h"
#include "support/RecordingRenderer.h"

#include "engine/Material.h"
#include "engine/RenderableShader.h"
#include "engine/RenderableTexture.h"

#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using core::Vec2;
using core::Vec3;
using core::Vec4;
using engine::Material;
using testing_support::messageOf;
using testing_support::RecordingRenderer;
using testing_support::TestShader;
using testing_support::TestTexture;

namespace {

// When the last handle lets go, the material is destroyed and leaves the list.
typedef core::Ref<Material> MaterialRef;

// Puts the default material back as the program starts with it.
void resetDefaultMaterial() {
    // Only the name, the maps and the shader are put back. A test that changes any other property
    // of the default material has to restore it itself.
    Material* material = Material::getDefault();
    material->setName("default");
    material->setDiffuseMap(nullptr);
    material->setSpecularMap(nullptr);
    material->setNormalMap(nullptr);
    material->setShader(nullptr);
}

} // namespace

TEST(Material, ANewMaterialHasTheDefaultsAndJoinsTheList) {
    MaterialRef material(new Material("stone"));
    EXPECT_EQ(material->getName(), "stone");
    EXPECT_EQ(material->getDiffuseMap(), nullptr);
    EXPECT_EQ(material->getSpecularMap(), nullptr);
    EXPECT_EQ(material->getNormalMap(), nullptr);
    EXPECT_EQ(material->getShader(), nullptr);
    EXPECT_FALSE(material->getDoubleSided());
    // Lighting is on in a new material, although a library block that leaves it out turns it off.
    EXPECT_TRUE(material->getLighting());
    EXPECT_FALSE(material->getAlphaTest());
    EXPECT_EQ(material->getBlendMode(), engine::BLEND_MODE_OPAQUE);
    EXPECT_EQ(material->getTextureAddressMode(), engine::TEXTURE_ADDRESS_WRAP);
    EXPECT_FLOAT_EQ(material->getGlossiness(), 20.0f);
    EXPECT_FLOAT_EQ(material->getDepthBias(), 0.0f);
    EXPECT_EQ(material->getParamCount(), 0);
    // New materials are added at the end of the list.
    EXPECT_EQ(Material::getMaterials().back(), material.get());
    EXPECT_EQ(Material::findMaterialByName("stone"), material.get());

    // Kept only to compare addresses: after the release it points to a destroyed material and must
    // not be followed.
    Material* raw = material.get();
    material.release();
    EXPECT_EQ(Material::getMaterials().indexOf(raw), -1);
    EXPECT_EQ(Material::findMaterialByName("stone"), nullptr);
}

TEST(Material, TheDefaultMaterialIsThereFromTheStart) {
    // Found by name before this test calls getDefault(), so that call cannot be what puts the
    // material in the list here.
    Material* material = Material::findMaterialByName("default");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material, Material::getDefault());
    EXPECT_TRUE(material->getLighting());
    // Holders come and go without destroying it.
    { MaterialRef held(material); }
    // The scope above took the handle's reference away again; the material survives because that
    // was not the last one.
    EXPECT_EQ(Material::findMaterialByName("default"), material);
}

// Names need not be unique. With two materials called "twin", both lookups return the one made
// first.
TEST(Material, LookupsByNameAreExactAndFirstMatch) {
    MaterialRef first(new Material("twin"));
    MaterialRef second(new Material("twin"));
    EXPECT_EQ(Material::findMaterialByName("twin"), first.get());
    EXPECT_EQ(Material::findMaterialByName("Twin"), nullptr);
    EXPECT_EQ(Material::getMaterialByName("twin"), first.get());

    // Unlike findMaterialByName(), this call makes a material when no one has the name; the handle
    // keeps it until the test ends.
    MaterialRef made(Material::getMaterialByName("brand new"));
    EXPECT_EQ(made->getName(), "brand new");
    EXPECT_EQ(Material::findMaterialByName("brand new"), made.get());

    // Renaming moves the material to its new name.
    second->setName("renamed");
    EXPECT_EQ(Material::findMaterialByName("renamed"), second.get());
}

// Many materials come and go (a mesh file of many segments makes one per name): lookups
// still give the oldest of a name, and the list keeps creation order.
TEST(Material, ManyMaterialsKeepTheirOrderAndTheOldestOfANameIsFound) {
    const int before = Material::getMaterials().size();
    std::vector<MaterialRef> made;
    // Each name is used three times, 1000 apart: "many7" belongs to materials 7, 1007 and 2007.
    for (int i = 0; i < 3000; ++i) {
        made.emplace_back(new Material(("many" + std::to_string(i % 1000)).c_str()));
    }
    // Drop the first of each name for half the names, in creation order.
    for (int i = 0; i < 500; ++i) {
        made[i].release();
    }
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "many" + std::to_string(i);
        // Names below 500 lost their first holder, so "many3" now gives material 1003, while
        // "many700" still gives material 700.
        EXPECT_EQ(Material::findMaterialByName(name.c_str()), made[i < 500 ? 1000 + i : i].get()) << name;
    }
    // Material 1700 takes the name "many3" but was created after 1003, so 1003 must still be
    // found: age counts from creation, not from the renaming. Moving 2003 away removes the
    // youngest original holder of that name.
    made[1700]->setName("many3");
    made[2003]->setName("moved");
    EXPECT_EQ(Material::findMaterialByName("many3"), made[1003].get());
    EXPECT_EQ(Material::findMaterialByName("moved"), made[2003].get());
    const core::Array<Material*>& all = Material::getMaterials();
    // Of the 3000 materials, 500 were released. This is an ASSERT because the loop below indexes
    // the list up to that size.
    ASSERT_EQ(all.size(), before + 2500);
    for (int i = 500; i < 3000; ++i) {
        // The first survivor, material 500, sits right after the materials that were there before.
        // The renamed ones, 1700 and 2003, keep their places.
        EXPECT_EQ(all[before + i - 500], made[i].get()) << i;
    }
    // Releasing the rest must also clear the names, both the original ones and those given later.
    made.clear();
    EXPECT_EQ(Material::getMaterials().size(), before);
    EXPECT_EQ(Material::findMaterialByName("many7"), nullptr);
    EXPECT_EQ(Material::findMaterialByName("moved"), nullptr);
}

TEST(Material, ShaderParametersTakeTheirTypeFromTheLastSetter) {
    // Declared first and so destroyed last, after the material and the texture that are made while
    // it is active.
    RecordingRenderer renderer;
    MaterialRef material(new Material("custom"));
    core::Ref<engine::RenderableTexture> texture(new TestTexture(8, 8));

    // Setting only a filter on an unknown name creates a texture parameter without a texture; its
    // address mode starts as Wrap.
    material->setTextureFilter("mask", engine::TEXTURE_FILTER_ANISOTROPIC);
    const engine::ShaderParam* mask = material->findParam("mask");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->type, engine::SHADER_PARAM_TEXTURE);
    EXPECT_EQ(mask->texture.get(), nullptr);
    EXPECT_EQ(mask->filter, engine::TEXTURE_FILTER_ANISOTROPIC);
    EXPECT_EQ(mask->addressMode, engine::TEXTURE_ADDRESS_WRAP);

    material->setTexture("tint", texture.get());
    material->setTextureAddress("tint", engine::TEXTURE_ADDRESS_CLAMP);
    // The parameter becomes a three-float one, but the texture and the address mode set before
    // stay stored beside the values. The filter was never set, so it shows the default.
    material->setParam("tint", Vec3(1, 2, 3));
    const engine::ShaderParam* tint = material->findParam("tint");
    EXPECT_EQ(tint->type, engine::SHADER_PARAM_FLOAT3);
    EXPECT_EQ(tint->texture, texture);  // the handle stays set
    EXPECT_EQ(tint->filter, engine::TEXTURE_FILTER_LINEAR_MIP_NEAREST);
    EXPECT_EQ(tint->addressMode, engine::TEXTURE_ADDRESS_CLAMP);
    EXPECT_FLOAT_EQ(tint->values[2], 3.0f);

    // Components that a setter does not give are expected to be 0.
    const struct {
        const char* name;
        int type;
        Vec4 values;
    } cases[] = {
        {"one", engine::SHADER_PARAM_FLOAT1, Vec4(0.5f, 0, 0, 0)},
        {"two", engine::SHADER_PARAM_FLOAT2, Vec4(1, 2, 0, 0)},
        {"three", engine::SHADER_PARAM_FLOAT3, Vec4(1, 2, 3, 0)},
        {"four", engine::SHADER_PARAM_FLOAT4, Vec4(1, 2, 3, 4)},
    };
    material->setParam("one", 0.5f);
    material->setParam("two", Vec2(1, 2));
    material->setParam("three", Vec3(1, 2, 3));
    material->setParam("four", Vec4(1, 2, 3, 4));
    for (const auto& c : cases) {
        const engine::ShaderParam* param = material->findParam(c.name);
        ASSERT_NE(param, nullptr) << c.name;
        EXPECT_EQ(param->type, c.type) << c.name;
        const float expected[4] = {c.values.x, c.values.y, c.values.z, c.values.w};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(param->values[i], expected[i]) << c.name << " value " << i;
        }
    }
    // Even a null texture turns the float parameter into a texture parameter.
    material->setTexture("one", nullptr);
    EXPECT_EQ(material->findParam("one")->type, engine::SHADER_PARAM_TEXTURE);
    // The six are mask, tint, one, two, three and four; setting "one" again reused its entry.
    EXPECT_EQ(material->getParamCount(), 6);
    // Parameters keep the order in which their names were first set, and changing a type does not
    // move them.
    EXPECT_EQ(material->getParam(0).name, "mask");
    EXPECT_EQ(material->findParam("One"), nullptr);
}

TEST(Material, ASeventeenthParameterIsRefusedAndChangesNothing) {
    MaterialRef material(new Material("full"));
    // Fills every place, p0 to p15, so that the next new name is the seventeenth. The last name is
    // used again below.
    for (int i = 0; i < Material::MAX_SHADER_PARAMS; ++i) {
        material->setParam(("p" + std::to_string(i)).c_str(), static_cast<float>(i));
    }
    // All three ways of creating a parameter have to respect the limit: values, textures and
    // texture settings.
    EXPECT_EQ(messageOf([&] { material->setParam("extra", 1.0f); }), "Too many shader parameters");
    EXPECT_EQ(messageOf([&] { material->setTexture("extra", nullptr); }), "Too many shader parameters");
    EXPECT_EQ(messageOf([&] { material->setTextureFilter("extra", 1); }), "Too many shader parameters");
    EXPECT_EQ(material->getParamCount(), Material::MAX_SHADER_PARAMS);
    EXPECT_EQ(material->findParam("extra"), nullptr);
    // The names already there still take new values.
    material->setParam("p15", Vec2(7, 8));
    EXPECT_EQ(material->findParam("p15")->type, engine::SHADER_PARAM_FLOAT2);
    EXPECT_FLOAT_EQ(material->findParam("p15")->values[1], 8.0f);
}

TEST(Material, AMaterialReleasesWhatItHoldsWhenItGoes) {
    RecordingRenderer renderer;
    const int before = TestTexture::instances();
    {
        MaterialRef material(new Material("holder"));
        // The new textures are handed straight to the material, whose handles are their only
        // holders, so they must go with it.
        material->setDiffuseMap(new TestTexture);
        material->setNormalMap(new TestTexture);
        material->setTexture("extra", new TestTexture);
        material->setShader(new TestShader);
        // Two maps and one parameter texture; the shader is not part of this count.
        EXPECT_EQ(TestTexture::instances(), before + 3);
    }
    EXPECT_EQ(TestTexture::instances(), before);
}

TEST(Material, TheDefaultMaterialLetsGoOfWhatADestroyedRendererMade) {
    // Held by pointer so that the test can destroy it while the materials live on.
    std::unique_ptr<RecordingRenderer> renderer(new RecordingRenderer);
    Material* material = Material::getDefault();
    const int before = TestTexture::instances();
    material->setDiffuseMap(new TestTexture(1, 1));
    material->setSpecularMap(new TestTexture(1, 1));
    material->setShader(renderer->createRenderableShader());
    // Every other material lets go too, of parameter textures as well.
    MaterialRef other(new Material("scripted"));
    other->setNormalMap(new TestTexture(1, 1));
    other->setTexture("g_sourceTex", new TestTexture(1, 1));
    other->setParam("strength", 2.0f);

    // Destroying the renderer clears the handles in every material on the list, including ones it
    // was never told about in this test.
    renderer.reset();
    EXPECT_EQ(material->getDiffuseMap(), nullptr);
    EXPECT_EQ(material->getSpecularMap(), nullptr);
    EXPECT_EQ(material->getShader(), nullptr);
    EXPECT_EQ(other->getNormalMap(), nullptr);
    // The parameter itself remains, with only its texture gone; plain values such as strength are
    // untouched.
    EXPECT_EQ(other->findParam("g_sourceTex")->texture.get(), nullptr);
    EXPECT_FLOAT_EQ(other->findParam("strength")->values[0], 2.0f);
    EXPECT_EQ(TestTexture::instances(), before);
    resetDefaultMaterial();
}

// Textures and shaders belong to the renderer that is active when they are made, here "first"
// until the inner scope begins. When "second" goes, only the normal map made inside that scope may
// be cleared.
TEST(Material, ASecondRendererThatGoesLeavesWhatTheFirstMade) {
    RecordingRenderer first("first");
    Material* material = Material::getDefault();
    material->setDiffuseMap(new TestTexture(1, 1));
    TestShader* shader = new TestShader;
    material->setShader(shader);
    {
        RecordingRenderer second("second");
        material->setNormalMap(new TestTexture(1, 1));
    }
    EXPECT_NE(material->getDiffuseMap(), nullptr);
    EXPECT_EQ(material->getShader(), shader);
    // The shader still belongs to the first renderer, so the second one's end did not reassign it.
    EXPECT_EQ(shader->getRenderer(), &first);
    EXPECT_EQ(material->getNormalMap(), nullptr);
    // Runs while the first renderer still exists, so the map and shader are released before it
    // goes.
    resetDefaultMaterial();
}
