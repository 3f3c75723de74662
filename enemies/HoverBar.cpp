/*
 * Draws a health bar over a target and lets a second bar slide down after each loss. Update clamps
 * the value, moves the chaser towards it, and from that decides whether the images show; only a
 * visible bar is then placed and scaled. Visibility goes through SetBarVisibility, whose flag
 * spares the images repeated writes. A pooled bar starts hidden, and its offset scale is zero
 * until ScaleBar is called.
 */
#include "enemies/HoverBar.h"

#include "engine/core/Time.h"
#include "engine/data/Registration.h"
#include "engine/render/Camera.h"
#include <algorithm>

using namespace engine;

bool HoverBar::debugMode = false;

void HoverBar::OnCreate() {
    std::vector<Image*> imgs;
    gameObject().GetComponentsInChildren(imgs, true);
    barimgs.assign(imgs.begin(), imgs.end());
    rectTransform = GetComponent<RectTransform>();
}

void HoverBar::SetBarVisibility(bool val, bool forceVisibility) {
    if (val) {
        // Each request to show renews the fade time, even when the images are already on. At value
        // 0 it is not renewed, so an empty bar has only the time left from before.
        if (value > 0) fadetimer = fadetime;
        if (isVisibleForAndroid && !forceVisibility) return;
        for (auto& img : barimgs)
            if (Image* i = img.Get()) i->SetEnabled(true);
        isVisibleForAndroid = true;
    } else if (isVisibleForAndroid) {
        for (auto& img : barimgs)
            if (Image* i = img.Get()) i->SetEnabled(false);
        isVisibleForAndroid = false;
    }
}

void HoverBar::SetNoFade() {
    doesNotFade = true;
    SetBarVisibility(true, false);
}

void HoverBar::ScaleBar(float scale) {
    transform().SetLocalScale(Vec3(scale, scale, 1));
    offsetscale = scale;
}

void HoverBar::Reset() {
    fadetimer = 0;
    offsetscale = 0;
    value = maxvalue = chaseval = storedmaxval;
    transform().SetLocalScale(Vec3(1, 1, 1));
    SetBarVisibility(doesNotFade, false);
}

void HoverBar::OnSpawned(Pool&) {
    // The flag is raised first because hiding is skipped while it is false; this way the images
    // are switched off whatever state they were in.
    isVisibleForAndroid = true;
    doesNotFade = false;
    SetBarVisibility(false, false);
    // Must come before Reset, which refills value, maxvalue and chaseval from storedmaxval.
    storedmaxval = maxvalue;
    Reset();
}

void HoverBar::OnDespawned(Pool&) { target = nullptr; }

void HoverBar::PositionHealthBar() {
    Transform* t = target.Get();
    Transform& own = rectTransform ? rectTransform->transform() : transform();
    Camera* cam = Camera::main();
    if (!t || !cam) {
        // Nothing to place it over, or no view to place it in.
        own.SetPosition(kOffScreen);
        return;
    }
    const Vec3 world = t->position() + scalaroffset * offsetscale + fixedoffset;
    const Vec3 s = cam->WorldToScreenPoint(world);
    const bool onScreen = s.x >= 0 && s.x <= Screen::width() && s.y >= 0 && s.y <= Screen::height();
    own.SetPosition(onScreen ? s : kOffScreen);
}

void HoverBar::Update() {
    Transform* t = target.Get();
    if (!t || !t->gameObject().activeInHierarchy()) {
        SetBarVisibility(false, false);
        return;
    }
    value = std::max(0.0f, std::min(value, maxvalue));
    const float dt = Time::deltaTime();
    if (value < chaseval) {
        // The first part closes the gap quickly, the constant part makes sure it ends. With value
        // 60, chaseval 100 and dt 0.1 the step is 16 + 0.05, giving 83.95. A step past the value
        // is corrected by the other branch on the next frame.
        chaseval -= (chaseval - value) * dt * chasespeed + dt * chasespeedconst;
        SetBarVisibility(true, false);
    } else {
        // A rise in value is followed at once, without showing the bar. The fade starts counting
        // only here, after the chaser has caught up.
        chaseval = value;
        if (!doesNotFade) {
            fadetimer -= dt;
            if (fadetimer <= 0) SetBarVisibility(false, false);
        }
    }
    if (!isVisibleForAndroid) return;
    PositionHealthBar();
    GameObject* f = fill.Get();
    GameObject* c = chaser.Get();
    const float fillX = maxvalue > 0 ? value / maxvalue : 0;
    const float chaseX = maxvalue > 0 ? chaseval / maxvalue : 0;
    Vec3 fs = f ? f->transform().localScale() : Vec3(1);
    if (f) {
        fs.x = fillX;
        f->transform().SetLocalScale(fs);
    }
    if (c) c->transform().SetLocalScale(Vec3(chaseX, fs.y, fs.z));
}

SHAMBLE_COMPONENT(HoverBar) {
    SHAMBLE_FIELD(value);
    SHAMBLE_FIELD(maxvalue);
    SHAMBLE_FIELD(target);
    SHAMBLE_FIELD(scalaroffset);
    SHAMBLE_FIELD(fixedoffset);
    SHAMBLE_FIELD(fill);
    SHAMBLE_FIELD(chaser);
    SHAMBLE_FIELD(doesNotFade);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesHoverBarTypes(engine::TypeRegistry& types) {
    types.Register<HoverBar>();
}
// registered types (convert_registration.py): end
