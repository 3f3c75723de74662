/*
 * Keeps an arrow image pointed at a target that is out of view. Each Update checks the target and
 * the visible flag, then PositionArrow projects the target to the screen and either parks the
 * arrow far away (target in view) or places it on a circle around the screen's centre, turned
 * toward the target and faded by distance. Camera and player transforms are static, so all
 * indicators share one lookup. The pool callbacks reset the arrow when it spawns and drop its
 * target when it goes back.
 */
#include "enemies/OffscreenIndicator.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/data/Registration.h"
#include "framework/GameObjectExtension.h"
#include "framework/PlayerRig.h"
#include <algorithm>
#include <cmath>

using namespace engine;

Ref<Camera> OffscreenIndicator::cam_;
Ref<Transform> OffscreenIndicator::camTrans_;
Ref<Transform> OffscreenIndicator::playerTrans_;

void OffscreenIndicator::OnAttach() {
    trans = &transform();
    // Serves both as the origin the direction is measured from and as the middle of the arrow's
    // circle.
    screenCenter = Vec3(Screen::width() * 0.5f, Screen::height() * 0.5f, 0);
}

void OffscreenIndicator::Start() {
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // For a 1920 x 1080 screen this is about 2203; PositionArrow uses a tenth of it, so the arrow
    // sits about 220 pixels from the centre.
    diagonaldist = std::sqrt(w * w + h * h);
}

void OffscreenIndicator::OnActivate() {
    if (Image* img = imgobject.Get()) GameObjectExtension::SetActiveEx(&img->gameObject(), false);
}

void OffscreenIndicator::Reset() {
    transform().SetLocalScale(Vec3(1, 1, 1));
    skipUpdateFor1Frame = true;
}

void OffscreenIndicator::OnSpawned(Pool&) { Reset(); }

// With no target, Update takes its hiding branch until a new one is set.
void OffscreenIndicator::OnDespawned(Pool&) { target = nullptr; }

void OffscreenIndicator::Update() {
    // The first Update after a reset leaves before it moves or shows anything.
    if (skipUpdateFor1Frame) {
        skipUpdateFor1Frame = false;
        return;
    }
    Image* img = imgobject.Get();
    Transform* t = target.Get();
    if (t && t->gameObject().activeInHierarchy() && visible) {
        // Placed before it is shown, so the image does not appear at its last position.
        PositionArrow();
        if (img) GameObjectExtension::SetActiveEx(&img->gameObject(), true);
    } else if (img) {
        GameObjectExtension::SetActiveEx(&img->gameObject(), false);
    }
}

void OffscreenIndicator::PositionArrow() {
    if (!cam_ || !camTrans_) {
        Camera* c = Camera::main();
        cam_ = c;
        camTrans_ = c ? &c->transform() : nullptr;
    }
    Transform& own = trans ? *trans.Get() : transform();
    Camera* cam = cam_.Get();
    Transform* ct = camTrans_.Get();
    if (!cam || !ct) {
        // No view to point out of.
        own.SetPosition(VEC_FAR_AND_AWAY);
        return;
    }
    const Vec3 p = target->position() + fixedoffset;
    const Vec3 s = cam->WorldToScreenPoint(p);
    const Vec3 fwd = ct->forward();
    // Signed depth along the view direction, negative behind the camera. A point behind can still
    // project inside the screen rectangle, so the rectangle test alone does not prove the target
    // is in view.
    const float d = glm::dot(fwd, p - ct->position());
    const bool onScreen = s.x >= 0 && s.x <= Screen::width() && s.y >= 0 && s.y <= Screen::height();
    if (onScreen && d >= 0) {
        own.SetPosition(VEC_FAR_AND_AWAY);
        return;
    }
    // Slides the target along the view axis onto the near plane, keeping its sideways offset, so
    // that even a target behind projects from in front. With depth -5 and a near plane of 0.3 it
    // moves forward by 5.3.
    const Vec3 q = p - fwd * d + fwd * cam->nearClipPlane;
    const Vec3 s2 = cam->WorldToScreenPoint(q);
    Vec3 dir = Vec3(s2.x, s2.y, 0) - screenCenter;
    const float len = glm::length(dir);
    // A target straight behind the camera projects onto the centre and has no
    // direction of its own: point down, as for a target below the view.
    dir = len > 1e-4f ? dir / len : Vec3(0, -1, 0);
    own.SetPosition(screenCenter + dir * diagonaldist * 0.1f);

    // Angle has no sign, so the side comes from dir.x. After the half turn, right gives 270, left
    // 90, down 180 and up 360.
    float a = math::Angle(Vec3(0, -1, 0), Vec3(dir.x, dir.y, 0));
    if (dir.x < 0) a = -a;
    own.SetRotation(math::Euler(0, 0, a + 180.0f));

    if (!playerTrans_) {
        if (PlayerRig* pl = Engine::Get().FindFirst<PlayerRig>()) playerTrans_ = &pl->transform();
    }
    Transform* player = playerTrans_.Get();
    // The arrow is already placed and turned here; without a player only its fade is left as it
    // was.
    if (!player) {
        Log::Error("Not implemented yet!");
        return;
    }
    const Vec3 delta = target->position() - player->position();
    // Uses the larger of the x and z distances and ignores height: offsets of 6.5 and 2 give alpha
    // 0.5, and from 13 on the arrow is fully transparent.
    const float alpha = 1.0f - math::Clamp01(std::max(std::fabs(delta.x), std::fabs(delta.z)) / 13.0f);
    if (Image* img = imgobject.Get()) img->color = Color(1, 1, 1, alpha);
}

SHAMBLE_COMPONENT(OffscreenIndicator) {
    SHAMBLE_FIELD(target);
    SHAMBLE_FIELD(fixedoffset);
    SHAMBLE_FIELD(imgobject);
    SHAMBLE_FIELD(visible);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesOffscreenIndicatorTypes(engine::TypeRegistry& types) {
    types.Register<OffscreenIndicator>();
}
// registered types (convert_registration.py): end
