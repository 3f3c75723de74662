#pragma once
// One element of the UI-screen package: a screen or popup addressed by its
// name within a category ("Main Menu" in "VRMenu", "Loading" in
// "PopupOverlay"). Hidden elements are inactive objects; an element is
// visible while its object is active and it is not fading out.
//
// Animated show and hide fade `alpha` over `fadeTime` seconds of real time,
// so menus and popups work while the game is paused: a show switches the
// object on and fades in from its current alpha; a hide reports not visible
// at once, fades out, then switches the object off. Instant ones do it all
// at once. The window app multiplies the element's widgets by `alpha`.
#include "engine/core/Component.h"
#include "engine/tween/Tween.h"
#include <string>

namespace engine {

class UIElement : public Component {
public:
    std::string elementName;
    std::string category;
    float fadeTime = 0.2f;
    float alpha = 1.0f;

    bool IsVisible() const;
    // Fading in or out right now.
    bool IsAnimating() const { return fade_.IsValid() && fade_.IsPlaying(); }
    void Show(bool instant = false);
    void Hide(bool instant = false);

protected:
    void OnDestroy() override;

private:
    void Fade(float to, bool thenDeactivate);
    Tween fade_;
    bool hiding_ = false;
};

}  // namespace engine
