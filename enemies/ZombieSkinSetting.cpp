/*
 * Fetches the skin table asset and picks from it the model template a zombie of a given kind
 * wears. The two records name the fields that make up the table as data, and Choose then walks the
 * rows in order. The pointer it hands out leads into the table itself, so the table must stay
 * alive and unchanged while that pointer is in use.
 */
#include "enemies/ZombieSkinSetting.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/data/Registration.h"
#include "engine/data/Resources.h"

SHAMBLE_RECORD(ZombieTypeToIntIndexPrefab) {
    SHAMBLE_FIELD(type);
    SHAMBLE_FIELD(prefabList);
}
SHAMBLE_RECORD(ZombieSkinSetting) { SHAMBLE_FIELD(zombieTypeSkinList); }

const ZombieSkinSetting* LoadZombieSkinSetting() { return engine::Resources::Load<ZombieSkinSetting>(ZombieSkinSetting::RES); }

namespace ZombieSkins {

Choice Choose(const ZombieSkinSetting& table, const SetSkinTypeData& data, bool logOutOfRange, const engine::TemplateRef*& out) {
    for (const auto& row : table.zombieTypeSkinList) {
        if (row.prefabList.empty()) {
            engine::Log::Error("{}", kNoSkinDataError);
            return Choice::NoSkinData;
        }
        if (row.type != data.type) continue;
        // Not 0 here, since an empty row has already returned above; the random draw relies on
        // that.
        const int count = static_cast<int>(row.prefabList.size());
        int index = data.skinTypeIndexValue;
        // With 3 templates, 0 to 2 are kept, while 3 or -2 becomes -1 and is drawn at random.
        if (index != -1 && (index < 0 || index >= count)) {
            if (logOutOfRange) engine::Log::Error("{}", kOutOfRangeError);
            index = -1;
        }
        if (index == -1) index = engine::Random::Range(0, count);
        out = &row.prefabList[static_cast<std::size_t>(index)];
        return Choice::Chosen;
    }
    // `out` is untouched here, so the caller must check the result before using it.
    return Choice::NoRow;
}

}  // namespace ZombieSkins

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesZombieSkinSettingTypes(engine::TypeRegistry& types) {
    types.Register<ZombieTypeToIntIndexPrefab>();
    types.Register<ZombieSkinSetting>();
}
// registered types (convert_registration.py): end
