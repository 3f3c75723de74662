#include "EngineFixture.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"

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
        EXPECT_EQ(m.HasProperty(Shader::PropertyToID(c.property)), c.has) << c.shader << " " << c.property;
    }
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

TEST_F(MaterialTest, ValuesSetOnUndeclaredNamesAreKeptButNotDeclared) {
    Material m("Standard");
    m.SetFloat("_DissolveAmount", 0.7f);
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
    EXPECT_EQ(m.GetColor("_Color"), (Color{1, 0, 0, 0.5f}));

    // An integer property keeps one value whichever path writes it.
    Material ui("UI/Default");
    EXPECT_EQ(ui.GetInt("_ZTest"), 4);
    ui.SetInt("_ZTest", 8);
    EXPECT_EQ(ui.GetInt("_ZTest"), 8);
    EXPECT_FLOAT_EQ(ui.GetFloat("_ZTest"), 8.0f);
    ui.SetFloat("_ZTest", 3.0f);
    EXPECT_EQ(ui.GetInt("_ZTest"), 3);
}

TEST_F(MaterialTest, UnknownShaderGivesNullWithAWarningAndAMaterialWithoutProperties) {
    EXPECT_EQ(Shader::Find("No/Such Shader"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "No/Such Shader"));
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
    m.SetRenderQueue(7000);
    EXPECT_EQ(m.renderQueue(), 5000);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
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
    EXPECT_NE(copy->handle().index, source.handle().index);
}

TEST_F(MaterialTest, RendererCopiesAreMadeOnceAndLeaveTheSharedMaterialsAlone) {
    Material a("Standard", "A"), b("Shamble/Dissolve", "B");
    auto* r = Make("Body")->AddComponent<SkinnedMeshRenderer>();
    r->SetSharedMaterials({&a, &b});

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
        Ref<Material> copy = r->material();
        ASSERT_TRUE(copy) << c.what;
        Object* target = c.destroyObject ? static_cast<Object*>(go) : static_cast<Object*>(r);
        if (c.immediate)
            Engine::DestroyImmediate(target);
        else
            Engine::Destroy(target);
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
    EXPECT_EQ(r->sharedMaterial(), nullptr);
    EXPECT_EQ(r->material(), nullptr);  // nothing to copy

    Material asset("Standard");
    r->SetSharedMaterial(&asset);
    EXPECT_FALSE(r->DestroyOwnedMaterial(&asset));
    Ref<Material> own = r->material();
    EXPECT_TRUE(r->DestroyOwnedMaterial(own.Get()));
    EXPECT_FALSE(own);
    EXPECT_EQ(r->sharedMaterial(), nullptr);
}

TEST_F(MaterialTest, VariantCollectionWarmsUpItsShaders) {
    const Shader* s = Shader::Register("Test/WarmUpOnly", {}, RenderQueue::Geometry);
    ASSERT_NE(s, nullptr);
    ShaderVariantCollection c;
    EXPECT_FALSE(c.isWarmedUp());
    EXPECT_TRUE(c.Add("Test/WarmUpOnly"));
    EXPECT_TRUE(c.Add("Test/WarmUpOnly", {"FOG"}));
    EXPECT_TRUE(c.Add("Test/WarmUpOnly", {"FOG"}));  // listed once
    EXPECT_FALSE(c.Add("Test/Missing"));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_EQ(c.variantCount(), 2);
    EXPECT_EQ(c.shaderCount(), 1);
    EXPECT_FALSE(s->isWarmedUp());
    EXPECT_FALSE(c.isWarmedUp());
    c.WarmUp();
    EXPECT_TRUE(s->isWarmedUp());
    EXPECT_EQ(s->warmUpCount(), 2);
    EXPECT_TRUE(c.isWarmedUp());

    // A variant loaded from a file that names an unknown shader is reported at warm-up.
    c.variants.push_back({"Test/Gone", {}});
    c.WarmUp();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Test/Gone"));
    EXPECT_FALSE(c.isWarmedUp());
}

}  // namespace
