/*
 * Shows and hides an element by running one tween at a time on its alpha, with hiding_ marking a
 * fade-out. Show and Hide kill the running fade first, so a reversal starts from the current
 * alpha: a Show at 0.4 fades from 0.4 to 1 over the full fadeTime. The object is switched off only
 * when a fade-out completes or the hide is instant.
 */
#include "engine/ui/UIElement.h"

#include "engine/core/GameObject.h"
#include "engine/data/Registration.h"

namespace engine {

bool UIElement::IsVisible() const { return gameObject().activeInHierarchy() && !hiding_; }

void UIElement::Fade(float to, bool thenDeactivate) {
    fade_.Kill();
    fade_ = Tween::Float(alpha, to, fadeTime)
                .SetEase(kDefaultEase)
                .SetUnscaledTime(true)
                .SetOwner(this)
                .OnUpdate([this](float a) { alpha = a; });
    if (thenDeactivate)
        fade_.OnComplete([this] {
            hiding_ = false;
            gameObject().SetActive(false);
        });
}

void UIElement::Show(bool instant) {
    fade_.Kill();
    // The killed fade-out can no longer clear this flag or switch the object off, so it is cleared
    // here.
    hiding_ = false;
    if (!gameObject().activeSelf()) {
        alpha = instant ? 1.0f : 0.0f;
        gameObject().SetActive(true);
    }
    if (instant || fadeTime <= 0) {
        alpha = 1;
        return;
    }
    if (alpha < 1) Fade(1, false);
}

void UIElement::Hide(bool instant) {
    if (!gameObject().activeSelf()) return;  // already hidden
    fade_.Kill();
    if (instant || fadeTime <= 0) {
        hiding_ = false;
        alpha = 0;
        gameObject().SetActive(false);
        return;
    }
    // The object stays active during the fade, so this flag is what makes IsVisible false at once.
    hiding_ = true;
    Fade(0, true);
}

void UIElement::OnDestroy() { fade_.Kill(); }

}  // namespace engine

SHAMBLE_COMPONENT_AS(engine::UIElement, "UIElement") {
    SHAMBLE_FIELD(elementName);
    SHAMBLE_FIELD(category);
    SHAMBLE_FIELD(fadeTime);
    SHAMBLE_FIELD(alpha);
    SHAMBLE_METHOD(Show);
    SHAMBLE_METHOD(Hide);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineUiUIElementTypes(engine::TypeRegistry& types) {
    types.Register<engine::UIElement>();
}
// registered types (convert_registration.py): end
