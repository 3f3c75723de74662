/*
 * Checks how a line's points turn into world positions in both space modes, and that bad indices
 * and counts are refused with an error.
 */
#include "EngineFixture.h"
#include "engine/core/Math.h"
#include "engine/fx/LineRenderer.h"

using namespace engine;

namespace {

class LineRendererTest : public shamble_test::EngineTest {};

TEST_F(LineRendererTest, PositionsAreWorldPointsOrFollowTheObject) {
    GameObject* firingPoint = Make("FiringPoint");
    firingPoint->transform().SetPosition({1, 2, 3});
    firingPoint->transform().SetEulerAngles({0, 90, 0});  // forward is +X
    auto* laser = firingPoint->AddComponent<LineRenderer>();

    laser->useWorldSpace = false;
    const Vec3 ahead[] = {{0, 0, 0}, {0, 0, 10}};
    laser->SetPositions(ahead);
    // The turn takes (0, 0, 10) to (10, 0, 0); adding the object's (1, 2, 3) gives (11, 2, 3).
    const Vec3 end = laser->GetWorldPosition(1);
    EXPECT_NEAR(end.x, 11, 1e-4f);
    EXPECT_NEAR(end.y, 2, 1e-4f);
    EXPECT_NEAR(end.z, 3, 1e-4f);

    laser->useWorldSpace = true;
    laser->SetPosition(1, {5, 5, 5});
    EXPECT_EQ(laser->GetWorldPosition(1), (Vec3{5, 5, 5}));

    // With two points the last index is 1; this call and the negative count each log one error and
    // leave the count at 2.
    laser->SetPosition(2, {0, 0, 0});  // past the end
    laser->SetPositionCount(-1);
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_EQ(laser->positionCount(), 2);
    laser->SetPositionCount(3);
    EXPECT_EQ(laser->GetPosition(2), (Vec3{0, 0, 0}));
}

}  // namespace
