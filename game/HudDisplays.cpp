/*
 * Moves game numbers onto the heads-up widgets. Score texts read the totals when they are
 * activated, hurt records drive the health bar and the blood overlay, and the weapon widgets enter
 * themselves with WeaponDisplays, some of them also listening on the message bus. The blood
 * overlay chains two kept tweens: a hit plays the flash, whose end starts the fade, whose end
 * switches the renderer off. Widgets with a single instance register in OnCreate and give the
 * registration up in OnDestroy only if they still hold it.
 */
#include "game/HudDisplays.h"

#include "engine/core/GameObject.h"
#include "engine/data/Registration.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "framework/MessageSystem.h"
#include "framework/GameObjectExtension.h"
#include "framework/GameplaySetting.h"
#include "framework/Scoring.h"
#include <string>
#include <type_traits>

using namespace engine;

// ---------------------------------------------------------------- score

void UpdateScoreText::OnCreate() { txt = gameObject().GetComponent<Text>(); }

// The text is written only on activation, so a display that stays active keeps its number while
// the totals change.
void UpdateScoreText::OnActivate() {
    Text* t = txt.Get();
    if (!t) return;
    switch (type) {
        case ScoreType::KILL: t->SetText(std::to_string(Scoring::kills)); break;
        case ScoreType::HEADSHOT: t->SetText(std::to_string(Scoring::headshots)); break;
        case ScoreType::TOTAL_SCORE: t->SetText(std::to_string(Scoring::score())); break;
    }
}

// ---------------------------------------------------------------- health bar

Ref<UpdateHealthBarHUD> UpdateHealthBarHUD::instance_;

void UpdateHealthBarHUD::OnCreate() {
    instance_ = this;
    slider = gameObject().GetComponent<Slider>();
    // Start full, with the change path run once.
    if (Slider* s = slider.Get()) {
        s->SetValue(0.99f);
        s->SetValue(1.0f);
    }
}

void UpdateHealthBarHUD::OnDestroy() {
    if (instance_.Get() == this) instance_.Reset();
}

void UpdateHealthBarHUD::Handle(PlayerIsHurtData data) {
    if (Slider* s = slider.Get()) s->SetValue(data.healthPercentageLeft);
}

// ---------------------------------------------------------------- blood flash

Ref<BloodHitHudFx> BloodHitHudFx::instance_;

void BloodHitHudFx::OnCreate() {
    instance_ = this;
    rend = gameObject().GetComponent<Renderer>();
    if (Renderer* r = rend.Get()) mat = r->sharedMaterial();
    // Make both tweens now so that a hit in play allocates nothing, then
    // leave the overlay hidden.
    PlayFx();
    PlayFx();
    FadeOut();
    // The flash is completed before the fade because its completion callback calls FadeOut, which
    // restarts the fade. Completing the fade first could leave it running again with the renderer
    // on.
    tweener.Complete();
    tweenerFade.Complete();
}

void BloodHitHudFx::OnDestroy() {
    // The tween callbacks capture this, and SetAutoKill(false) keeps the tweens past their end, so
    // both are killed before the component goes.
    tweener.Kill();
    tweenerFade.Kill();
    if (instance_.Get() == this) instance_.Reset();
}

float BloodHitHudFx::alpha() const {
    Material* m = mat.Get();
    return m ? m->color().a : 0.0f;
}

void BloodHitHudFx::WriteAlpha(float a) {
    if (Material* m = mat.Get()) {
        Color c = m->color();
        c.a = a;
        m->SetColor(c);
    }
}

void BloodHitHudFx::Handle(PlayerIsHurtData) { PlayFx(); }

void BloodHitHudFx::PlayFx() {
    // A fade left from an earlier hit would write the same colour as the flash, and its end would
    // switch the renderer off during the new one, so it is held until FadeOut restarts it.
    if (tweenerFade) tweenerFade.Pause();
    if (Renderer* r = rend.Get()) r->SetEnabled(true);
    WriteAlpha(0.8f);
    if (tweener) {
        tweener.Restart();
        return;
    }
    // The tint is read once, when the tween is made. Later changes to the material's red, green or
    // blue are overwritten by the next tween update.
    if (Material* m = mat.Get()) {
        Color c = m->color();
        r_ = c.r, g_ = c.g, b_ = c.b;
    }
    // Alpha runs from 0.8 to 0.3 in 0.5 s, then FadeOut waits 3 s and takes it from 0.3 to 0 in
    // another 3 s: about 6.5 s from an undisturbed hit to a hidden overlay. The fade starts where
    // the flash ends, so change both 0.3 values together.
    tweener = Tween::Float(0.8f, 0.3f, 0.5f)
                  .OnUpdate([this](float a) {
                      if (Material* m = mat.Get()) m->SetColor(Color(r_, g_, b_, a));
                  })
                  .OnComplete([this] { FadeOut(); })
                  .SetAutoKill(false)
                  .SetOwner(this);
}

void BloodHitHudFx::FadeOut() {
    if (tweenerFade) {
        tweenerFade.Restart(true);
        return;
    }
    if (Material* m = mat.Get()) {
        Color c = m->color();
        fr_ = c.r, fg_ = c.g, fb_ = c.b;
    }
    tweenerFade = Tween::Float(0.3f, 0.0f, 3.0f)
                      .SetDelay(3.0f)
                      .OnUpdate([this](float a) {
                          if (Material* m = mat.Get()) m->SetColor(Color(fr_, fg_, fb_, a));
                      })
                      .OnComplete([this] {
                          if (Renderer* r = rend.Get()) r->SetEnabled(false);
                      })
                      .SetAutoKill(false)
                      .SetOwner(this);
}

// ---------------------------------------------------------------- progress panels

Ref<ChangeToPistolUI> ChangeToPistolUI::instance_;

void ChangeToPistolUI::OnCreate() {
    instance_ = this;
    WeaponDisplays::EnterDropToPistol(this);
}
void ChangeToPistolUI::OnDestroy() {
    if (instance_.Get() == this) instance_.Reset();
}
void ChangeToPistolUI::UpdateProgress(float percent) {
    if (Slider* s = slider.Get()) s->SetValue(percent);
}
void ChangeToPistolUI::ShowUI() { GameObjectExtension::SetActiveEx(panel.Get(), true); }
void ChangeToPistolUI::HideUI() { GameObjectExtension::SetActiveEx(panel.Get(), false); }

Ref<ReloadingUI> ReloadingUI::instance_;

void ReloadingUI::OnCreate() {
    instance_ = this;
    WeaponDisplays::EnterReloading(this);
}
void ReloadingUI::OnDestroy() {
    Quorvel::MessageSystem<StartReloadingData>::RemoveListener(this);
    Quorvel::MessageSystem<EndReloadingData>::RemoveListener(this);
    Quorvel::MessageSystem<ReloadingProgressData>::RemoveListener(this);
    if (instance_.Get() == this) instance_.Reset();
}
void ReloadingUI::OnActivate() {
    Quorvel::MessageSystem<StartReloadingData>::AddListener(this);
    Quorvel::MessageSystem<EndReloadingData>::AddListener(this);
    Quorvel::MessageSystem<ReloadingProgressData>::AddListener(this);
}
void ReloadingUI::OnDeactivate() {
    Quorvel::MessageSystem<StartReloadingData>::RemoveListener(this);
    Quorvel::MessageSystem<EndReloadingData>::RemoveListener(this);
    Quorvel::MessageSystem<ReloadingProgressData>::RemoveListener(this);
}
void ReloadingUI::Handle(StartReloadingData) {
    GameObjectExtension::SetActiveEx(panel.Get(), true);
    if (Slider* s = slider.Get()) s->SetValue(0);
}
// Hiding the panel must not deactivate this component: OnDeactivate drops the StartReloadingData
// listener that would show the panel again.
void ReloadingUI::Handle(EndReloadingData) { GameObjectExtension::SetActiveEx(panel.Get(), false); }
void ReloadingUI::Handle(ReloadingProgressData data) {
    if (Slider* s = slider.Get()) s->SetValue(data.progress);
}

// ---------------------------------------------------------------- ammunition counts

template <class Self, class Record>
void AmmoDisplay<Self, Record>::OnCreate() {
    txt = this->gameObject().template GetComponent<Text>();
    // The index moves before it is used, so the displays fill slots 1, 2, 3, 4 and 0 in turn, and
    // the sixth lands on slot 1, over the first.
    instance_index = (instance_index + 1) % MAX_INSTANCE;
    instances_[static_cast<std::size_t>(instance_index)] = static_cast<Self*>(this);
    // The two UpdateInstances functions take different parameters, and only the branch for this
    // Record is instantiated. The function is static, so it serves all remembered displays of the
    // kind.
    if constexpr (std::is_same_v<Record, AmmoLeftData>)
        WeaponDisplays::EnterAmmoLeft(&Self::UpdateInstances);
    else
        WeaponDisplays::EnterBulletLeft(&Self::UpdateInstances);
}

template <class Self, class Record>
void AmmoDisplay<Self, Record>::OnDestroy() {
    Quorvel::MessageSystem<Record>::RemoveListener(this);
    // Clears only this display's own slot. instance_index does not move back, so a freed slot is
    // filled again when its turn comes.
    for (auto& slot : instances_)
        if (slot.SameAs(engine::Ref<Self>(static_cast<Self*>(this)))) slot.Reset();
}

template <class Self, class Record>
void AmmoDisplay<Self, Record>::OnActivate() {
    // Listening comes before the request; a count sent back during SendMessage would otherwise be
    // missed.
    Quorvel::MessageSystem<Record>::AddListener(this);
    // Ask the active weapon to push its counts now.
    Quorvel::MessageSystem<WeaponUiEnableData>::SendMessage();
}

template <class Self, class Record>
void AmmoDisplay<Self, Record>::OnDeactivate() {
    Quorvel::MessageSystem<Record>::RemoveListener(this);
}

template <class Self, class Record>
void AmmoDisplay<Self, Record>::Write(int value, bool blank) {
    if (Text* t = txt.Get()) t->SetText(blank ? std::string() : std::to_string(value));
}

// The template bodies are in this file, so users of the header link against these two
// instantiations. A further display kind needs its own line here.
template class AmmoDisplay<UpdateAmmoLeftUI, AmmoLeftData>;
template class AmmoDisplay<UpdateBulletLeftUI, BulletLeftData>;

void UpdateAmmoLeftUI::UpdateInstances(const AmmoLeftData& data) {
    bool blank = GameplaySetting::reloadMechanism == RELOAD_MECHANISM::NO_RELOAD_DROP_TO_PISTOL;
    for (auto& slot : instances_)
        if (UpdateAmmoLeftUI* d = slot.Get(); d && d->isActiveAndEnabled()) d->Write(data.value, blank);
}

void UpdateAmmoLeftUI::Handle(AmmoLeftData data) {
    // Every registered display, active or not.
    for (auto& slot : instances_)
        if (UpdateAmmoLeftUI* d = slot.Get()) d->Write(data.value, false);
}

void UpdateBulletLeftUI::UpdateInstances(const BulletLeftData& data, bool hide) {
    for (auto& slot : instances_)
        if (UpdateBulletLeftUI* d = slot.Get(); d && d->isActiveAndEnabled()) d->Write(data.value, hide);
}

// Writes this display alone, so one that lost its slot to a sixth display still follows the bus
// while it is active.
void UpdateBulletLeftUI::Handle(BulletLeftData data) { Write(data.value, false); }

SHAMBLE_ENUM(UpdateScoreText::ScoreType, {{"KILL", 0}, {"HEADSHOT", 1}, {"TOTAL_SCORE", 2}});
SHAMBLE_COMPONENT(UpdateScoreText) { SHAMBLE_FIELD(type); }
SHAMBLE_COMPONENT(UpdateHealthBarHUD) {}
SHAMBLE_COMPONENT(BloodHitHudFx) {}
// panel and slider are registered because nothing in the class assigns them; the health bar finds
// its slider on its own object.
SHAMBLE_COMPONENT(ChangeToPistolUI) {
    SHAMBLE_FIELD(panel);
    SHAMBLE_FIELD(slider);
    SHAMBLE_METHOD(ShowUI);
    SHAMBLE_METHOD(HideUI);
}
SHAMBLE_COMPONENT(ReloadingUI) {
    SHAMBLE_FIELD(panel);
    SHAMBLE_FIELD(slider);
}
SHAMBLE_COMPONENT(UpdateAmmoLeftUI) {}
SHAMBLE_COMPONENT(UpdateBulletLeftUI) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameHudDisplaysTypes(engine::TypeRegistry& types) {
    types.Register<UpdateScoreText::ScoreType>();
    types.Register<UpdateScoreText>();
    types.Register<UpdateHealthBarHUD>();
    types.Register<BloodHitHudFx>();
    types.Register<ChangeToPistolUI>();
    types.Register<ReloadingUI>();
    types.Register<UpdateAmmoLeftUI>();
    types.Register<UpdateBulletLeftUI>();
}
// registered types (convert_registration.py): end
