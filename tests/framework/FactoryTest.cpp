/*
 * Checks the two factories behind the GameObjectFactory interface: one creates and destroys
 * ordinary objects, the other borrows instances from a named pool and hands them back. The pool is
 * looked up by poolName, so the tests create it before asking that factory for an object. Further
 * tests build the same parts from JSON templates and check that references between components and
 * field values arrive in the live objects.
 */
#include "PoolAssetsFixture.h"

#include "engine/core/Log.h"
#include "engine/pool/PoolManager.h"
#include "framework/AutoDespawn.h"
#include "framework/GameObjectFactory.h"
#include "framework/TimedLife.h"

using engine::GameObject;
using engine::LogLevel;
using engine::Quat;
using engine::Vec3;

TEST_F(PoolAssetsTest, MakeWithoutPlacementUsesTheZeroQuaternion) {
    engine::PoolManager::Pools().Create("Models");
    auto* def = Make("Default")->AddComponent<DefaultFactory>();
    auto* pooled = Make("Pooled")->AddComponent<GamePoolFactory>();
    pooled->poolName = "Models";
    // Both run through the base pointer, so the same expectations hold for either implementation.
    GameObjectFactory* factories[] = {def, pooled};
    for (GameObjectFactory* f : factories) {
        SCOPED_TRACE(f->gameObject().name());
        GameObject* g = f->Make(spark);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->transform().position(), Vec3(0));
        const Quat q = g->transform().localRotation();
        // All four components are 0, which is not the identity rotation, whose w is 1. Callers
        // that need a usable rotation pass one through the other overload, as below.
        EXPECT_TRUE(q.w == 0 && q.x == 0 && q.y == 0 && q.z == 0);
        GameObject* placed = f->Make(spark, Vec3(1, 2, 3), engine::kIdentity);
        EXPECT_EQ(placed->transform().position(), Vec3(1, 2, 3));
        EXPECT_EQ(placed->transform().rotation(), engine::kIdentity);
    }
}

TEST_F(PoolAssetsTest, EachFactoryFreesItsOwnKindAndLeavesOthersAlone) {
    engine::Pool* pool = engine::PoolManager::Pools().Create("Models");
    auto* def = Make("Default")->AddComponent<DefaultFactory>();
    auto* pooled = Make("Pooled")->AddComponent<GamePoolFactory>();
    pooled->poolName = "Models";

    GameObject* made = def->Make(spark, Vec3(0), engine::kIdentity);
    GameObject* spawned = pooled->Make(spark, Vec3(0), engine::kIdentity);
    // These handles turn false once their object is destroyed, which allows the checks after Tick
    // without touching a dead pointer.
    engine::Ref<GameObject> madeRef(made), spawnedRef(spawned);
    EXPECT_TRUE(pool->IsSpawned(spawned));
    EXPECT_FALSE(pool->IsSpawned(made));

    pooled->Free(made);  // not the pool's: nothing happens, nothing is logged
    EXPECT_TRUE(made->activeSelf());
    pooled->Free(spawned);
    EXPECT_FALSE(spawned->activeSelf());
    EXPECT_FALSE(pool->IsSpawned(spawned));
    // A freed instance is parked under the pool's own object, switched off but not destroyed.
    EXPECT_EQ(spawned->transform().parent(), &pool->transform());
    pooled->Free(spawned);  // a second free is a no-op
    // The same instance comes back, so freeing twice has neither lost it nor broken the pool's
    // bookkeeping.
    EXPECT_EQ(pooled->Make(spark, Vec3(0), engine::kIdentity), spawned);

    def->Free(made);
    EXPECT_TRUE(madeRef);  // the ordinary destroy waits for the end of the frame
    // Ends the frame, and with it the life of the destroyed object; the pooled one survives
    // because it was only borrowed.
    Tick();
    EXPECT_FALSE(madeRef);
    EXPECT_TRUE(spawnedRef);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// A missing pool is reported when an object is requested: Make returns null and logs the name it
// looked for. Free on the same factory leaves a foreign object untouched.
TEST_F(PoolAssetsTest, APoolFactoryWithoutItsPoolSaysSo) {
    auto* pooled = Make("Pooled")->AddComponent<GamePoolFactory>();
    pooled->poolName = "Nowhere";
    EXPECT_EQ(pooled->Make(spark, Vec3(0), engine::kIdentity), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no pool named \"Nowhere\""));
    GameObject* plain = Make("Plain");
    pooled->Free(plain);
    EXPECT_TRUE(plain->activeSelf());
}

TEST_F(PoolAssetsTest, FactoriesAreWiredInTemplateFiles) {
    // A kind controller finds its factory through a FactoryReference on its own object.
    Write("templates/Walker.json", R"({"name": "Walker", "components": [
        {"type": "GamePoolFactory", "id": 1, "fields": {"poolName": "Models"}},
        {"type": "FactoryReference", "fields": {"factory": 1}}]})");
    engine::PoolManager::Pools().Create("Models");
    // The number 1 in the "factory" field is the id given to the pool factory component in the
    // same file; instantiating turns it into a live reference to the new object's own component.
    GameObject* w = engine::Instantiate(engine::TemplateRef("templates/Walker.json"));
    ASSERT_NE(w, nullptr);
    auto* ref = w->GetComponent<FactoryReference>();
    ASSERT_NE(ref, nullptr);
    ASSERT_TRUE(ref->factory);
    EXPECT_EQ(ref->factory.Get(), w->GetComponent<GamePoolFactory>());
    // Called through the reference, as a controller would; IsSpawned then shows that the object
    // really came from the pool.
    GameObject* model = ref->factory->Make(smoke);
    EXPECT_TRUE(engine::PoolManager::Pools().IsSpawned(model));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(PoolAssetsTest, APoolAndTimedDespawnsAreReadFromFiles) {
    Write("templates/FXPool.json", R"({"name": "FX pool", "components": [{"type": "Pool", "fields": {
        "poolName": "FX", "templates": [{"prefab": "templates/Spark.json", "preload": 2}]}}]})");
    Write("templates/Puff.json", R"({"name": "Puff", "components": [
        {"type": "AutoDespawn", "fields": {"time": 1.5, "poolName": "FX", "useFastPoolManager": false}},
        {"type": "TimedLife", "fields": {"lifespan": 3, "lifespanvariation": 0.25, "DeactivateNotKill": true}}]})");
    ASSERT_NE(engine::Instantiate(engine::TemplateRef("templates/FXPool.json")), nullptr);
    engine::Pool* pool = engine::PoolManager::Pools().Find("FX");
    ASSERT_NE(pool, nullptr);
    // The preload of 2 is carried out while the pool is set up, before anything is requested.
    EXPECT_EQ(pool->FreeCount(spark), 2);
    // Puff is not among the templates listed in the pool's file; the pool still spawns it.
    GameObject* puff = pool->Spawn(engine::TemplateRef("templates/Puff.json"), Vec3(0), engine::kIdentity);
    ASSERT_NE(puff, nullptr);
    auto* a = puff->GetComponent<AutoDespawn>();
    auto* t = puff->GetComponent<TimedLife>();
    ASSERT_TRUE(a && t);
    EXPECT_FLOAT_EQ(a->time, 1.5f);
    EXPECT_EQ(a->poolName, "FX");
    // The file's key is "lifespan" while the member is lifespanmax, so this line guards the
    // mapping between the two names.
    EXPECT_FLOAT_EQ(t->lifespanmax, 3.0f);
    EXPECT_FLOAT_EQ(t->lifespanvariation, 0.25f);
    EXPECT_TRUE(t->DeactivateNotKill);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}
