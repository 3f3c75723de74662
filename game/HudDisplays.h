/*
 * Splits the display into small components, each with one view: score text, health bar, hit
 * overlay, weapon progress panels and round counters. Apart from the score, which is read on
 * activation, values come in by Handle, UpdateProgress or UpdateInstances and end in a text, a
 * slider or a material colour. The widgets with a static Get or Instance answer with the one
 * created last, or null when that one is gone.
 */
#pragma once
// The heads-up widgets. None polls: each is told what to show, through its
// registration (Get / Instance) or a fan-out over its registered slots.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/tween/Tween.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/WeaponDisplays.h"
#include "framework/messages/CombatMessages.h"
#include "framework/messages/WeaponMessages.h"
#include <array>

namespace engine {
class Text;
class Slider;
class Renderer;
class Material;
}  // namespace engine

class UpdateScoreText : public engine::Component {
public:
    enum class ScoreType : int { KILL = 0, HEADSHOT = 1, TOTAL_SCORE = 2 };
    ScoreType type = ScoreType::KILL;

protected:
    void OnCreate() override;
    void OnActivate() override;

private:
    engine::Ref<engine::Text> txt;
};

// Unlike ReloadingUI, this class adds no bus listener for itself, so a sender has to reach it
// through Get.
class UpdateHealthBarHUD : public engine::Component, public Quorvel::IMessageSystemHandler<PlayerIsHurtData> {
public:
    static UpdateHealthBarHUD* Get() { return instance_.Get(); }
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(PlayerIsHurtData data) override;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    engine::Ref<engine::Slider> slider;
    static engine::Ref<UpdateHealthBarHUD> instance_;
};

class BloodHitHudFx : public engine::Component, public Quorvel::IMessageSystemHandler<PlayerIsHurtData> {
public:
    static BloodHitHudFx* Get() { return instance_.Get(); }
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(PlayerIsHurtData data) override;
    void PlayFx();
    // Neither shows the renderer nor stops the flash. The fade's 3 s delay outlasts the 0.5 s
    // flash, so the two do not write the colour together.
    void FadeOut();

    // For tests and tools: the overlay's current alpha.
    float alpha() const;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    void WriteAlpha(float a);
    // The renderer's shared material. No copy is made here, so colour changes go to the shared
    // one.
    engine::Ref<engine::Material> mat;
    engine::Ref<engine::Renderer> rend;
    // Created on first use and kept for restarts; empty until then, which PlayFx and FadeOut test.
    engine::Tween tweener;
    engine::Tween tweenerFade;
    float r_ = 1, g_ = 0, b_ = 0;
    float fr_ = 1, fg_ = 0, fb_ = 0;
    static engine::Ref<BloodHitHudFx> instance_;
};

class ChangeToPistolUI : public engine::Component, public IDropToPistolDisplay {
public:
    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::Slider> slider;
    static ChangeToPistolUI* Instance() { return instance_.Get(); }
    // Moves the slider only; the panel is shown and hidden by separate calls to ShowUI and HideUI.
    void UpdateProgress(float percent) override;
    void ShowUI();
    void HideUI();

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    static engine::Ref<ChangeToPistolUI> instance_;
};

// Listens only between OnActivate and OnDeactivate. A reload runs as start (show, slider to 0),
// progress records, then end (hide).
class ReloadingUI : public engine::Component,
                    public IReloadingDisplay,
                    public Quorvel::IMessageSystemHandler<StartReloadingData>,
                    public Quorvel::IMessageSystemHandler<EndReloadingData>,
                    public Quorvel::IMessageSystemHandler<ReloadingProgressData> {
public:
    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::Slider> slider;
    static ReloadingUI* Instance() { return instance_.Get(); }
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(StartReloadingData data) override;
    void Handle(EndReloadingData data) override;
    void Handle(ReloadingProgressData data) override;

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;

private:
    static engine::Ref<ReloadingUI> instance_;
};

// The reserve count (UpdateAmmoLeftUI) and the clip count (UpdateBulletLeftUI):
// up to five displays of each kind are remembered; the sixth replaces the first.
template <class Self, class Record>
class AmmoDisplay : public engine::Component, public Quorvel::IMessageSystemHandler<Record> {
public:
    static constexpr int MAX_INSTANCE = 5;
    engine::GameObject* GetGameObject() override { return &this->gameObject(); }
    static const std::array<engine::Ref<Self>, MAX_INSTANCE>& instances() { return instances_; }
    static int instanceIndex() { return instance_index; }

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;
    void Write(int value, bool blank);

    engine::Ref<engine::Text> txt;
    // The slot filled last, not the next free one; it is also 0 before the first display exists.
    static inline int instance_index = 0;
    // Static members of a template, so each of the two kinds has its own array and index.
    static inline std::array<engine::Ref<Self>, MAX_INSTANCE> instances_{};
};

class UpdateAmmoLeftUI : public AmmoDisplay<UpdateAmmoLeftUI, AmmoLeftData> {
public:
    static void UpdateInstances(const AmmoLeftData& data);
    void Handle(AmmoLeftData data) override;
};

class UpdateBulletLeftUI : public AmmoDisplay<UpdateBulletLeftUI, BulletLeftData> {
public:
    // The caller decides with hide whether the count is blank; the reserve count takes that from
    // GameplaySetting::reloadMechanism instead.
    static void UpdateInstances(const BulletLeftData& data, bool hide);
    void Handle(BulletLeftData data) override;
};
