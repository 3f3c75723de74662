#pragma once
// The small set-up components placed in the first scene: frame rate,
// headset levels, the one gaze pointer and runtime manager, per-platform
// objects and the player's anchor in a level.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/render/Shader.h"

class TargetFrameRate : public engine::Component {
protected:
    void OnCreate() override;
};

class InitFFOV : public engine::Component {
public:
    engine::ShaderVariantCollection shaders;
    void DisableCameras();

protected:
    void OnCreate() override;
};

class InstallGazePointer : public engine::Component {
public:
    engine::Ref<engine::Transform> rayTransform;

protected:
    void Start() override;
};

class OnlyOneGazePointer : public engine::Component {
public:
    engine::Ref<engine::GameObject> gazePointer;
    static bool haveInstance;

protected:
    void OnCreate() override;
};

class OnlyOneOptrelManager : public engine::Component {
public:
    engine::Ref<engine::GameObject> optrelManager;

protected:
    void OnCreate() override;
};

// Keeps or removes an object by the platform the game runs on. The game
// runs as the headset build, so only `android` is consulted.
class EnableForPlatform : public engine::Component {
public:
    bool editor = true;
    bool windows = true;
    bool android = true;
    engine::Ref<engine::GameObject> target;

protected:
    void OnCreate() override;
};

class AnchorPlayer : public engine::Component {
protected:
    void Start() override;
};

class EditorUsePerEyeCamera : public engine::Component {};

// Gives its UI image its own material copy with a changed depth test.
class CustomRenderQueue : public engine::Component {
public:
    int comparison = 8;  // Always
    bool apply = false;

protected:
    void Update() override;
};

// Keeps the UI ray input of its object switched off.
class DisableGraphicRaycaster : public engine::Component {
public:
    engine::Ref<engine::Component> graphicRaycaster;

protected:
    void OnCreate() override;
    void Update() override;
};
