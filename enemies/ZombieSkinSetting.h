#pragma once
// The skin table: per zombie kind, the model templates a zombie of that kind
// may wear. One asset, resources/ZombieSkinSetting.json, shared by all kinds.
#include "engine/core/Engine.h"
#include "engine/data/TemplateRef.h"
#include "framework/messages/SpawnMessages.h"
#include <optional>
#include <vector>

struct ZombieTypeToIntIndexPrefab {
    SpawnNewEnemyCommandData::ZOMBIE_TYPE type = SpawnNewEnemyCommandData::ZOMBIE_TYPE::WALKER;
    std::vector<engine::TemplateRef> prefabList;  // the skin index is the position here
};

struct ZombieSkinSetting {
    static constexpr const char* RES = "ZombieSkinSetting";
    std::vector<ZombieTypeToIntIndexPrefab> zombieTypeSkinList;
};

namespace ZombieSkins {

inline constexpr const char* kMissingError = "ZombieSkinSetting res file not found. Create one in your Resources folder.";
inline constexpr const char* kNoSkinDataError =
    "Cannot change to any skin, there is no skin data, check your ZombieSkinSetting res file.";
inline constexpr const char* kOutOfRangeError =
    "Skin index out of range, index has been resetted to -1 for random skin selection.";

enum class Choice { Chosen, NoRow, NoSkinData };

// Walks the table for `data`: a matching row points `out` at one of its
// templates (-1 or an index out of range draws at random; the latter logs
// when `logOutOfRange`). An empty row reached before or at the match stops
// the walk with the no-skin-data error.
Choice Choose(const ZombieSkinSetting& table, const SetSkinTypeData& data, bool logOutOfRange, const engine::TemplateRef*& out);

}  // namespace ZombieSkins

// The skin table of one kind controller class, loaded once per engine when
// the first controller of that class is created. It keeps its own copy, so
// that a resource cache cleared later leaves nothing dangling.
template <class Kind>
class ZombieSkinsRes : public engine::EngineService {
public:
    explicit ZombieSkinsRes(engine::Engine&) {}
    void LoadIfEmpty();
    const ZombieSkinSetting* Get() const { return res_ ? &*res_ : nullptr; }
    void Clear() { res_.reset(); }

private:
    std::optional<ZombieSkinSetting> res_;
};

// Loads the asset by its name; null when there is none.
const ZombieSkinSetting* LoadZombieSkinSetting();

template <class Kind>
void ZombieSkinsRes<Kind>::LoadIfEmpty() {
    if (res_) return;
    if (const ZombieSkinSetting* s = LoadZombieSkinSetting()) res_ = *s;
}
