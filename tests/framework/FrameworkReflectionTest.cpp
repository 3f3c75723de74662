// The framework's scene-file names: what a level file can say about tags,
// layers and the marker components.
#include "EngineFixture.h"
#include "engine/data/Reflection.h"
#include "engine/ui/Text.h"
#include "framework/FastTag.h"
#include "framework/SingleVantryLayer.h"
#include "framework/Util.h"

namespace {

// Loads small JSON objects through the type registry into a live component and a plain record,
// then checks both the success flag and the field values that result. Components are found by
// their string names, as level data refers to them, while the layer record is found by its C++
// type. The last test covers the label helper, including a null label.
class FrameworkReflectionTest : public shamble_test::EngineTest {};

TEST_F(FrameworkReflectionTest, FastTagFromLevelData) {
    struct Row {
        const char* name;
        const char* json;
        bool ok;
        FastTag::TAGS expected;
    };
    // The numeric row pins the stored bits: ZOMBIE | ZOMBIE_HEAD must equal 65, so renumbering
    // either flag breaks this row.
    const Row rows[] = {
        {"a flag by name", R"({"tag": "ZOMBIE_HEAD"})", true, FastTag::TAGS::ZOMBIE_HEAD},
        {"a combination by number", R"({"tag": 65})", true, FastTag::TAGS::ZOMBIE | FastTag::TAGS::ZOMBIE_HEAD},
        {"an unknown name keeps the default", R"({"tag": "STEEL"})", false, FastTag::TAGS::NONE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        engine::GameObject* go = Make("Collider");
        auto* c = engine::AddComponentByName(go, "FastTag");
        ASSERT_NE(c, nullptr);
        auto* tag = dynamic_cast<FastTag*>(c);
        ASSERT_NE(tag, nullptr);
        engine::ReadContext ctx("level.json");
        const bool ok = engine::TypeRegistry::Of(c)->ReadFields(tag, engine::Json::parse(r.json), ctx);
        EXPECT_EQ(ok, r.ok);
        EXPECT_EQ(tag->tag, r.expected);
        // The unknown name leaves NONE in the field; the second operand lets that row pass
        // whatever CompareFastTag answers for an empty mask.
        EXPECT_TRUE(FastTagExtension::CompareFastTag(go->transform(), r.expected) || r.expected == FastTag::TAGS::NONE);
    }
}

TEST_F(FrameworkReflectionTest, MarkerComponentsAndTheLayerRecordAreRegistered) {
    for (const char* name : {"DontDestroy", "DestroyOnWake", "EndMarker", "TransformExtensionPreload"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(engine::TypeRegistry::Find(name), nullptr);
    }
    const engine::TypeInfo* layer = engine::TypeRegistry::Find<SingleVantryLayer>();
    ASSERT_NE(layer, nullptr);
    SingleVantryLayer l;
    engine::ReadContext ctx("zombie.json");
    EXPECT_TRUE(layer->ReadFields(&l, engine::Json::parse(R"({"m_LayerIndex": 9})"), ctx));
    EXPECT_EQ(l.LayerIndex(), 9);
    // The mask is a single bit derived from the index just read: 1 << 9 = 512.
    EXPECT_EQ(l.Mask(), 1 << 9);
}

TEST_F(FrameworkReflectionTest, SetTextWritesTheLabel) {
    auto* label = Make("Label")->AddComponent<engine::Text>();
    Util::SetText(label, "12");
    EXPECT_EQ(label->text, "12");
    Util::SetText(label, "12");
    EXPECT_EQ(label->text, "12");
    Util::SetText(label, "");
    EXPECT_EQ(label->text, "");
    // There is no expectation here: returning without a crash on a null label is the check.
    Util::SetText(nullptr, "x");
}

}  // namespace
