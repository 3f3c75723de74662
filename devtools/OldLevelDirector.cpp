/*
 * Looks up the player and its agent once at creation, sends the agent to the EndMarker in Start,
 * and from then on redirects it on touchpad presses. The references gathered in OnCreate decide
 * what the later steps can do. Walking itself is left to the NavMeshAgent; this code just sets
 * destinations.
 */
#include "devtools/OldLevelDirector.h"
#include "combat/TargetController.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/xr/XRCameraRig.h"
#include "engine/xr/XRInput.h"
#include "framework/EndMarker.h"
#include "game/Player.h"
#include "engine/data/Registration.h"

void OldLevelDirector::OnCreate() {
    auto& engine = engine::Engine::Get();
    // Without a Player all three references stay null, which Start reports. The head comes from
    // the camera rig and does not depend on the Player.
    if (Player* p = engine.FindFirst<Player>()) {
        player_ = p;
        body_ = &p->transform();
        agent_ = p->GetComponent<engine::NavMeshAgent>();
    }
    if (auto* rig = engine::XRCameraRig::instance()) head_ = &rig->transform();
}

void OldLevelDirector::Start() {
    // The checks run from player to agent to marker, and each ends Start, so one cause gives one
    // error. With no player or agent the marker is neither used nor destroyed.
    if (!player_) {
        engine::Log::Error("OldLevelDirector on '{}': no Player in the scene; not walking", gameObject().name());
        return;
    }
    if (!agent_) {
        engine::Log::Error("OldLevelDirector on '{}': the Player '{}' has no NavMeshAgent; not walking", gameObject().name(),
                           player_->gameObject().name());
        return;
    }
    EndMarker* marker = engine::Engine::Get().FindFirst<EndMarker>();
    if (!marker) {
        engine::Log::Error("OldLevelDirector on '{}': no EndMarker in the scene; the walk has no end point", gameObject().name());
        return;
    }
    // A refused position gives just a warning: the marker is still destroyed below, and no second
    // try is made.
    if (!agent_->SetDestination(marker->transform().position()))
        engine::Log::Warning("OldLevelDirector on '{}': the agent refused the EndMarker's position", gameObject().name());
    // The marker is used once: later directors must not find it again.
    engine::Engine::Destroy(marker);
}

void OldLevelDirector::Update() {
    // A missing agent ends the call silently, since Start has already logged the cause. GetDown
    // reacts to the press, not to holding the pad.
    engine::NavMeshAgent* a = agent_.Get();
    if (!a || !engine::XRInput::GetDown(engine::XRButton::Touchpad)) return;
    TargetController* aim = TargetController::Instance();
    if (!aim) {
        // The flag limits the error to the first press that finds no TargetController. The lookup
        // is repeated on each press, so one that appears later is used.
        if (!reportedNoTarget_)
            engine::Log::Error("OldLevelDirector on '{}': no TargetController in the scene; the touchpad does nothing",
                               gameObject().name());
        reportedNoTarget_ = true;
        return;
    }
    // Replaces the current destination, including the walk to the EndMarker if it is still under
    // way.
    a->SetDestination(aim->contactPoint);
}

SHAMBLE_COMPONENT(OldLevelDirector) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterDevtoolsOldLevelDirectorTypes(engine::TypeRegistry& types) {
    types.Register<OldLevelDirector>();
}
// registered types (convert_registration.py): end
