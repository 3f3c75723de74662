/*
 * Checks on live objects how local and world poses follow from each other down a chain of parents,
 * and what a change of parent does to pose, child order and active state. Expected values are
 * worked out by hand or, for the long chain, rebuilt with glm, so the engine's own results are not
 * compared with themselves.
 */
#include "EngineFixture.h"

#include "engine/core/Math.h"
#include <glm/gtc/epsilon.hpp>
#include <glm/gtc/matrix_transform.hpp>

using namespace engine;

namespace {

class TransformTest : public shamble_test::EngineTest {};

::testing::AssertionResult Near(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    // Each component is compared on its own, and a failure prints both vectors.
    if (glm::all(glm::epsilonEqual(a, b, eps))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << "," << a.y << "," << a.z << ") vs (" << b.x << "," << b.y
                                         << "," << b.z << ")";
}

TEST_F(TransformTest, WorldPoseFollowsParent) {
    GameObject* p = Make("p");
    GameObject* c = Make("c", p);
    p->transform().SetPosition({1, 2, 3});
    p->transform().SetRotation(math::Euler(0, 90, 0));
    c->transform().SetLocalPosition({0, 0, 1});
    // The parent's yaw turns the child's local +Z into +X, so (1,2,3) plus (1,0,0) gives (2,2,3).
    EXPECT_TRUE(Near(c->transform().position(), {2, 2, 3}));
    EXPECT_TRUE(Near(c->transform().forward(), {1, 0, 0}));
    c->transform().SetPosition({0, 0, 0});
    // The world offset from the parent is (-1,-2,-3); undoing the 90 degree yaw turns it into
    // (3,-2,-1).
    EXPECT_TRUE(Near(c->transform().localPosition(), {3, -2, -1}));
}

// The world matrix of a chain with rotations and unequal scales is the
// product of each level's translate * rotate * scale, and the world position
// is its last column.
TEST_F(TransformTest, WorldMatrixOfAChainIsTheProductOfEachLevelsParts) {
    GameObject* a = Make("a");
    GameObject* b = Make("b", a);
    GameObject* c = Make("c", b);
    struct Level {
        GameObject* go;
        Vec3 p;
        Quat r;
        Vec3 s;
    } levels[] = {{a, {1, -2, 3}, math::Euler(10, 70, -30), {2, 0.5f, 1.5f}},
                  {b, {-0.5f, 4, 0.25f}, math::Euler(-45, 15, 80), {0.75f, 3, 1}},
                  {c, {2, 0, -1}, math::Euler(5, -120, 33), {1, 2, 0.25f}}};
    // Carries the product from one level to the next, so the levels must be listed parent first.
    Mat4 expected(1);
    for (const Level& l : levels) {
        l.go->transform().SetLocalPositionAndRotation(l.p, l.r);
        l.go->transform().SetLocalScale(l.s);
        expected = expected * glm::translate(Mat4(1), l.p) * glm::mat4_cast(l.r) * glm::scale(Mat4(1), l.s);
        const Mat4& m = l.go->transform().localToWorldMatrix();
        // glm indexes the column first, which is why expected[3] below is the translation.
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row) EXPECT_NEAR(m[col][row], expected[col][row], 1e-4f) << l.go->name() << " [" << col << "][" << row << "]";
        EXPECT_TRUE(Near(l.go->transform().position(), Vec3(expected[3])));
        EXPECT_TRUE(Near(l.go->transform().TransformPoint({1, 2, 3}), Vec3(expected * Vec4(1, 2, 3, 1))));
    }
}

TEST_F(TransformTest, SetParentKeepsOrResetsWorldPose) {
    GameObject* p = Make("p");
    p->transform().SetPosition({10, 0, 0});
    p->transform().SetLocalScale({2, 2, 2});
    GameObject* a = Make("a");
    a->transform().SetPosition({1, 1, 1});
    // Keeping the world pose means new local values: under a parent at x 10 with scale 2, local x
    // becomes (1 - 10) / 2 = -4.5 and local scale 0.5.
    a->transform().SetParent(&p->transform(), true);
    EXPECT_TRUE(Near(a->transform().position(), {1, 1, 1}));
    EXPECT_TRUE(Near(a->transform().lossyScale(), {1, 1, 1}));
    GameObject* b = Make("b");
    b->transform().SetPosition({1, 1, 1});
    // Here the local values stay and the world pose moves: x is 10 + 2 * 1 = 12, y and z are 2 * 1
    // = 2.
    b->transform().SetParent(&p->transform(), false);
    EXPECT_TRUE(Near(b->transform().position(), {12, 2, 2}));
    EXPECT_EQ(p->transform().childCount(), 2);
    EXPECT_EQ(p->transform().GetChild(1), &b->transform());
    // b joined behind a; moving it to index 0 must shift a along, not replace it.
    b->transform().SetSiblingIndex(0);
    EXPECT_EQ(p->transform().GetChild(0), &b->transform());
    EXPECT_EQ(p->transform().Find("a"), &a->transform());
}

TEST_F(TransformTest, ParentingUnderOwnDescendantIsRefused) {
    GameObject* p = Make("p");
    GameObject* c = Make("c", p);
    // Accepting this would close a loop in which neither object has a top. The call must leave the
    // parent as it was and log one error.
    p->transform().SetParent(&c->transform());
    EXPECT_EQ(p->transform().parent(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST_F(TransformTest, InactiveParentMakesChildInactiveInHierarchy) {
    GameObject* p = Make("p");
    p->SetActive(false);
    GameObject* c = Make("c");
    c->transform().SetParent(&p->transform());
    // c was not switched off itself; its state in the hierarchy comes from p, so taking it out
    // again is enough to make it active.
    EXPECT_FALSE(c->activeInHierarchy());
    c->transform().SetParent(nullptr);
    EXPECT_TRUE(c->activeInHierarchy());
}

}  // namespace
