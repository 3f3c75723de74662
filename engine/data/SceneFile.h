#pragma once
// Scene and template files: JSON object trees built into live objects through
// the type registry, and live objects written back. The format is described
// in docs/scene-format.md.
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/data/Registration.h"
#include "engine/data/TemplateRef.h"
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct BuildResult {
    std::vector<GameObject*> roots;  // the top-level objects made, in file order
    int errors = 0;                  // errors logged while building
};

class SceneFile {
public:
    // Builds every object of a scene document into `scene`, then activates
    // the top-level objects in file order. Bad entries are logged (naming
    // `file` and the JSON path) and left out; the rest is built. Returns
    // false (nothing built) only when the document is not a scene at all.
    static bool Build(const Json& doc, const std::string& file, Scene* scene, BuildResult* result = nullptr);
    // Checks a document's outer shape without building it (the async loader's
    // preparation step): an object with an "objects" array.
    static bool CheckShape(const Json& doc, const std::string& file);
    // The document of a scene's objects; references inside it become local ids.
    static Json Save(const Scene& scene);
    static Json SaveObjects(const std::vector<GameObject*>& roots);
    // The path of a template under the assets folder, or empty (with `why`)
    // when refused. A path without an extension gets ".json".
    static std::string TemplatePath(const std::string& path, std::string& why);
    // Lets scene files name layers ("layer": "Shootable"). The module that
    // owns the layer names installs it (a name → layer function giving -1
    // for unknown names); without it only numbers are accepted.
    // Reads a template into this engine's cache (the async loader reads a
    // scene's templates before it activates). Null when missing (`missing`
    // set, nothing logged) or malformed (logged).
    static std::shared_ptr<const Json> LoadTemplate(const std::string& path, bool* missing = nullptr);
    using LayerResolver = int (*)(std::string_view name);
    static void SetLayerResolver(LayerResolver fn);
};

// A fresh copy of a template with its own ids and references remapped. The
// position and rotation are world values; with a parent the copy becomes its
// child. Null (and an error) when the template is missing or malformed.
GameObject* Instantiate(const TemplateRef& t, const Vec3& position, const Quat& rotation, Transform* parent = nullptr);
// At the template's own pose (local to the parent when one is given).
GameObject* Instantiate(const TemplateRef& t, Transform* parent = nullptr);
// A copy of a live object and its children: registered components with their
// fields, references inside the copied tree pointing at the copy, references
// to objects outside it kept.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject* original, const Vec3& position, const Quat& rotation, Transform* parent = nullptr);

}  // namespace engine
