// The wandering prop, in a box and at a single point.
#include "EngineFixture.h"
#include "devtools/AlienMove.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace {
using engine::Vec3;

class AlienMoveTest : public shamble_test::EngineTest {};

TEST_F(AlienMoveTest, EqualCornersWalkOnceAndStayShortByOneStep) {
    auto* g = Make("Alien");
    auto* a = g->AddComponent<AlienMove>();
    a->m_TopLeftBound = a->m_BottomRightBound = {3, 0, 6};
    a->m_MinMoveTime = a->m_MaxMoveTime = 1.0f;
    a->m_MinWaitTime = a->m_MaxWaitTime = 0.5f;
    Tick(90);  // one walk and its pause
    const Vec3 first = g->transform().position();
    // The walk covers the length of (3, 0, 6), about 6.71, in one second, so this is the distance
    // of one frame. The walk may end that far short of its target.
    const float step = glm::length(Vec3(3, 0, 6)) * kFrame / 1.0f;
    EXPECT_LE(glm::length(first - Vec3(3, 0, 6)), step + 1e-4f);
    // The walk goes toward larger x, so the prop is not mirrored.
    EXPECT_EQ(g->transform().localScale(), Vec3(1, 1, 1));
    Tick(300);
    // Later walks start where the last one stopped and go nowhere new.
    EXPECT_LE(glm::length(g->transform().position() - Vec3(3, 0, 6)), step + 1e-4f);
}

TEST_F(AlienMoveTest, StaysInsideTheBoxAndMirrorsWhileWalkingTowardSmallerX) {
    auto* g = Make("Alien");
    auto* a = g->AddComponent<AlienMove>();
    a->m_TopLeftBound = {10, 1, -2};  // corners in either order
    a->m_BottomRightBound = {0, 1, 2};
    // A start outside the box would fail the bounds checks below while the prop was still walking
    // in.
    g->transform().SetPosition({5, 1, 0});  // starts inside the box
    a->m_MinMoveTime = 0.2f;
    a->m_MaxMoveTime = 0.6f;
    a->m_MinWaitTime = 0;
    a->m_MaxWaitTime = 0.1f;
    Tick(2);
    int left = 0, right = 0;
    Vec3 prev = g->transform().position();
    for (int i = 0; i < 600; ++i) {
        Tick();
        const Vec3 p = g->transform().position();
        EXPECT_GE(p.x, -1e-4f);
        EXPECT_LE(p.x, 10 + 1e-4f);
        EXPECT_NEAR(p.y, 1, 1e-4f);
        EXPECT_LE(std::abs(p.z), 2 + 1e-4f);
        const float dx = p.x - prev.x;
        // Frames that move less than this in x, such as those of a pause, count for neither
        // direction.
        if (dx < -1e-4f) {
            ++left;
            EXPECT_EQ(g->transform().localScale().x, -1) << i;
        } else if (dx > 1e-4f) {
            ++right;
            EXPECT_EQ(g->transform().localScale().x, 1) << i;
        }
        prev = p;
    }
    // Without a walk each way, the mirroring checks could pass without ever having run.
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
}

}  // namespace
