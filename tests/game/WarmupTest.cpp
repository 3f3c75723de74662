// The level warm-up: pooled templates, impacts and a shell sound with the
// sound off, then the camera off and the sound back, never touching the
// stored volume.
#include "GameTestSupport.h"

#include "combat/ImpactFx.h"
#include "combat/ShellEjection.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioOutput.h"
#include "engine/core/Time.h"
#include "engine/data/Assets.h"
#include "engine/data/Resources.h"
#include "engine/fx/ParticleSystem.h"
#include "framework/FastPoolManager.h"
#include "game/FastAudioManager.h"
#include "game/Warmup.h"
#include <glm/geometric.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

using engine::Audio;
using engine::GameObject;
using engine::Vec3;

namespace {

// A layer index, not a mask; the shell's mask is built from it as 1 << 12, or 4096.
constexpr int kShellLayer = 12;

// Gives each test a private asset folder with two templates and the settings files, plus a
// recorded shell sound. Folder root, resource cache and master volume are shared by the process
// and are restored in the destructor.
class WarmupTest : public game_test::GameTest {
protected:
    WarmupTest() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "shamble-warmup-XXXXXX").string();
        dir_ = mkdtemp(tmpl.data());
        oldRoot_ = engine::Assets::Root();
        engine::Assets::SetRoot(dir_.string());
        Write("templates/Spark.json", R"({"name": "Spark", "components": []})");
        Write("templates/Lonely.json", R"({"name": "Lonely", "components": []})");
        // Spark alone has a pool entry, with room for two; Lonely is a valid template without one.
        Write("resources/FastPoolManagerSetting.json",
              R"({"type": "FastPoolManagerSetting", "fields": {"prefabList": [{"prefab": "templates/Spark.json", "max": 2}]}})");
        Write("resources/BulletImpactFxSetting.json", R"({"type": "BulletImpactFxSetting", "fields": {}})");
        // Settings cached under the previous root would otherwise hide the files just written.
        engine::Resources::ClearCache();
        engine::SoundGroup g;
        g.name = "shellDrop";
        // The sound sits on the bus that the warm-up mutes, so its recorded volume shows whether
        // the mute was in force.
        g.bus = "game";
        g.variations.push_back({"shell_01", 0.3f});
        Audio::System().AddGroup(g);
        // Differs from the usual 1, so giving the old value back can be told from a plain reset.
        FastAudioManager::masterVolume = 0.8f;
        // A load holds game time still; frame waits must not care.
        engine::Time::SetTimeScale(0);
    }
    ~WarmupTest() override {
        FastAudioManager::masterVolume = 1;
        Shutdown();  // the time scale goes with the engine
        engine::Resources::ClearCache();
        engine::Assets::SetRoot(oldRoot_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void Write(const std::string& relative, const std::string& text) {
        std::filesystem::path p = dir_ / relative;
        // The files lie in subfolders that do not exist yet in a fresh folder.
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }

    // The concrete emitter with one world-space system, emptied after its
    // own wake-up fill so that only later impacts are in it.
    engine::ParticleSystem* ConcreteEmitter() {
        GameObject* g = Make("Concrete");
        // Inactive while it is put together, so the settings below are in place when it wakes.
        g->SetActive(false);
        g->AddComponent<ImpactConcreteFx>();
        auto* ps = Make("ConcretePs", g)->AddComponent<engine::ParticleSystem>();
        ps->main.playOnAwake = false;
        // World space, since ParticlesAt compares particle positions with a world point.
        ps->main.simulationSpace = engine::ParticleSimulationSpace::World;
        // A long life and no speed keep the particles where they were emitted, so they can still
        // be counted frames later.
        ps->main.startLifetime = 100;
        ps->main.startSpeed = 0;
        ps->main.maxParticles = 100;
        ps->shape.shapeType = engine::ParticleShapeType::Point;
        // One particle per burst, so the number of particles equals the number of impacts.
        ps->emission.bursts.push_back(engine::ParticleBurst(0, 1.0f));
        g->SetActive(true);
        ps->Clear();
        return ps;
    }
    // Allows a hundredth of a unit for rounding; particles elsewhere are not counted.
    static int ParticlesAt(const engine::ParticleSystem& ps, Vec3 at) {
        int n = 0;
        for (const auto& p : ps.particles())
            if (glm::length(p.position - at) < 1e-2f) ++n;
        return n;
    }
    std::vector<engine::PlayRecord> ShellPlays() {
        std::vector<engine::PlayRecord> out;
        for (auto& r : Audio::System().nullOutput()->Records())
            if (r.group == "shellDrop") out.push_back(r);
        return out;
    }

    // An inactive warm-up with its editor fields set; activate to create it.
    Warmup* MakeWarmup(std::vector<engine::TemplateRef> prefabs, int shellLayer, GameObject*& camera) {
        camera = Make("WarmupCamera");
        GameObject* shellGo = Make("Shell");
        shellGo->SetLayer(shellLayer);
        auto* shell = shellGo->AddComponent<ShellEjection>();
        shell->shellSounds = {"shellDrop"};
        // The shell sounds only if its own layer is in this mask, so the caller's shellLayer
        // decides whether it is heard.
        shell->collisionPlaySoundLayer = 1 << kShellLayer;
        GameObject* g = Make("Warmup");
        // Created switched off because waking already mutes the sound; the fields must be set and
        // the caller ready before that.
        g->SetActive(false);
        auto* w = g->AddComponent<Warmup>();
        w->camera = camera;
        w->warmupPrefabs = std::move(prefabs);
        w->shellEjectioNWarmup = shell;
        return w;
    }

    std::filesystem::path dir_;
    std::string oldRoot_;
};

// Follows the sequence frame by frame: muted on activation, the work in the first tick, camera and
// sound given back two ticks later. The stored volume is read at several stages because muting
// must change only the live one.
TEST_F(WarmupTest, WarmsUpSilentlyThenSwitchesTheCameraOffAndGivesTheSoundBack) {
    Audio::SetBusVolume("game", 0.6f);  // the player's stored choice
    engine::ParticleSystem* concrete = ConcreteEmitter();
    GameObject* cam = nullptr;
    Warmup* w = MakeWarmup({"templates/Spark.json", "templates/Lonely.json"}, kShellLayer, cam);

    w->gameObject().SetActive(true);  // created: muted at once
    EXPECT_EQ(Audio::BusVolume("game"), 0.0f);
    EXPECT_EQ(FastAudioManager::masterVolume, 0.0f);
    EXPECT_FLOAT_EQ(w->oldVolume, 0.6f);
    EXPECT_FLOAT_EQ(w->oldVolumeFAM, 0.8f);
    EXPECT_FLOAT_EQ(*Audio::StoredBusVolume("game"), 0.6f);

    Tick();  // its first frame: the three warm-ups
    // The pool keeps a ring of instances for each template. With a maximum of 2, one is handed out
    // at the far point and the other stays inactive.
    const auto& ring = FastPoolManager::Instance()->lookup.at(engine::TemplateRef("templates/Spark.json"));
    ASSERT_EQ(ring.size(), 2u);
    EXPECT_TRUE(ring[0]->activeSelf());
    EXPECT_EQ(ring[0]->transform().position(), Warmup::pointOfNoWhere);
    EXPECT_FALSE(ring[1]->activeSelf());
    EXPECT_EQ(ParticlesAt(*concrete, Warmup::pointOfNoWhere), Warmup::kImpactCount);
    auto plays = ShellPlays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].volume, 0.0f);  // played, but nobody hears it
    EXPECT_FLOAT_EQ(*Audio::StoredBusVolume("game"), 0.6f);

    Tick();
    EXPECT_TRUE(cam->activeSelf());
    EXPECT_EQ(Audio::BusVolume("game"), 0.0f);
    EXPECT_FALSE(w->finished());
    // Counts frames and not seconds, since the time scale is 0 throughout.
    Tick();  // two frames after the first: done
    EXPECT_FALSE(cam->activeSelf());
    EXPECT_FLOAT_EQ(Audio::BusVolume("game"), 0.6f);
    EXPECT_FLOAT_EQ(FastAudioManager::masterVolume, 0.8f);
    EXPECT_TRUE(w->finished());
    EXPECT_FLOAT_EQ(*Audio::StoredBusVolume("game"), 0.6f);
    // Further frames must not repeat the warm-up.
    Tick(3);
    EXPECT_EQ(ShellPlays().size(), 1u);
    EXPECT_EQ(ParticlesAt(*concrete, Warmup::pointOfNoWhere), Warmup::kImpactCount + 1)
        << "only the impact service's own wake-up emission is added";
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
}

// Varies the stored volume, the template list and the shell's layer. Whatever the case, the
// impacts are made, the camera goes off and the stored volume stays as it was.
TEST_F(WarmupTest, EdgeCases) {
    struct Case {
        const char* name;
        std::optional<float> stored;
        std::vector<engine::TemplateRef> prefabs;
        int shellLayer;
        float busAfter;
        std::size_t shellPlays;
    };
    // The sound returns to the stored volume, not to the live 0.9: 0.3 where it was stored, and 1
    // where nothing was. Layer 13 is bit 8192, outside the mask 4096, so the last shell plays
    // nothing.
    const Case cases[] = {
        {"no stored volume restores full", std::nullopt, {"templates/Spark.json"}, kShellLayer, 1.0f, 1},
        {"no templates still warms impacts and sound", 0.3f, {}, kShellLayer, 0.3f, 1},
        {"a shell layer outside its mask is silent", 0.3f, {"templates/Lonely.json"}, kShellLayer + 1, 0.3f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the volume stored by the round before, which the case without one depends on.
        engine::SavedSettings::DeleteAll();
        if (c.stored) Audio::SetBusVolume("game", *c.stored);
        Audio::SetBusVolume("game", 0.9f, false);  // live, not stored: the restore goes by the stored one
        Audio::System().nullOutput()->Clear();
        engine::ParticleSystem* concrete = ConcreteEmitter();
        GameObject* cam = nullptr;
        Warmup* w = MakeWarmup(c.prefabs, c.shellLayer, cam);
        w->gameObject().SetActive(true);
        Tick();
        EXPECT_EQ(ParticlesAt(*concrete, Warmup::pointOfNoWhere), Warmup::kImpactCount);
        Tick(2);
        EXPECT_FALSE(cam->activeSelf());
        EXPECT_FLOAT_EQ(Audio::BusVolume("game"), c.busAfter);
        // Compared as optionals: where nothing was stored, the warm-up must not leave a stored
        // value behind.
        EXPECT_EQ(Audio::StoredBusVolume("game"), c.stored);
        EXPECT_EQ(ShellPlays().size(), c.shellPlays);
        // The particle system sits on a child, so its parent is destroyed to take the whole
        // emitter along.
        for (GameObject* g : {&w->gameObject(), cam, &concrete->gameObject().transform().parent()->gameObject()})
            engine::Engine::DestroyImmediate(g);
        Tick();
    }
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
}

// Switching the object off must restore both volumes within the call itself, before a further
// tick.
TEST_F(WarmupTest, AWarmupCutShortGivesTheSoundBackAtOnce) {
    Audio::SetBusVolume("game", 0.5f);
    GameObject* cam = nullptr;
    Warmup* w = MakeWarmup({}, kShellLayer, cam);
    w->gameObject().SetActive(true);
    Tick();
    EXPECT_EQ(Audio::BusVolume("game"), 0.0f);
    w->gameObject().SetActive(false);  // e.g. the level unloaded during its warm-up
    EXPECT_FLOAT_EQ(Audio::BusVolume("game"), 0.5f);
    EXPECT_FLOAT_EQ(FastAudioManager::masterVolume, 0.8f);
    EXPECT_FLOAT_EQ(*Audio::StoredBusVolume("game"), 0.5f);
    // More frames than the routine would have needed, so the camera still being on shows that it
    // did not carry on.
    Tick(3);
    EXPECT_TRUE(cam->activeSelf()) << "the routine stopped with its object";
}

}  // namespace
