#pragma once
// Pause and resume through the "game" time-scale context; wired to buttons.
#include "engine/core/Component.h"

class GamePauser : public engine::Component {
public:
    void PauseGame();
    void ResumeGame();
};
