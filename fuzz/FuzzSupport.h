#pragma once
// What every fuzz target shares: the game's types registered once, the
// engine's log, a scratch assets folder that mirrors the bundled one (so a
// target adds or shadows one file and everything else the file names is
// still there), and a fresh engine per input.
#include "engine/core/Engine.h"
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace shamble_fuzz {

// Once per process: registers every module's types, as the shamble program
// does; makes the scratch assets folder the assets root and keeps saved
// settings inside it. The log goes nowhere unless SHAMBLE_FUZZ_LOG names a
// level ("error", "info", ...): errors are the expected answer to bad data.
void Init();

// The scratch assets root: real folders for assets/ and each folder under it
// that a target writes into, every other entry a link to the bundled one.
const std::filesystem::path& ScratchRoot();
// A folder of its own for one target's files (navigation meshes, databases).
std::filesystem::path ScratchDir(const std::string& name);

// Writes `relative` under the scratch root, replacing the link to a bundled
// file of that name (never writing through it).
void WriteAsset(const std::string& relative, const std::uint8_t* data, std::size_t size);
void WriteAsset(const std::string& relative, std::string_view text);
// Puts the link to the bundled file back (or removes the file when there is none).
void RestoreAsset(const std::string& relative);
void WriteFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);

// The bundled assets folder (what the scratch root links to).
std::filesystem::path BundledRoot();

// One engine per input, made and torn down as the tests do, so that nothing
// carries over from one input to the next.
class FreshEngine {
public:
    FreshEngine();
    ~FreshEngine();
    engine::Engine& operator*() { return *engine_; }
    engine::Engine* operator->() { return engine_.get(); }
    void Tick(int frames, float dt = 1.0f / 60.0f);

private:
    std::unique_ptr<engine::Engine> engine_;
};

// The settings assets a resource input may replace, by name, and what makes
// the game read each one. Shared with the seed writer (FuzzSeeds.cpp): the
// first byte of an input picks the entry.
struct ResourceEntry {
    const char* name;      // resources/NAME.json
    const char* consumer;  // a component type whose creation reads it, or "" (a template: instantiated)
};
extern const ResourceEntry kResources[];
extern const std::size_t kResourceCount;

}  // namespace shamble_fuzz
