#pragma once
// Marker for objects that take direct damage (zombie strikes, toxic bursts).
// It always stands beside a Health: adding it adds one when missing.
#include "engine/core/Component.h"

struct DirectDamageData;

class DirectDamageHandler : public engine::Component {
public:
    static void Preload();

protected:
    void OnAttach() override;
};

// Damage into integer health: cut toward zero (9.7 -> 9, -2.5 -> -2).
int TruncateDamage(float damage);

struct DirectDamageHandlerExtension {
    // Lowers the Health beside the handler by the damage cut toward zero.
    static void Handle(DirectDamageHandler& handler, const DirectDamageData& data);
};
