#include "game/Warmup.h"

#include "combat/BulletImpactFxSystem.h"
#include "combat/ShellEjection.h"
#include "engine/audio/Audio.h"
#include "engine/data/Registration.h"
#include "framework/FastPoolManager.h"
#include "framework/FastTag.h"
#include "framework/messages/CombatMessages.h"
#include "game/FastAudioManager.h"

void Warmup::OnCreate() { MuteSoundFx(); }

void Warmup::Start() { engine::StartRoutine(this, Run()); }

// Frame waits count frames, not game time, so the warm-up also ends while a
// load holds the time scale at 0.
engine::Routine Warmup::Run() {
    WarmupPrefabs();
    StimulateBulletImpactSystem();
    StimulateShellEjection();
    co_await engine::NextFrame();
    co_await engine::NextFrame();
    if (engine::GameObject* cam = camera.Get()) cam->SetActive(false);
    ResumeSoundFx();
}

// The routine stops with the object: a warm-up cut short still gives the
// sound back rather than leaving the rest of the run silent.
void Warmup::OnDeactivate() {
    if (!resumed_) ResumeSoundFx();
}

void Warmup::MuteSoundFx() {
    if (auto stored = engine::Audio::StoredBusVolume(kGameBus)) oldVolume = *stored;
    engine::Audio::SetBusVolume(kGameBus, 0, false);
    oldVolumeFAM = FastAudioManager::masterVolume;
    FastAudioManager::masterVolume = 0;
    resumed_ = false;
}

void Warmup::ResumeSoundFx() {
    engine::Audio::SetBusVolume(kGameBus, oldVolume, false);
    FastAudioManager::masterVolume = oldVolumeFAM;
    resumed_ = true;
}

void Warmup::WarmupPrefabs() {
    for (const engine::TemplateRef& t : warmupPrefabs) FastPoolManager::Spawn(t, pointOfNoWhere, engine::kIdentity);
}

void Warmup::StimulateBulletImpactSystem() {
    BulletImpactData data;
    data.point = pointOfNoWhere;
    data.normal = {0, 1, 0};
    data.tag = FastTag::TAGS::CONCRETE;
    data.fxScale = {1, 1, 1};
    BulletImpactFxSystem* fx = BulletImpactFxSystem::Instance();
    for (int i = 0; i < kImpactCount; ++i) fx->Handle(data);
}

void Warmup::StimulateShellEjection() {
    ShellEjection* shell = shellEjectioNWarmup.Get();
    if (!shell) return;
    bool soundState = true;
    ShellEjection::PlayShellCollisionSound(soundState, shell->shellSounds, shell->collisionPlaySoundLayer,
                                           shell->gameObject().layer());
}

SHAMBLE_COMPONENT(Warmup) {
    SHAMBLE_FIELD(camera);
    SHAMBLE_FIELD(warmupPrefabs);
    SHAMBLE_FIELD(shellEjectioNWarmup);
    SHAMBLE_FIELD(oldVolume);
    SHAMBLE_FIELD(oldVolumeFAM);
    SHAMBLE_METHOD(MuteSoundFx);
    SHAMBLE_METHOD(ResumeSoundFx);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameWarmupTypes(engine::TypeRegistry& types) {
    types.Register<Warmup>();
}
// registered types (convert_registration.py): end
