/*
 * At creation, one component passes its object to DontDestroyOnLoad, while the other destroys its
 * object immediately.
 */
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "framework/DestroyOnWake.h"
#include "framework/DontDestroy.h"
#include "framework/EndMarker.h"

void DontDestroy::OnCreate() { engine::Engine::DontDestroyOnLoad(&gameObject()); }

void DestroyOnWake::OnCreate() { engine::Engine::DestroyImmediate(&gameObject()); }
