#pragma once
// PNG files through stb: screenshots out, pictures back in for tests.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// RGBA rows, top row first. False with a sentence in `error`.
bool WritePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height, std::string& error);
bool ReadPng(const std::string& path, std::vector<std::uint8_t>& rgba, int& width, int& height, std::string& error);

}  // namespace engine
