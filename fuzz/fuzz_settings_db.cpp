// The settings database: the input writes over a valid settings file (see
// SettingsDbFile.h), which the game's store then opens: every key is read,
// the sound system reads its stored volumes, values are written and deleted,
// and the file is opened once more.
#include "FuzzSupport.h"
#include "SettingsDbFile.h"
#include "engine/audio/Audio.h"
#include "engine/store/SavedSettings.h"
#include "engine/store/SettingsStore.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {
namespace fs = std::filesystem;

std::vector<std::uint8_t> gImage;
std::size_t gPageSize = 4096;

// The valid file every input starts from, written by the store itself.
void MakeBase() {
    const fs::path dir = shamble_fuzz::ScratchDir("db-base");
    {
        engine::SettingsStore store(dir / "settings.db");
        int n = 0;
        for (const auto& k : shamble_fuzz::SettingsKeys()) {
            ++n;
            if (k.kind == 0) store.SetInt(k.key, n * 7);
            if (k.kind == 1) store.SetFloat(k.key, 0.25f * (n % 5));
            if (k.kind == 2) store.SetString(k.key, std::string(20 + n, static_cast<char>('a' + n % 26)));
        }
    }
    std::ifstream in(dir / "settings.db", std::ios::binary);
    gImage.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (gImage.size() < 100) {
        std::fprintf(stderr, "fuzz_settings_db: the base file was not written\n");
        std::abort();
    }
    const std::size_t raw = (std::size_t(gImage[16]) << 8) | gImage[17];  // big-endian; 1 means 65536
    gPageSize = raw == 1 ? 65536 : raw;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    shamble_fuzz::Init();
    MakeBase();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path dir = shamble_fuzz::ScratchDir("db");
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);  // files moved aside, journals
    const std::vector<std::uint8_t> image = shamble_fuzz::ApplyPatches(gImage, gPageSize, data, size);
    shamble_fuzz::WriteFile(dir / "settings.db", image.data(), image.size());

    engine::SavedSettings::UseDirectory(dir);
    for (const auto& k : shamble_fuzz::SettingsKeys()) {
        (void)engine::SavedSettings::HasKey(k.key);
        if (k.kind == 0) (void)engine::SavedSettings::GetInt(k.key, -1);
        if (k.kind == 1) (void)engine::SavedSettings::FindFloat(k.key);
        if (k.kind == 2) (void)engine::SavedSettings::GetString(k.key, "-");
    }
    {
        shamble_fuzz::FreshEngine engine;
        engine::Audio::System().SetBusVolume("game", 0.5f);
        engine.Tick(1);
    }
    engine::SavedSettings::SetInt("Level01_checkpoint", 3);
    engine::SavedSettings::SetString("playerName", "fuzz");
    engine::SavedSettings::DeleteKey("filler_1");
    engine::SavedSettings::Save();
    engine::SavedSettings::Close();
    (void)engine::SavedSettings::GetInt("Level01_checkpoint", -1);
    engine::SavedSettings::Close();
    engine::SavedSettings::UseDirectory({});
    return 0;
}
