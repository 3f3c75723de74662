#include "enemies/ZombieSkinSetting.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/data/Reflection.h"
#include "engine/data/Resources.h"

SHAMBLE_REFLECT_RECORD(ZombieTypeToIntIndexPrefab) {
    t.Field("type", &ZombieTypeToIntIndexPrefab::type);
    t.Field("prefabList", &ZombieTypeToIntIndexPrefab::prefabList);
}
SHAMBLE_REFLECT_RECORD(ZombieSkinSetting) { t.Field("zombieTypeSkinList", &ZombieSkinSetting::zombieTypeSkinList); }

const ZombieSkinSetting* LoadZombieSkinSetting() { return engine::Resources::Load<ZombieSkinSetting>(ZombieSkinSetting::RES); }

namespace ZombieSkins {

Choice Choose(const ZombieSkinSetting& table, const SetSkinTypeData& data, bool logOutOfRange, engine::TemplateRef& out) {
    for (const auto& row : table.zombieTypeSkinList) {
        if (row.prefabList.empty()) {
            engine::Log::Error("{}", kNoSkinDataError);
            return Choice::NoSkinData;
        }
        if (row.type != data.type) continue;
        const int count = static_cast<int>(row.prefabList.size());
        int index = data.skinTypeIndexValue;
        if (index != -1 && (index < 0 || index >= count)) {
            if (logOutOfRange) engine::Log::Error("{}", kOutOfRangeError);
            index = -1;
        }
        if (index == -1) index = engine::Random::Range(0, count);
        out = row.prefabList[static_cast<std::size_t>(index)];
        return Choice::Chosen;
    }
    return Choice::NoRow;
}

}  // namespace ZombieSkins
