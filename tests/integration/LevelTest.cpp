// The bundled level as a player meets it: loaded from its scene file with the
// shared scene, ridden along its rail, fought with the weapon in hand through
// the hand controller and the trigger (a backend that turns the controller
// toward a target and pulls the trigger, as a person would), and lost by a
// player who does nothing.
#include "EngineFixture.h"

#include "combat/BulletImpactFxSystem.h"
#include "combat/Destructable.h"
#include "combat/ExplosionBarrel.h"
#include "combat/WeaponBehavior.h"
#include "combat/WeaponPickups.h"
#include "combat/WeaponSwitchManager.h"
#include "enemies/Enemy.h"
#include "enemies/ZombieSkinSetting.h"
#include "engine/core/Math.h"
#include "engine/data/Assets.h"
#include "engine/data/Reflection.h"
#include "engine/data/Resources.h"
#include "engine/data/SceneFile.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/SavedSettings.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIScreens.h"
#include "engine/xr/InputBackend.h"
#include "engine/xr/InputState.h"
#include "engine/xr/InputSystem.h"
#include "framework/FastPoolManager.h"
#include "framework/FastTag.h"
#include "framework/Health.h"
#include "framework/Scoring.h"
#include "game/GameManager.h"
#include "game/LevelDirector.h"
#include "game/SpawnZombieOnEnable.h"
#include "game/Spawner.h"
#include "game/ZombieGroup.h"
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace engine;

namespace {

// The right hand controller, turned each frame to whatever `aim` says, with
// the trigger pulled on alternate frames while `aim` has a target (so that
// semi-automatic weapons fire too).
class AimBackend : public InputBackend {
public:
    std::function<bool(Quat&)> aim;
    void Poll(InputState& state, float) override {
        state.activeController = XRController::RTrackedRemote;
        Quat rot = kIdentity;
        const bool fire = aim && aim(rot);
        state.controllerRotation[static_cast<std::size_t>(XRController::RTrackedRemote)] = rot;
        ButtonState& trigger = state.xrButtons[static_cast<std::size_t>(XRButton::IndexTrigger)];
        const bool down = fire && !trigger.held;
        trigger.pressed = down;
        trigger.released = trigger.held && !down;
        trigger.held = down;
    }
};

std::string KindOf(const GameObject& zombie) {
    for (const char* k : {"Walker", "Runner", "Fatty", "Spitter"})
        if (zombie.name().rfind(k, 0) == 0) return k;
    return zombie.name();
}

class LevelTest : public shamble_test::EngineTest {
protected:
    LevelTest() {
        Assets::SetRoot(SHAMBLE_ASSET_DIR);
        Resources::ClearCache();
        SavedSettings::DeleteAll();
        Scoring::Reset();
    }
    ~LevelTest() override {
        if (HasFailure())
            for (auto& m : log.Messages(LogLevel::Error)) std::cerr << "logged: " << m << "\n";
        SavedSettings::DeleteAll();
        Scoring::Reset();
    }

    void Load() {
        ASSERT_NE(SceneManager::LoadScene("Level01"), nullptr);
        // The shared scene comes a few frames later.
        for (int i = 0; i < 120 && !log.Contains("Got current level data Level01"); ++i) Tick();
        Tick(2);
        player = engine().Find("Player");
        ASSERT_NE(player, nullptr);
        health = player->GetComponent<Health>();
        ASSERT_NE(health, nullptr);
    }

    // Every live zombie of the level, with what it has been seen doing.
    struct Seen {
        std::set<Enemy::AiState> states;
    };
    void Watch() {
        for (Enemy* e : engine().FindAll<Enemy>()) {
            if (!e->gameObject().activeInHierarchy()) continue;
            Seen& s = seen[&e->gameObject()];
            const Enemy::AiState st = e->GetCurrentState();
            if (!s.states.count(st)) {
                s.states.insert(st);
                kindStates[KindOf(e->gameObject())].insert(st);
            }
        }
    }
    bool KindReached(const std::string& kind, Enemy::AiState st) const {
        auto it = kindStates.find(kind);
        return it != kindStates.end() && it->second.count(st);
    }

    GameObject* player = nullptr;
    Health* health = nullptr;
    std::map<GameObject*, Seen> seen;
    std::map<std::string, std::set<Enemy::AiState>> kindStates;
};

// What the level is made of: the rail and its lists, the groups of every
// kind behind them, the pool and spawner that make the zombies, the skin
// table, and the weapon rig.
TEST_F(LevelTest, TheLevelHoldsARailOfEncountersWithEveryKindAndTheWeaponRig) {
    Load();
    auto* director = engine().FindFirst<LevelDirector>(true);
    ASSERT_NE(director, nullptr);
    Transform* path = engine().Find("Path") ? &engine().Find("Path")->transform() : nullptr;
    ASSERT_NE(path, nullptr);
    ASSERT_GE(path->childCount(), 5);
    std::set<std::string> waypoints;
    for (int i = 0; i < path->childCount(); ++i) waypoints.insert(path->GetChild(i)->gameObject().name());
    int encounters = 0;
    std::set<std::string> kinds;
    for (const auto& list : director->actions) {
        EXPECT_TRUE(waypoints.count(list.eventName)) << list.eventName << " is no waypoint of the rail";
        bool spawns = false, clears = false;
        for (const auto& a : list.actionSequence) {
            using A = LevelDirector::DIRECTOR_ACTION_TYPE;
            if (a.action == A::SPAWN_AND_ACTIVATE_GRP || a.action == A::SPAWN_GRP) spawns = true;
            if (a.action == A::REQUIRE_GRP_CLEAR) clears = true;
            for (const auto& g : a.grps) {
                ASSERT_TRUE(g) << list.eventName;
                EXPECT_NE(g->GetComponent<ZombieGroup>(), nullptr) << g->gameObject().name();
                for (int i = 0; i < g->childCount(); ++i)
                    if (auto* p = g->GetChild(i)->GetComponent<SpawnZombieOnEnable>())
                        kinds.insert(std::to_string(static_cast<int>(p->type)));
            }
        }
        if (spawns && clears) ++encounters;
    }
    EXPECT_GE(encounters, 4) << "most waypoints hold an encounter";
    EXPECT_EQ(kinds, (std::set<std::string>{"0", "1", "2", "3"})) << "walker, runner, fatty and spitter";
    EXPECT_TRUE(NavMesh::Build()) << "the level has walkable geometry";

    // Every kind has its skins.
    const ZombieSkinSetting* skins = Resources::Load<ZombieSkinSetting>(ZombieSkinSetting::RES);
    ASSERT_NE(skins, nullptr);
    EXPECT_EQ(skins->zombieTypeSkinList.size(), 4u);
    for (const auto& row : skins->zombieTypeSkinList) {
        EXPECT_FALSE(row.prefabList.empty());
    }

    // The gun: the pistol first and in hand, then the three pickup weapons.
    auto* sw = engine().FindFirst<WeaponSwitchManager>();
    ASSERT_NE(sw, nullptr);
    ASSERT_EQ(sw->wbs.size(), 4u);
    const WeaponPickupData::PICKUP_TYPE order[] = {WeaponPickupData::PICKUP_TYPE::PISTOL, WeaponPickupData::PICKUP_TYPE::RIFLE,
                                                   WeaponPickupData::PICKUP_TYPE::HMG, WeaponPickupData::PICKUP_TYPE::SHOTGUN};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(sw->wbs[i]);
        EXPECT_EQ(sw->wbs[i]->pickupType, order[i]);
        EXPECT_EQ(sw->wbs[i]->gameObject().activeSelf(), i == 0);
    }
    // The HUD shows the weapon in hand: the pistol's clip count is blank.
    EXPECT_TRUE(UIScreens::IsVisible("Game Playing", "VRMenu"));
    GameObject* clip = engine().Find("ClipCount");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetComponent<Text>()->text, "");
    // One pickup of each other weapon in the level.
    std::set<int> pickups;
    for (WeaponPickups* p : engine().FindAll<WeaponPickups>()) pickups.insert(static_cast<int>(p->type));
    EXPECT_EQ(pickups.size(), 3u);
    EXPECT_FALSE(engine().FindAll<Destructable>().empty());
    EXPECT_FALSE(engine().FindAll<ExplosionBarrel>().empty());

    // Every surface of the level and of the pooled zombies shows an impact
    // (a tag the impact service does not know logs an error at every hit).
    BulletImpactFxSystem* fx = BulletImpactFxSystem::Instance();
    ASSERT_NE(fx, nullptr);
    std::set<FastTag::TAGS> tags;
    for (FastTag* t : engine().FindAll<FastTag>(true)) tags.insert(t->tag);
    EXPECT_TRUE(tags.count(FastTag::TAGS::ZOMBIE_HEAD)) << "the pooled zombies' heads";
    for (FastTag::TAGS tag : tags) {
        BulletImpactData hit;
        hit.tag = tag;
        hit.normal = Vec3(0, 1, 0);
        fx->Handle(hit);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// The ring pool holds every row of the shipped setting, and nothing in those
// templates is refused.
TEST_F(LevelTest, TheBundledRingSettingLoadsCleanly) {
    FastPoolManager* m = FastPoolManager::Instance();
    ASSERT_NE(m->setting, nullptr);
    EXPECT_FALSE(m->setting->prefabList.empty());
    for (auto& row : m->setting->prefabList) {
        SCOPED_TRACE(row.prefab.path);
        EXPECT_GE(row.max, 1);
        EXPECT_TRUE(m->lookup.count(row.prefab));
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Every bundled template: the later instances, made from what the first one
// read, hold the same objects, components and field values as the first.
// Made under a switched-off holder, so that nothing wakes and changes them.
TEST_F(LevelTest, EveryBundledTemplateIsMadeAlikeAtEachInstance) {
    GameObject* holder = GameObject::Create("Holder");
    holder->SetActive(false);
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Assets::PathOf("templates")))
        if (e.is_regular_file() && e.path().extension() == ".json")
            paths.push_back(std::filesystem::relative(e.path(), Assets::Root()).generic_string());
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        GameObject* first = Instantiate(TemplateRef(path), &holder->transform());
        GameObject* second = Instantiate(TemplateRef(path), &holder->transform());
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(SceneFile::SaveObjects({second}), SceneFile::SaveObjects({first}));
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << (log.Messages(LogLevel::Error).empty() ? "" : log.Messages(LogLevel::Error)[0]);
}

// A player who never aims or fires: the first walkers come up, strike, and
// the level is lost.
TEST_F(LevelTest, APlayerWhoDoesNothingLoses) {
    Load();
    int frames = 0;
    for (; frames < 90 * 60 && GameManager::Instance()->currentState != GameManager::State::GameLose; ++frames) {
        Tick();
        Watch();
    }
    ASSERT_EQ(GameManager::Instance()->currentState, GameManager::State::GameLose) << "still alive after " << frames;
    EXPECT_TRUE(GameManager::Instance()->gameLose);
    EXPECT_TRUE(UIScreens::IsVisible("Game Lose", "VRMenu"));
    EXPECT_LE(health->value(), 0);
    EXPECT_TRUE(KindReached("Walker", Enemy::AiState::Moving));
    EXPECT_TRUE(KindReached("Walker", Enemy::AiState::Attacking));
    EXPECT_EQ(Scoring::kills, 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// A player who aims at the nearest zombie and fires, and between fights at
// the pickups and props in reach: every kind comes, walks up, attacks and
// dies to the weapon; a pickup is collected, a prop breaks, the checkpoint
// halfway is stored, and the level is won.
TEST_F(LevelTest, AFighterClearsEveryEncounterAndWins) {
    auto* input = InputSystem::Get().AddBackend(std::make_unique<AimBackend>());
    Load();
    // The hand's rotation is local to the tracking space; the shot leaves
    // from the muzzle of the weapon in hand.
    GameObject* hand = engine().Find("RightHandAnchor");
    ASSERT_NE(hand, nullptr);
    Transform* space = hand->transform().parent();
    auto* sw = engine().FindFirst<WeaponSwitchManager>();
    ASSERT_NE(sw, nullptr);
    std::vector<WeaponPickups*> pickups = engine().FindAll<WeaponPickups>();
    std::vector<Destructable*> props = engine().FindAll<Destructable>();
    std::set<std::string> killed;
    int checkpointAtHalfway = -1;
    int clipShown = 0;  // frames in which the HUD's clip count matched a picked-up weapon's
    Text* clip = engine().Find("ClipCount") ? engine().Find("ClipCount")->GetComponent<Text>() : nullptr;
    ASSERT_NE(clip, nullptr);
    int frames = 0;
    input->aim = [&](Quat& rot) {
        const WeaponBehavior* w = sw->currentActiveIndex >= 0 ? sw->wbs[static_cast<std::size_t>(sw->currentActiveIndex)].Get() : nullptr;
        if (!w || !w->bulletTracePt) return false;
        const Vec3 from = w->bulletTracePt->position();
        const GameObject* best = nullptr;
        float bestD = 1e9f;
        for (Enemy* e : engine().FindAll<Enemy>()) {
            // Each one is let come up and strike first.
            if (!e->gameObject().activeInHierarchy() || e->GetCurrentState() != Enemy::AiState::Attacking) continue;
            const float d = glm::distance(e->transform().position(), from);
            if (d < 25 && d < bestD) bestD = d, best = &e->gameObject();
        }
        Vec3 at{0};
        if (best) {
            at = best->transform().position() + Vec3(0, 1.1f, 0);
        } else {
            // Between fights: anything in reach that is still whole.
            for (WeaponPickups* p : engine().FindAll<WeaponPickups>())
                if (p->root && p->root->activeInHierarchy() && glm::distance(p->transform().position(), from) < 8)
                    best = &p->gameObject(), at = p->transform().position();
            for (Destructable* d : props)
                if (!best && d->gameObject().activeInHierarchy() && !d->alreadyTriggered() &&
                    glm::distance(d->transform().position(), from) < 8)
                    best = &d->gameObject(), at = d->transform().position();
        }
        if (!best) return false;
        rot = math::Inverse(space->rotation()) * math::LookRotation(glm::normalize(at - from));
        return true;
    };
    for (; frames < 300 * 60; ++frames) {
        if (UIScreens::IsVisible("Game Win", "PopupOverlay") || GameManager::Instance()->gameLose) break;
        Tick();
        Watch();
        // While a picked-up weapon is in hand, the HUD shows its clip.
        if (const WeaponBehavior* w = sw->wbs[static_cast<std::size_t>(sw->currentActiveIndex)].Get();
            w && w->pickupType != WeaponPickupData::PICKUP_TYPE::PISTOL && clip->text == std::to_string(w->bulletsLeft))
            ++clipShown;
        for (auto& [go, s] : seen)
            if (s.states.count(Enemy::AiState::Dead)) killed.insert(KindOf(*go));
        if (checkpointAtHalfway < 0 && log.Contains("Level01: checkpoint at the crossing"))
            checkpointAtHalfway = SavedSettings::GetInt("Level01_checkpoint", -1);
    }
    SCOPED_TRACE("after " + std::to_string(frames) + " frames, health " + std::to_string(health->value()) + ", kills " + std::to_string(Scoring::kills));
    EXPECT_FALSE(GameManager::Instance()->gameLose);
    ASSERT_TRUE(UIScreens::IsVisible("Game Win", "PopupOverlay"));
    for (const char* kind : {"Walker", "Runner", "Fatty", "Spitter"}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(KindReached(kind, Enemy::AiState::Moving));
        EXPECT_TRUE(killed.count(kind));
    }
    for (const char* kind : {"Walker", "Runner", "Fatty"}) EXPECT_TRUE(KindReached(kind, Enemy::AiState::Attacking)) << kind;
    EXPECT_GE(Scoring::kills, 14);
    int collected = 0;
    for (WeaponPickups* p : pickups) collected += p->root && !p->root->activeSelf();
    EXPECT_GE(collected, 1);
    EXPECT_GE(clipShown, 30) << "the HUD's clip count never followed a picked-up weapon";
    int broken = 0;
    for (Destructable* d : props) broken += d->alreadyTriggered();
    EXPECT_GE(broken, 1);
    EXPECT_EQ(checkpointAtHalfway, 2) << "the crossing is the checkpoint halfway";
    EXPECT_GT(health->value(), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
