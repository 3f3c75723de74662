/*
 * Turns the program's arguments into an Options value, or into one sentence that says what is
 * wrong with them. The first word picks the command; types and help return at once, while run and
 * play go on to a shared loop over the options. Each option checks its own value as it is read,
 * and rules that involve several options wait until the loop has ended, so the options may come in
 * any order.
 */
#include "app/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace shamble_app {
namespace {

// Accepts a string only if strtoll consumes it to the end: "12x" stops at the x and is refused.
// The empty string needs its own test, because strtoll would return 0 with end already at the
// terminator. A number too large for long long sets errno, which is why errno is cleared first.
// `out` is written only on success.
bool ParseInt(const std::string& s, long long& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

bool ParseDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod also reads words such as "inf" and "nan" as numbers. Refusing them here means the
    // callers' range checks deal with finite values only.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace

const char* Usage() {
    return "usage:\n"
           "  shamble run SCENE [--frames N | --seconds S] [--seed S] [--fixed-dt D] [--log LEVEL] [--assets DIR]\n"
           "                    [--input FILE] [WINDOW]\n"
           "  shamble play [--frames N | --seconds S] [--seed S] [--fixed-dt D] [--log LEVEL] [--assets DIR]\n"
           "               [--input FILE] [--sound-log] [WINDOW]\n"
           "  shamble types [TYPE]      the registered types with their fields, defaults and methods\n"
           "`run` runs 60 frames unless told otherwise; `play` runs until the level is won or lost and 2 s\n"
           "more (at most 300 s), unless told otherwise.\n"
           "LEVEL is info, warning, error, exception or none. D is the real time of one frame in seconds.\n"
           "The assets folder is --assets DIR, else $SHAMBLE_ASSETS, else the bundled one.\n"
           "WINDOW is --window [--size WxH] [--fullscreen] [--screenshot FILE]: the game drawn in a window\n"
           "(1280x720 unless told otherwise), the mouse aiming the hand controller; `play --window` is played\n"
           "with the mouse and keys unless --input names a script, and runs until the window is closed unless\n"
           "told otherwise; --screenshot writes the last frame as PNG when the run ends.\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
    // Starts from the defaults, so nothing from an earlier parse stays. After a failure `out` may
    // hold the options read before the bad one and should not be used.
    out = Options{};
    if (args.empty()) {
        error = "no command given";
        return false;
    }
    const std::string& cmd = args[0];
    std::size_t i = 1;
    if (cmd == "run") {
        out.command = Options::Command::Run;
        // rfind with position 0 tests only the start of the word. "run --frames 5" is therefore
        // reported as a missing scene instead of looking for a scene called "--frames".
        if (args.size() < 2 || args[1].rfind("--", 0) == 0) {
            error = "run needs a scene name";
            return false;
        }
        out.scene = args[1];
        i = 2;
    } else if (cmd == "play") {
        out.command = Options::Command::Play;
    } else if (cmd == "types") {
        // The registered component and record types, for level designers.
        out.command = Options::Command::Types;
        if (args.size() > 2) {
            error = "types takes at most one type name";
            return false;
        }
        // The scene field doubles as the type name for this command; it stays empty when no type
        // is given.
        if (args.size() == 2) out.scene = args[1];
        return true;
    } else if (cmd == "help" || cmd == "--help" || cmd == "-h") {
        out.command = Options::Command::Help;
        return true;
    } else {
        error = "unknown command \"" + cmd + "\"";
        return false;
    }
    bool windowOnly = false;  // an option that means nothing without --window
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the word after the current option and moves i onto it, so the loop's own ++i then
        // lands on the next option. The word is taken as it stands, which lets "--frames -3" reach
        // the range check and get its specific message.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--frames") {
            long long n = 0;
            if (!value(v)) return false;
            if (!ParseInt(v, n) || n < 0) {
                error = "--frames needs a whole number of frames, 0 or more, got \"" + v + "\"";
                return false;
            }
            out.frames = n;
        } else if (a == "--seconds") {
            double s = 0;
            if (!value(v)) return false;
            if (!ParseDouble(v, s) || s < 0) {
                error = "--seconds needs a number of seconds, 0 or more, got \"" + v + "\"";
                return false;
            }
            out.seconds = s;
        } else if (a == "--seed") {
            long long n = 0;
            if (!value(v)) return false;
            // The range is checked while the number is still a long long. Casting first would wrap
            // 4294967296 round to seed 0 without an error.
            if (!ParseInt(v, n) || n < 0 || n > std::numeric_limits<std::uint32_t>::max()) {
                error = "--seed needs a whole number from 0 to 4294967295, got \"" + v + "\"";
                return false;
            }
            out.seed = static_cast<std::uint32_t>(n);
        } else if (a == "--fixed-dt") {
            double d = 0;
            if (!value(v)) return false;
            // Zero is refused because PlayRounds measures time as frames times this value: at 0
            // the product would stay 0 and its time limits would not be reached.
            if (!ParseDouble(v, d) || !(d > 0) || d > 1) {
                error = "--fixed-dt needs a frame time above 0 and at most 1 second, got \"" + v + "\"";
                return false;
            }
            out.frameDt = static_cast<float>(d);
        } else if (a == "--log") {
            if (!value(v)) return false;
            if (!engine::ParseLogLevel(v, out.logLevel)) {
                error = "--log needs info, warning, error, exception or none, got \"" + v + "\"";
                return false;
            }
        } else if (a == "--assets") {
            if (!value(v)) return false;
            out.assets = v;
        } else if (a == "--input") {
            if (!value(v)) return false;
            out.inputFile = v;
        } else if (a == "--window") {
            out.window = true;
        } else if (a == "--fullscreen") {
            out.fullscreen = windowOnly = true;
        } else if (a == "--size") {
            if (!value(v)) return false;
            const std::size_t x = v.find('x');
            long long w = 0, h = 0;
            // For "1280x720" the x is at index 4, giving "1280" and "720". "1280x" leaves an empty
            // height and "1280x720x2" leaves "720x2", and ParseInt refuses both. The upper bound
            // also keeps the casts to int below in range.
            if (x == std::string::npos || !ParseInt(v.substr(0, x), w) || !ParseInt(v.substr(x + 1), h) || w < 1 ||
                h < 1 || w > 16384 || h > 16384) {
                error = "--size needs WIDTHxHEIGHT in pixels, each 1 to 16384, got \"" + v + "\"";
                return false;
            }
            out.windowWidth = static_cast<int>(w);
            out.windowHeight = static_cast<int>(h);
            windowOnly = true;
        } else if (a == "--screenshot") {
            if (!value(v)) return false;
            out.screenshot = v;
            windowOnly = true;
        } else if (a == "--sound-log" && out.command == Options::Command::Play) {
            // The condition above includes the command, so for run this option falls through to
            // the unknown option error.
            out.soundLog = true;
        } else {
            error = "unknown option \"" + a + "\" for " + cmd;
            return false;
        }
    }
    // Both are optionals, so this sees whether each was given, even with the value 0. Giving the
    // same option twice is accepted and the last value counts.
    if (out.frames && out.seconds) {
        error = "give --frames or --seconds, not both";
        return false;
    }
    // Checked after the loop, so "--size 800x600 --window" is as good as the other order.
    if (windowOnly && !out.window) {
        error = "--size, --fullscreen and --screenshot need --window";
        return false;
    }
    return true;
}

}  // namespace shamble_app
