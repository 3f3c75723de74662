#pragma once
// The sound components of the scenes, built on the sound service
// (framework/FastAudioManager.h) and the audio package.
#include "engine/audio/SoundGroup.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "framework/FastAudioManager.h"
#include <string>

// Plays once in the first update after each activation, so that a pooled
// effect handed out again sounds again.
class PlayOnceOnEnable : public engine::Component {
public:
    float volume = 1;
    float pitch = 1;

protected:
    void OnActivate() override { isFired = false; }
    void Update() override {
        if (isFired) return;
        isFired = true;
        Play();
    }
    virtual void Play() = 0;

private:
    bool isFired = false;
};

// A clip through the sound service.
class PlayFastAudioOnEnable : public PlayOnceOnEnable {
public:
    engine::AudioClip clip;

protected:
    void Play() override;
};

// A sound group of the audio package.
class PlaySonivellSoundOnEnable : public PlayOnceOnEnable {
public:
    std::string clip;

protected:
    void Play() override;
};

// Starts a playlist clip as soon as a playlist controller exists.
class PlayMusic : public engine::Component {
public:
    std::string musicName;

protected:
    void Update() override;
};

// Carries the stored "bgm" volume into the playlist.
class SetBgmVolume : public engine::Component {
public:
    bool update = false;

protected:
    void Start() override { Apply(); }
    void Update() override {
        if (update) Apply();
    }

private:
    void Apply();
    engine::Ref<engine::Component> controller;
};

// The settings menu's sound toggles. Waking turns every bus back to full.
class UpdateVolume : public engine::Component {
public:
    void UpdateBgmVolume(bool value);
    void UpdateSfxVolume(bool value);

protected:
    void OnCreate() override;
};

// Switches off the colliders under the audio package's objects, once.
class DisableSonivellCollider : public engine::Component {
protected:
    void LateUpdate() override;
};
