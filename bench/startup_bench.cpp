// Launch to the first frame of `shamble play`: each iteration spawns the
// program with `--frames 1 --startup-report` from a settings folder that
// already holds a file (a second launch, as a player's), and takes the time
// from the spawn to the moment the program says its first frame was done
// (the first Engine tick with the main menu loaded), on the same steady
// clock. The reference beside it spawns /bin/true: what any launch costs on
// this machine. Reports, in ms, the mean, median, fastest and slowest launch,
// and the program's own split after main: type registration, the engine and
// the input script, the first scene, the first tick; "before_main" is the
// rest (exec, the dynamic loader, static initialisers).
// "shared_libraries" counts the libraries the dynamic loader maps before main
// (the vDSO left out), which is most of what "before_main" pays for.
// SHAMBLE_STARTUP_BENCH_BIN names another build of the program to time, to
// set two builds side by side. The iterations are fixed (40 launches each).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The settings folder of every launch; made once and removed at exit.
struct SettingsFolder {
    std::filesystem::path dir;
    SettingsFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "shamble-startup-bench-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        setenv("SHAMBLE_SETTINGS_DIR", dir.c_str(), 1);
    }
    ~SettingsFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

struct Launch {
    bool ok = false;
    double toFirstFrameMs = 0;  // spawn to the first frame's end
    double wholeRunMs = 0;      // spawn to exit
    double afterMain[5] = {};   // main to frame; types, engine, first scene, first frame
};

// Spawns `argv` with stdout to /dev/null and stderr to a pipe; reads the
// "startup:" line when asked for it.
Launch Spawn(const std::vector<const char*>& argv, bool report) {
    Launch l;
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return l;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFd[1]);
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFd[1]);
    if (rc != 0) {
        close(pipeFd[0]);
        return l;
    }
    std::string err;
    char buf[512];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    l.wholeRunMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return l;
    if (!report) {
        l.ok = true;
        return l;
    }
    const std::size_t at = err.find("startup: first frame done ");
    if (at == std::string::npos) return l;
    long long frameNs = 0;
    double* p = l.afterMain;
    if (std::sscanf(err.c_str() + at,
                    "startup: first frame done %lf ms after main (types %lf, engine %lf, first scene %lf, first frame "
                    "%lf ms); steady clock %lld ns",
                    &p[0], &p[1], &p[2], &p[3], &p[4], &frameNs) != 6)
        return l;
    const long long startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    l.toFirstFrameMs = static_cast<double>(frameNs - startNs) / 1e6;
    l.ok = true;
    return l;
}

void Report(benchmark::State& state, const std::vector<Launch>& launches, bool split) {
    std::vector<double> first, whole;
    double sums[5] = {};
    for (const Launch& l : launches) {
        first.push_back(l.toFirstFrameMs);
        whole.push_back(l.wholeRunMs);
        for (int i = 0; i < 5; ++i) sums[i] += l.afterMain[i];
    }
    const double n = static_cast<double>(launches.size());
    auto mean = [n](const std::vector<double>& v) {
        double s = 0;
        for (double x : v) s += x;
        return n > 0 ? s / n : 0;
    };
    if (split) {
        state.counters["first_frame_mean_ms"] = mean(first);
        state.counters["first_frame_median_ms"] = Median(first);
        state.counters["first_frame_min_ms"] = first.empty() ? 0 : *std::min_element(first.begin(), first.end());
        state.counters["first_frame_max_ms"] = first.empty() ? 0 : *std::max_element(first.begin(), first.end());
        state.counters["before_main_ms"] = mean(first) - sums[0] / n;
        state.counters["types_ms"] = sums[1] / n;
        state.counters["engine_ms"] = sums[2] / n;
        state.counters["first_scene_ms"] = sums[3] / n;
        state.counters["first_tick_ms"] = sums[4] / n;
    }
    state.counters["whole_run_mean_ms"] = mean(whole);
    state.counters["whole_run_median_ms"] = Median(whole);
}

const char* ProgramPath() {
    const char* other = std::getenv("SHAMBLE_STARTUP_BENCH_BIN");
    return other && *other ? other : SHAMBLE_BIN;
}

// The loader's own list of what the program maps at launch (it stops before
// main when asked for the list); -1 when it cannot be had.
int SharedLibrariesAtLaunch(const char* program) {
    const std::string cmd = std::string("LD_TRACE_LOADED_OBJECTS=1 '") + program + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    int count = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, p))
        if (std::strstr(line, ".so") && !std::strstr(line, "linux-vdso")) ++count;
    return pclose(p) == 0 ? count : -1;
}

void BM_LaunchToFirstFrame(benchmark::State& state) {
    static SettingsFolder settings;
    const std::vector<const char*> argv{ProgramPath(), "play", "--frames", "1", "--startup-report", nullptr};
    // The first launch makes the settings file; every launch measured finds it.
    if (!Spawn(argv, true).ok) {
        state.SkipWithError("shamble play --frames 1 --startup-report failed");
        return;
    }
    std::vector<Launch> launches;
    for (auto _ : state) {
        Launch l = Spawn(argv, true);
        if (!l.ok) {
            state.SkipWithError("shamble play --frames 1 --startup-report failed or said nothing");
            return;
        }
        launches.push_back(l);
    }
    Report(state, launches, true);
    state.counters["shared_libraries"] = SharedLibrariesAtLaunch(ProgramPath());
}

void BM_ReferenceLaunchOfTrue(benchmark::State& state) {
    const std::vector<const char*> argv{"/bin/true", nullptr};
    std::vector<Launch> launches;
    for (auto _ : state) {
        Launch l = Spawn(argv, false);
        if (!l.ok) {
            state.SkipWithError("/bin/true failed");
            return;
        }
        launches.push_back(l);
    }
    Report(state, launches, false);
}

BENCHMARK(BM_LaunchToFirstFrame)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceLaunchOfTrue)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
