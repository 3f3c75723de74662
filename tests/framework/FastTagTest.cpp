/*
 * Checks a tag component that stores bit flags, and the helpers that query it starting from
 * another component of the same object. The cases cover how combined flags match, which numbers
 * the flags have, that tags are not inherited within a hierarchy, and what the preload step leaves
 * behind.
 */
#include "EngineFixture.h"
#include "framework/FastTag.h"

namespace {

using TAGS = FastTag::TAGS;

// Stands in for the collider that a ray hit.
struct StandIn : engine::Component {};

class FastTagTest : public shamble_test::EngineTest {};

// A query matches when the tag is non-zero and contains every bit asked for. WOOD alone therefore
// fails WOOD | METAL, while ZOMBIE | ZOMBIE_HEAD passes for either flag. NONE as a query asks for
// no bits and matches a non-zero tag, but not a tag of NONE or an object without the component.
TEST_F(FastTagTest, TagQueries) {
    struct Row {
        const char* name;
        bool hasTag;
        TAGS tag;
        TAGS query;
        bool expected;
    };
    const Row rows[] = {
        {"no FastTag, NONE query", false, TAGS::NONE, TAGS::NONE, false},
        {"no FastTag, ZOMBIE query", false, TAGS::NONE, TAGS::ZOMBIE, false},
        {"tag NONE, NONE query", true, TAGS::NONE, TAGS::NONE, false},
        {"tag NONE, METAL query", true, TAGS::NONE, TAGS::METAL, false},
        {"non-zero tag, NONE query asks for no bits", true, TAGS::WOOD, TAGS::NONE, true},
        {"single bit match", true, TAGS::METAL, TAGS::METAL, true},
        {"single bit mismatch", true, TAGS::METAL, TAGS::WOOD, false},
        {"two-bit query on one bit", true, TAGS::WOOD, TAGS::WOOD | TAGS::METAL, false},
        {"two-bit query on both bits", true, TAGS::WOOD | TAGS::METAL, TAGS::WOOD | TAGS::METAL, true},
        {"zombie and head, query zombie", true, TAGS::ZOMBIE | TAGS::ZOMBIE_HEAD, TAGS::ZOMBIE, true},
        {"zombie and head, query head", true, TAGS::ZOMBIE | TAGS::ZOMBIE_HEAD, TAGS::ZOMBIE_HEAD, true},
        {"highest flag", true, TAGS::BRICK, TAGS::BRICK, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        engine::GameObject* go = Make("Hit");
        if (r.hasTag) go->AddComponent<FastTag>()->tag = r.tag;
        // A second component on the object stands in for the hit collider.
        auto* other = go->AddComponent<StandIn>();
        // A query may start from the transform or from a different component; both have to reach
        // the same tag.
        const engine::Component* hitParts[] = {&go->transform(), other};
        for (const engine::Component* c : hitParts) {
            EXPECT_EQ(FastTagExtension::CompareFastTag(*c, r.query), r.expected);
            // A missing component reads as NONE, so this call alone cannot tell it from a tag that
            // is set to NONE.
            EXPECT_EQ(FastTagExtension::GetFastTag(*c), r.hasTag ? r.tag : TAGS::NONE);
        }
    }
}

TEST_F(FastTagTest, NumbersAndCombinations) {
    // 1 for ZOMBIE plus 64 for ZOMBIE_HEAD.
    EXPECT_EQ(static_cast<std::uint32_t>(TAGS::ZOMBIE | TAGS::ZOMBIE_HEAD), 65u);
    // Zero and then single bits, paired by position with the flags below. The numbers are spelled
    // out so that reordering or inserting a flag in the enum fails here.
    const std::uint32_t expected[] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048};
    const TAGS all[] = {TAGS::NONE,    TAGS::ZOMBIE,   TAGS::GUN,     TAGS::DIRT,
                        TAGS::METAL,   TAGS::WOOD,     TAGS::CONCRETE, TAGS::ZOMBIE_HEAD,
                        TAGS::PICKUP,  TAGS::TOXIC,    TAGS::WOOD_NO_BULLET_HOLE, TAGS::METAL_NO_BULLET_HOLE,
                        TAGS::BRICK};
    for (std::size_t i = 0; i < std::size(all); ++i) EXPECT_EQ(static_cast<std::uint32_t>(all[i]), expected[i]);
}

// The middle object has a tagged parent and a tagged child, so a search in either direction would
// find something; the lookup has to stay on the object itself and return NONE.
TEST_F(FastTagTest, OnlyTheHitObjectItselfCounts) {
    engine::GameObject* parent = Make("Body");
    parent->AddComponent<FastTag>()->tag = TAGS::ZOMBIE;
    engine::GameObject* child = Make("Collider", parent);
    engine::GameObject* grandchild = Make("Inner", child);
    grandchild->AddComponent<FastTag>()->tag = TAGS::ZOMBIE_HEAD;
    EXPECT_EQ(FastTagExtension::GetFastTag(child->transform()), TAGS::NONE);
    EXPECT_FALSE(FastTagExtension::CompareFastTag(child->transform(), TAGS::ZOMBIE));
    EXPECT_FALSE(FastTagExtension::CompareFastTag(child->transform(), TAGS::ZOMBIE_HEAD));
}

TEST_F(FastTagTest, PreloadMakesAThrowAwayObjectFarAway) {
    FastTag::Preload();
    engine::GameObject* go = engine().Find("[FastTag Preload]");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->transform().position(), engine::Vec3(-9999));
    // Destruction is only requested at this point; the object can still be found until the frame
    // ends.
    EXPECT_TRUE(go->isDestroying());
    Tick();
    EXPECT_EQ(engine().Find("[FastTag Preload]"), nullptr);
    // The preload must not log at any level, not just avoid errors.
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(FastTagTest, PreloadIsAnAfterLoadStartupHook) {
    int found = 0;
    for (const auto& e : engine::StartupHooks::All())
        if (e.name == "FastTag.Preload") {
            ++found;
            EXPECT_EQ(e.group, engine::StartupGroup::AfterSceneLoad);
        }
    // Exactly one: a second registration would run the preload twice.
    EXPECT_EQ(found, 1);
}

}  // namespace
