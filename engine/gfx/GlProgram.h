#pragma once
// Builds an OpenGL program from vertex and fragment sources, for the window's
// passes. Needs the current context.
#include <string>

namespace engine {

// The program's name, or 0 with the driver's message in `error`.
unsigned LinkGlProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

}  // namespace engine
