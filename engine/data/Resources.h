#pragma once
// Settings assets and templates loaded by name from assets/resources/.
//
// A settings asset is a file resources/NAME.json holding
//   {"type": "FastPoolManagerSetting", "fields": {...}}
// whose type is a registered record. Load<T>("NAME") returns the one shared
// copy of this engine, or null when there is no such asset, so that each
// caller can log its own error text. A malformed file or a type mismatch is
// logged here as well (naming the file and the place) and also reads as null.
#include "engine/data/TemplateRef.h"
#include <memory>
#include <string_view>
#include <typeindex>

namespace engine {

class Resources {
public:
    template <class T>
    static T* Load(std::string_view name) {
        return static_cast<T*>(LoadRecord(typeid(T), name));
    }
    // A template under resources/ by name ("ZombiePreloadDummy"), or an empty
    // reference when there is none.
    static TemplateRef LoadTemplate(std::string_view name);
    // Forgets the loaded copies (a test changes files between loads).
    static void ClearCache();

private:
    static void* LoadRecord(std::type_index type, std::string_view name);
};

}  // namespace engine
