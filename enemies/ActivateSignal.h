#pragma once
// One-shot wake-up latch: raised by the hive mind, heard by the zombie's
// Enemy exactly once, one or two frames later depending on update order.
#include "engine/core/Component.h"

class ActivateSignal : public engine::Component {
public:
    void Signal();
    void Reset();
    bool CanBeHeard() const { return canBeHeard_; }

    static void Preload();

protected:
    void OnCreate() override;
    void Update() override;
    void OnDeactivate() override;

private:
    bool isSignaling_ = false;
    bool canBeHeard_ = false;
};
