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
    int rootCount() const { return static_cast<int>(roots_.size() - holes_); }
    // The top-level objects in the order they became top-level (made, or
    // taken out of a parent or another scene). Walks and look-ups over the
    // loaded scenes follow this order.
    const std::vector<GameObject*>& roots() const {
        if (holes_ != 0) Compact();
        return roots_;
    }
    // The place in roots(), or -1.
    int RootIndex(const GameObject* go) const;

    // Used by Transform and the engine to keep the top-level list in step.
    // Both take constant time: each object knows its slot, and a leaving
    // object leaves a hole that is closed up later, keeping the order.
    void AddRoot(GameObject* go);
    void RemoveRoot(GameObject* go);

private:
    friend class Engine;
    // Closes the holes, in order, and renumbers the slots.
    void Compact() const;

    std::string name_;
    std::string path_;
    int handle_ = 0;
    bool loaded_ = true;
    bool persistent_ = false;
    // Null where an object left, until compacted (when asked for the list,
    // or once holes are half of it).
    mutable std::vector<GameObject*> roots_;
    mutable std::size_t holes_ = 0;
};

}  // namespace engine
