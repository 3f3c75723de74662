#pragma once
// Command line of the shamble program.
#include "engine/core/Log.h"
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shamble_app {

struct Options {
    enum class Command { Run, Play, Types, Help };
    Command command = Command::Help;
    std::string scene;                   // run: the scene to load; types: the one type to show
    std::optional<long long> frames;     // --frames N
    std::optional<double> seconds;       // --seconds S (simulated)
    std::uint32_t seed = 1;              // --seed S
    float frameDt = 1.0f / 60.0f;        // --fixed-dt D: real time of one frame
    engine::LogLevel logLevel = engine::LogLevel::Info;  // --log LEVEL
    std::string assets;                  // --assets DIR
    std::string inputFile;               // --input FILE
    bool soundLog = false;               // --sound-log (play)
    // Drawn in a desktop window.
    bool window = false;                 // --window
    int windowWidth = 1280;              // --size WxH
    int windowHeight = 720;
    bool fullscreen = false;             // --fullscreen
    std::string screenshot;              // --screenshot FILE: the last frame as PNG
};

// Parses argv[1..]. Returns false with a message in `error` on bad input.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
const char* Usage();

}  // namespace shamble_app
