#pragma once
// Orders to zombies. Every field of a new record is zero, false or none.
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"

// groupTransform none: every zombie that receives it; otherwise only zombies
// below that group.
struct IdleCommandData {
    engine::Ref<engine::Transform> groupTransform;
};

struct MoveCommandData {
    engine::Ref<engine::Transform> groupTransform;
};

struct AttackCommandData {
    // There is no member 0; a new record holds 0 all the same.
    enum class Type : int { NON_TARGETTED = 1, ATTACK_TARGET = 2 };

    Type type = static_cast<Type>(0);
    engine::Ref<engine::Transform> groupTransform;
};

struct TargetCommandData {
    enum class Type : int { NO_TARGET = 0, POSITIONAL = 1, TRANSFORM = 2 };

    engine::Vec3 positionalTarget{0, 0, 0};
    engine::Ref<engine::Transform> transformTarget;
    Type type = Type::NO_TARGET;
    engine::Ref<engine::Transform> groupTransform;
};

struct ActivateCommandData {
    engine::Ref<engine::Transform> groupTransform;
};

struct ZombieHasReachedDestinationData {
    engine::Ref<engine::GameObject> instance;
};

struct BulletTimeChangedData {
    float timeScale = 0;
};

#include "framework/EnumUtil.h"
SHAMBLE_ENUM_VALUES(AttackCommandData::Type, AttackCommandData::Type::NON_TARGETTED,
                    AttackCommandData::Type::ATTACK_TARGET);
SHAMBLE_ENUM_VALUES(TargetCommandData::Type, TargetCommandData::Type::NO_TARGET, TargetCommandData::Type::POSITIONAL,
                    TargetCommandData::Type::TRANSFORM);
