#pragma once
// Behaviour types known to controller files, by name. A controller names a
// behaviour type and its field values; the registry makes one fresh instance
// per animator and applies the fields.
//
//   SHAMBLE_ANIM_BEHAVIOUR(AttackStateNotifier) {
//       b.Field("playbackTimeMark", &AttackStateNotifier::playbackTimeMark);
//   }
//
// Fields of type bool, int, float, std::string and std::vector of those are
// read here; anything richer registers its own setter with FieldWith.
#include "engine/anim/StateMachineBehaviour.h"
#include <nlohmann/json_fwd.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace anim_detail {
// Reads one value; false with `error` describing the expected type.
bool Read(const nlohmann::json& j, bool& out, std::string& error);
bool Read(const nlohmann::json& j, int& out, std::string& error);
bool Read(const nlohmann::json& j, float& out, std::string& error);
bool Read(const nlohmann::json& j, std::string& out, std::string& error);
bool IsArray(const nlohmann::json& j);
std::size_t ArraySize(const nlohmann::json& j);
const nlohmann::json& ArrayAt(const nlohmann::json& j, std::size_t i);
template <class V>
bool Read(const nlohmann::json& j, std::vector<V>& out, std::string& error) {
    if (!IsArray(j)) {
        error = "expected an array";
        return false;
    }
    std::vector<V> values(ArraySize(j));
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!Read(ArrayAt(j, i), values[i], error)) {
            error = "element " + std::to_string(i) + ": " + error;
            return false;
        }
    out = std::move(values);
    return true;
}
}  // namespace anim_detail

class BehaviourRegistry {
public:
    using Factory = std::function<std::unique_ptr<StateMachineBehaviour>()>;
    using Setter = std::function<bool(StateMachineBehaviour&, const nlohmann::json&, std::string& error)>;
    struct Type {
        std::string name;
        Factory make;
        std::vector<std::pair<std::string, Setter>> fields;
        const Setter* FindField(std::string_view field) const;
    };

    static Type& Register(std::string name, Factory make);
    static const Type* Find(std::string_view name);
};

template <class T>
class BehaviourTypeBuilder {
public:
    explicit BehaviourTypeBuilder(BehaviourRegistry::Type& t) : type_(t) {}
    template <class F>
    BehaviourTypeBuilder& Field(std::string name, F T::*member) {
        type_.fields.emplace_back(std::move(name), [member](StateMachineBehaviour& b, const nlohmann::json& j, std::string& err) {
            return anim_detail::Read(j, static_cast<T&>(b).*member, err);
        });
        return *this;
    }
    // A field with its own reader: fn(T&, const nlohmann::json&, std::string& error) -> bool.
    template <class Fn>
    BehaviourTypeBuilder& FieldWith(std::string name, Fn fn) {
        type_.fields.emplace_back(std::move(name), [fn](StateMachineBehaviour& b, const nlohmann::json& j, std::string& err) {
            return fn(static_cast<T&>(b), j, err);
        });
        return *this;
    }

private:
    BehaviourRegistry::Type& type_;
};

template <class T>
struct BehaviourRegistrar {
    BehaviourRegistrar(const char* name, void (*fields)(BehaviourTypeBuilder<T>&)) {
        auto& t = BehaviourRegistry::Register(name, [] { return std::unique_ptr<StateMachineBehaviour>(new T()); });
        BehaviourTypeBuilder<T> b(t);
        if (fields) fields(b);
    }
};

}  // namespace engine

#define SHAMBLE_ANIM_BEHAVIOUR_CAT2(a, b) a##b
#define SHAMBLE_ANIM_BEHAVIOUR_CAT(a, b) SHAMBLE_ANIM_BEHAVIOUR_CAT2(a, b)
// Registers T under an explicit name (for namespaced types).
#define SHAMBLE_ANIM_BEHAVIOUR_AS(T, NAME)                                                                      \
    static void SHAMBLE_ANIM_BEHAVIOUR_CAT(shambleBehaviourFields_, __LINE__)(::engine::BehaviourTypeBuilder<T>&); \
    static ::engine::BehaviourRegistrar<T> SHAMBLE_ANIM_BEHAVIOUR_CAT(shambleBehaviourReg_, __LINE__)(              \
        NAME, &SHAMBLE_ANIM_BEHAVIOUR_CAT(shambleBehaviourFields_, __LINE__));                                     \
    static void SHAMBLE_ANIM_BEHAVIOUR_CAT(shambleBehaviourFields_, __LINE__)([[maybe_unused]] ::engine::BehaviourTypeBuilder<T>& b)
#define SHAMBLE_ANIM_BEHAVIOUR(T) SHAMBLE_ANIM_BEHAVIOUR_AS(T, #T)
