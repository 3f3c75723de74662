#pragma once
// A template (a reusable object tree stored as a file under assets/) named by
// its asset path, e.g. "templates/Zombie.json". An empty path means none.
#include <string>
#include <utility>

namespace engine {

struct TemplateRef {
    std::string path;

    TemplateRef() = default;
    TemplateRef(std::string p) : path(std::move(p)) {}
    TemplateRef(const char* p) : path(p ? p : "") {}

    bool empty() const { return path.empty(); }
    explicit operator bool() const { return !path.empty(); }
    friend bool operator==(const TemplateRef&, const TemplateRef&) = default;
};

}  // namespace engine
