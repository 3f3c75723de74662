/*
 * Exercises materials from the shader they are built on up to the renderers that use them. A read
 * gives the value set on the material, then the shader's default, then zero; copies made by
 * Instantiate share nothing that can be changed. A renderer refers to shared materials without
 * owning them, but makes and owns a copy when material() or materials() is called, and the later
 * tests trace when those copies appear and die. Log counts show which misuses are reported.
 */
#include "EngineFixture.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include <cmath>
#include <string>

using namespace engine;

namespace {

class MaterialTest : public shamble_test::EngineTest {};

TEST_F(MaterialTest, HasPropertyFollowsTheShaderDeclaration) {
    struct Case {
        const char* shader;
        const char* property;
        bool has;
    } cases[] = {
        {"Shamble/Dissolve", "_DissolveAmount", true},
        {"Standard", "_DissolveAmount", false},
        {"Standard", "_Color", true},
        {"Particles/Additive", "_TintColor", true},
        {"Particles/Additive", "_Color", false},
        {"UI/Default", "_ZTest", true},
    };
    for (const Case& c : cases) {
        Material m(c.shader);
        ASSERT_NE(m.shader(), nullptr) << c.shader;
        EXPECT_EQ(m.HasProperty(c.property), c.has) << c.shader << " " << c.property;
        // The look-up by property ID must agree with the one by name.
        EXPECT_EQ(m.HasProperty(Shader::PropertyToID(c.property)), c.has) << c.shader << " " << c.property;
    }
    // A misspelt shader name in the table would have logged a warning when its material was built.
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

TEST_F(MaterialTest, ValuesSetOnUndeclaredNamesAreKeptButNotDeclared) {
    Material m("Standard");
    m.SetFloat("_DissolveAmount", 0.7f);
    // HasProperty answers from the shader's declaration alone, so storing a value does not change
    // it.
    EXPECT_FALSE(m.HasProperty("_DissolveAmount"));
    EXPECT_FLOAT_EQ(m.GetFloat("_DissolveAmount"), 0.7f);
}

TEST_F(MaterialTest, ReadsGiveSetValuesThenShaderDefaults) {
    Material m("Shamble/Dissolve");
    EXPECT_FLOAT_EQ(m.GetFloat("_DissolveAmount"), 0.0f);
    EXPECT_FLOAT_EQ(m.GetFloat("_EdgeWidth"), 0.05f);
    m.SetFloat("_DissolveAmount", 0.25f);
    EXPECT_FLOAT_EQ(m.GetFloat("_DissolveAmount"), 0.25f);
    m.SetColor(Color{1, 0, 0, 0.5f});
    EXPECT_EQ(m.color(), (Color{1, 0, 0, 0.5f}));
    // color() and the _Color property are one value, so setting through either is seen by both.
    EXPECT_EQ(m.GetColor("_Color"), (Color{1, 0, 0, 0.5f}));

    // An integer property keeps one value whichever path writes it.
    Material ui("UI/Default");
    EXPECT_EQ(ui.GetInt("_ZTest"), 4);
    ui.SetInt("_ZTest", 8);
    EXPECT_EQ(ui.GetInt("_ZTest"), 8);
    // The int written above is read back as a float, and the float written next is read as an int.
    // Separate stores for the two types would leave one of them with an old value.
    EXPECT_FLOAT_EQ(ui.GetFloat("_ZTest"), 8.0f);
    ui.SetFloat("_ZTest", 3.0f);
    EXPECT_EQ(ui.GetInt("_ZTest"), 3);
}

TEST_F(MaterialTest, UnknownShaderGivesNullWithAWarningAndAMaterialWithoutProperties) {
    EXPECT_EQ(Shader::Find("No/Such Shader"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "No/Such Shader"));
    // A material can be built without a shader, so callers must expect shader() to be null. It
    // then declares no property and sorts in the Geometry queue.
    Material m("No/Such Shader");
    EXPECT_EQ(m.shader(), nullptr);
    EXPECT_FALSE(m.HasProperty("_Color"));
    EXPECT_EQ(m.renderQueue(), RenderQueue::Geometry);
}

TEST_F(MaterialTest, RenderQueueComesFromTheShaderUntilSetAndIsClampedToItsRange) {
    Material m("XR/Unlit Transparent Color");
    EXPECT_EQ(m.renderQueue(), RenderQueue::Transparent);
    m.SetRenderQueue(5000);
    EXPECT_EQ(m.renderQueue(), 5000);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    // Too high a value is both reported and clamped: 7000 becomes 5000 with one error, whereas
    // 5000 itself passed silently.
    m.SetRenderQueue(7000);
    EXPECT_EQ(m.renderQueue(), 5000);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    // -1 removes the override, so the shader's queue shows through again; it is not an error.
    m.SetRenderQueue(-1);
    EXPECT_EQ(m.renderQueue(), RenderQueue::Transparent);
}

TEST_F(MaterialTest, InstantiateMakesAnIndependentCopy) {
    Material source("Shamble/Dissolve", "ZombieDissolve");
    source.SetFloat("_DissolveAmount", 0.5f);
    source.EnableKeyword("EDGE_GLOW");
    auto copy = Material::Instantiate(source);
    EXPECT_EQ(copy->name(), "ZombieDissolve (Instance)");
    EXPECT_EQ(copy->shader(), source.shader());
    EXPECT_FLOAT_EQ(copy->GetFloat("_DissolveAmount"), 0.5f);
    EXPECT_TRUE(copy->IsKeywordEnabled("EDGE_GLOW"));
    copy->SetFloat("_DissolveAmount", 1.0f);
    EXPECT_FLOAT_EQ(source.GetFloat("_DissolveAmount"), 0.5f);
    // The copy is an engine object of its own with its own handle, so a Ref to the source does not
    // follow the copy.
    EXPECT_NE(copy->handle().index, source.handle().index);
}

// Small and large tables alike (large ones keep an index): every value is
// found, setting a name again replaces its value, keywords keep the order
// they were enabled in, and a copy carries everything independently.
TEST_F(MaterialTest, ManyValuesAndKeywordsAreAllFoundAndKeepTheirOrder) {
    // The sizes run from a few entries to far more than a short scan suits, to reach both ways of
    // storing. The checks name K0, K1 and K2, so n must be at least 3.
    for (int n : {3, 17, 40, 2000}) {
        SCOPED_TRACE(n);
        Material m("UI/Default");
        for (int i = 0; i < n; ++i) {
            m.SetFloat("_F" + std::to_string(i), static_cast<float>(i));
            m.SetInt("_I" + std::to_string(i), i);
            m.SetVector("_V" + std::to_string(i), Vec4(static_cast<float>(i)));
            m.EnableKeyword("K" + std::to_string(i));
        }
        m.SetFloat("_F1", -1.0f);  // replaced in place
        m.EnableKeyword("K0");     // already on: not listed twice
        m.SetInt("_ZTest", 7);     // a declared property among the many
        m.DisableKeyword("K1");
        m.DisableKeyword("NOT_THERE");
        auto copy = Material::Instantiate(m);
        for (const Material* x : {&m, copy.get()}) {
            // Of the n keywords enabled, K1 was switched off; the second EnableKeyword of K0 and
            // the disabling of an unknown name change nothing.
            ASSERT_EQ(x->shaderKeywords().size(), static_cast<std::size_t>(n - 1));
            EXPECT_EQ(x->shaderKeywords()[0], "K0");
            for (int i = 0; i < n; ++i) {
                const std::string k = std::to_string(i);
                EXPECT_FLOAT_EQ(x->GetFloat("_F" + k), i == 1 ? -1.0f : static_cast<float>(i)) << k;
                EXPECT_EQ(x->GetInt("_I" + k), i) << k;
                EXPECT_EQ(x->GetVector("_V" + k), Vec4(static_cast<float>(i))) << k;
                EXPECT_EQ(x->IsKeywordEnabled("K" + k), i != 1) << k;
                if (i >= 2) {
                    // With K1 gone, later keywords move down one place: for n = 3 the list is K0,
                    // K2, so K2 is at index 1. An index that kept the old positions would fail
                    // here.
                    EXPECT_EQ(x->shaderKeywords()[static_cast<std::size_t>(i - 1)], "K" + k);
                }
            }
            EXPECT_EQ(x->GetInt("_ZTest"), 7);
            EXPECT_FLOAT_EQ(x->GetFloat("_Missing"), 0);
            EXPECT_FALSE(x->IsKeywordEnabled("NOT_THERE"));
        }
        // The copy's tables are its own.
        copy->SetFloat("_F0", 5.0f);
        // These changes touch the copy alone; the three checks after them read the source to prove
        // it.
        copy->DisableKeyword("K0");
        copy->EnableKeyword("K1");
        EXPECT_FLOAT_EQ(m.GetFloat("_F0"), 0.0f);
        EXPECT_TRUE(m.IsKeywordEnabled("K0"));
        EXPECT_FALSE(m.IsKeywordEnabled("K1"));
        // A keyword that was off and is enabled again goes to the end, not back to its former
        // place.
        EXPECT_EQ(copy->shaderKeywords().back(), "K1");
        // Every keyword off, then one on again: the list and the look-up agree.
        for (int i = 0; i < n; ++i) copy->DisableKeyword("K" + std::to_string(i));
        // K1 is off again too, since the loop above covers all n names.
        EXPECT_TRUE(copy->shaderKeywords().empty());
        // An index left over from before the list was emptied would still report K2 here.
        EXPECT_FALSE(copy->IsKeywordEnabled("K2"));
        copy->EnableKeyword("K2");
        EXPECT_TRUE(copy->IsKeywordEnabled("K2"));
        EXPECT_EQ(copy->shaderKeywords().size(), 1u);
    }
}

// A float written to an integer property, or an integer read from a float
// one, saturates at the int range (a plain cast beyond it is undefined).
TEST_F(MaterialTest, FloatsBeyondTheIntRangeSaturateOnIntegerProperties) {
    Material ui("UI/Default");
    // 2147483648.0f is 2^31, one past the largest int and exact as a float. Values inside the
    // range drop their fraction toward zero, so -7.9 gives -7, and NaN gives 0. The smallest int
    // is written as a subtraction because 2147483648 does not fit an int literal.
    struct Case {
        float value;
        int expected;
    } cases[] = {{3e38f, 2147483647}, {-3e38f, -2147483647 - 1}, {2147483648.0f, 2147483647}, {-7.9f, -7}, {NAN, 0}};
    for (const Case& c : cases) {
        ui.SetFloat("_ZTest", c.value);
        EXPECT_EQ(ui.GetInt("_ZTest"), c.expected) << c.value;
    }
    Material standard("Standard");
    // Here the property holds the float as given, and saturation happens when it is read as an
    // int.
    standard.SetFloat("_Metallic", 1e30f);
    EXPECT_EQ(standard.GetInt("_Metallic"), 2147483647);
}

TEST_F(MaterialTest, RendererCopiesAreMadeOnceAndLeaveTheSharedMaterialsAlone) {
    Material a("Standard", "A"), b("Shamble/Dissolve", "B");
    auto* r = Make("Body")->AddComponent<SkinnedMeshRenderer>();
    r->SetSharedMaterials({&a, &b});

    // The call itself fills the slots with copies, so it changes the renderer and is not a plain
    // getter.
    const std::vector<Material*> first = r->materials();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0], &a);
    EXPECT_NE(first[1], &b);
    EXPECT_EQ(first[1]->name(), "B (Instance)");
    EXPECT_EQ(r->sharedMaterial(), first[0]);  // the slot now holds the copy
    EXPECT_EQ(r->materials(), first);          // no second copy
    EXPECT_EQ(r->material(), first[0]);
    EXPECT_EQ(r->ownedMaterialCount(), 2);

    first[1]->SetFloat("_DissolveAmount", 1.0f);
    EXPECT_FLOAT_EQ(b.GetFloat("_DissolveAmount"), 0.0f);

    // Swapping shared sets back and forth makes no copies.
    r->SetSharedMaterials({&a, &b});
    EXPECT_EQ(r->GetSharedMaterial(1), &b);
    // The copies have left the slots but the renderer still owns them, so the count stays at two
    // and neither grows nor falls.
    EXPECT_EQ(r->ownedMaterialCount(), 2);
}

TEST_F(MaterialTest, CopiesAreFreedWithTheirRenderer) {
    Material shared("Shamble/Dissolve");
    struct Case {
        const char* what;
        bool destroyObject;
        bool immediate;
    } cases[] = {{"object destroyed at end of frame", true, false},
                 {"object destroyed at once", true, true},
                 {"renderer alone destroyed", false, false}};
    for (const Case& c : cases) {
        GameObject* go = Make("Zombie");
        auto* r = go->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(&shared);
        // A Ref is used because the copy dies with its renderer and the test must look at it
        // afterwards.
        Ref<Material> copy = r->material();
        ASSERT_TRUE(copy) << c.what;
        // The two pointer types have no common type of their own, so both are cast to Object for
        // the conditional.
        Object* target = c.destroyObject ? static_cast<Object*>(go) : static_cast<Object*>(r);
        if (c.immediate)
            Engine::DestroyImmediate(target);
        else
            Engine::Destroy(target);
        // The plain Destroy takes effect at the end of a frame, so one frame has to run before the
        // copy can be gone.
        Tick();
        EXPECT_FALSE(copy) << c.what;
        EXPECT_TRUE(shared.IsAlive()) << c.what;
    }
}

TEST_F(MaterialTest, FreedSharedMaterialReadsNullAndDestroyOwnedFreesOnlyOwnCopies) {
    auto* r = Make("Prop")->AddComponent<MeshRenderer>();
    {
        auto temp = std::make_unique<Material>("Standard");
        r->SetSharedMaterial(temp.get());
        EXPECT_EQ(r->sharedMaterial(), temp.get());
    }
    // temp was freed at the end of the block while still in the slot. The renderer notices this
    // and returns null, not a dangling pointer.
    EXPECT_EQ(r->sharedMaterial(), nullptr);
    EXPECT_EQ(r->material(), nullptr);  // nothing to copy

    Material asset("Standard");
    r->SetSharedMaterial(&asset);
    // The asset is in the slot but is not a copy made by this renderer, so the call refuses it and
    // returns false.
    EXPECT_FALSE(r->DestroyOwnedMaterial(&asset));
    Ref<Material> own = r->material();
    EXPECT_TRUE(r->DestroyOwnedMaterial(own.Get()));
    EXPECT_FALSE(own);
    // The slot stays empty after its copy is destroyed; it does not fall back to the asset the
    // copy came from.
    EXPECT_EQ(r->sharedMaterial(), nullptr);
}

TEST_F(MaterialTest, VariantCollectionWarmsUpItsShaders) {
    // The shader has a name that no other test here uses, so its warm-up count starts at zero.
    const Shader* s = Shader::Register("Test/WarmUpOnly", {}, RenderQueue::Geometry);
    ASSERT_NE(s, nullptr);
    ShaderVariantCollection c;
    EXPECT_FALSE(c.isWarmedUp());
    EXPECT_TRUE(c.Add("Test/WarmUpOnly"));
    EXPECT_TRUE(c.Add("Test/WarmUpOnly", {"FOG"}));
    // A repeated variant still returns true, because the collection does contain it afterwards.
    EXPECT_TRUE(c.Add("Test/WarmUpOnly", {"FOG"}));  // listed once
    EXPECT_FALSE(c.Add("Test/Missing"));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    // The two variants are the shader without keywords and the shader with FOG.
    EXPECT_EQ(c.variantCount(), 2);
    EXPECT_EQ(c.shaderCount(), 1);
    EXPECT_FALSE(s->isWarmedUp());
    EXPECT_FALSE(c.isWarmedUp());
    c.WarmUp();
    EXPECT_TRUE(s->isWarmedUp());
    // The count goes up once per variant, not once per shader.
    EXPECT_EQ(s->warmUpCount(), 2);
    EXPECT_TRUE(c.isWarmedUp());

    // A variant loaded from a file that names an unknown shader is reported at warm-up.
    c.variants.push_back({"Test/Gone", {}});
    c.WarmUp();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Test/Gone"));
    // One variant whose shader cannot be found is enough to make the collection count as not
    // warmed up, though the others are.
    EXPECT_FALSE(c.isWarmedUp());
}

}  // namespace
