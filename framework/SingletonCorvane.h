#pragma once
// Find-or-create singleton base for scene components. T derives from
// SingletonCorvane<T> and implements Init(), which runs once per instance
// (until ResetInitFlag). Duplicates are removed on the first access only.
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "framework/INeedInit.h"
#include "framework/TypeName.h"
#include <optional>
#include <vector>

namespace Quorvel {

template <class T>
class SingletonCorvane : public engine::Component, public INeedInit {
public:
    static T* Instance() {
        std::optional<std::vector<T*>> instances;
        int count = 0;
        if (!instance_) {
            FindInstance(instances, count);
            if (count > 0) instance_ = instances->front();
        }
        if (!instance_) {
            engine::GameObject* go = engine::GameObject::Create(ShortTypeName<T>());
            instance_ = go->AddComponent<T>();
        }
        if (!isInitAlready) {
            // Set first, so an access from inside Init does not run it again.
            isInitAlready = true;
            T* self = instance_.Get();
            self->Init();
            FindInstance(instances, count);
            if (count >= 2)
                for (T* other : *instances)
                    if (other != self && other->IsAlive()) engine::Engine::Destroy(&other->gameObject());
        }
        return instance_.Get();
    }

    // The next access runs Init and the duplicate removal again.
    static void ResetInitFlag() { isInitAlready = false; }

    void Init() override = 0;

private:
    // Fills the list only when it is still unset.
    static void FindInstance(std::optional<std::vector<T*>>& instances, int& count) {
        if (instances) return;
        instances.emplace();
        engine::Engine::Get().FindAll<T>(*instances, false);
        count = static_cast<int>(instances->size());
    }

    inline static engine::Ref<T> instance_;
    inline static bool isInitAlready = false;
};

}  // namespace Quorvel
