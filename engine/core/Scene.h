#pragma once
// A loaded scene: a named set of top-level objects in order. The engine owns
// scenes; the persistent scene holds objects kept across scene loads.
#include "engine/core/Object.h"
#include <string>
#include <vector>

namespace engine {

class GameObject;

class Scene {
public:
    const std::string& name() const { return name_; }
    // The file the scene was loaded from, or empty for scenes made in code.
    const std::string& path() const { return path_; }
    void SetPath(std::string p) { path_ = std::move(p); }
    bool isLoaded() const { return loaded_; }
    bool isPersistent() const { return persistent_; }
    int handle() const { return handle_; }
    int rootCount() const { return static_cast<int>(roots_.size()); }
    const std::vector<GameObject*>& roots() const { return roots_; }
    int RootIndex(const GameObject* go) const;

    // Used by Transform and the engine to keep the top-level list in step.
    void AddRoot(GameObject* go);
    void RemoveRoot(GameObject* go);

private:
    friend class Engine;
    std::string name_;
    std::string path_;
    int handle_ = 0;
    bool loaded_ = true;
    bool persistent_ = false;
    std::vector<GameObject*> roots_;
};

}  // namespace engine
