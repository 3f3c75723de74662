#pragma once
// Humanoid bone ids. A model declares which of its child transforms plays
// which bone (Animator::humanBones); hit colliders and effects look bones up
// by id, so the same game code works on every zombie skeleton.
#include <string>

namespace engine {

#define SHAMBLE_HUMAN_BONES(X)                                                                                  \
    X(Hips) X(LeftUpperLeg) X(RightUpperLeg) X(LeftLowerLeg) X(RightLowerLeg) X(LeftFoot) X(RightFoot) X(Spine) X(Chest) \
    X(Neck) X(Head) X(LeftShoulder) X(RightShoulder) X(LeftUpperArm) X(RightUpperArm) X(LeftLowerArm) X(RightLowerArm)   \
    X(LeftHand) X(RightHand) X(LeftToes) X(RightToes) X(LeftEye) X(RightEye) X(Jaw) X(LeftThumbProximal)                  \
    X(LeftThumbIntermediate) X(LeftThumbDistal) X(LeftIndexProximal) X(LeftIndexIntermediate) X(LeftIndexDistal)         \
    X(LeftMiddleProximal) X(LeftMiddleIntermediate) X(LeftMiddleDistal) X(LeftRingProximal) X(LeftRingIntermediate)      \
    X(LeftRingDistal) X(LeftLittleProximal) X(LeftLittleIntermediate) X(LeftLittleDistal) X(RightThumbProximal)          \
    X(RightThumbIntermediate) X(RightThumbDistal) X(RightIndexProximal) X(RightIndexIntermediate) X(RightIndexDistal)    \
    X(RightMiddleProximal) X(RightMiddleIntermediate) X(RightMiddleDistal) X(RightRingProximal) X(RightRingIntermediate) \
    X(RightRingDistal) X(RightLittleProximal) X(RightLittleIntermediate) X(RightLittleDistal) X(UpperChest)

#define SHAMBLE_HUMAN_BONE_ENUM(name) name,
enum class HumanBodyBones : int { SHAMBLE_HUMAN_BONES(SHAMBLE_HUMAN_BONE_ENUM) LastBone };
#undef SHAMBLE_HUMAN_BONE_ENUM

// The bone's name ("Head"), or "?" for a value outside the list.
const char* ToString(HumanBodyBones bone);

// One declared bone: its id and the path of its transform below the
// animator's object ("Armature/Hips/Spine").
struct HumanBoneBinding {
    HumanBodyBones bone = HumanBodyBones::Hips;
    std::string path;
};

}  // namespace engine
