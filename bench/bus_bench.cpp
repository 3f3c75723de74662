// The message bus against its two references, side by side: a plain loop of
// virtual calls over the same handlers, and Boost.Signals2. One impact record
// is sent to 1, 10 and 100 handlers. Reported per run: ns per delivered
// handler and heap allocations per send (counted by replacing the global
// allocator); after the runs, the ratios of the three.
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "framework/MessageSystem.h"
#include "framework/messages/CombatMessages.h"
#include <benchmark/benchmark.h>
#include <boost/signals2/signal.hpp>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CountingAllocator.h"

namespace {

using Record = BulletImpactData;
using Bus = Quorvel::MessageSystem<Record>;

// A handler as the game writes them: a component on its own object that
// reads its record. DoNotOptimize keeps the compiler from devirtualising the
// reference loop into a bare field read, which would measure no call at all.
class ImpactHandler : public engine::Component, public Quorvel::IMessageSystemHandler<Record> {
public:
    float sum = 0;
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(Record data) override {
        benchmark::DoNotOptimize(data);
        sum += data.point.x;
    }
};

std::unique_ptr<engine::Engine> g_engine;
std::vector<ImpactHandler*> g_handlers;  // 100, made once

void EnsureHandlers() {
    if (g_engine) return;
    g_engine = std::make_unique<engine::Engine>();
    for (int i = 0; i < 100; ++i)
        g_handlers.push_back(engine::GameObject::Create("Handler")->AddComponent<ImpactHandler>());
}

Record MakeRecord() {
    Record r;
    r.point = {1, 2, 3};
    r.normal = {0, 1, 0};
    r.tag = FastTag::TAGS::CONCRETE;
    r.fxScale = {1, 1, 1};
    return r;
}

void Report(benchmark::State& state, int handlers, std::size_t allocations) {
    state.counters["ns_per_handler"] = benchmark::Counter(static_cast<double>(handlers),
                                                          benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
    state.counters["allocs_per_send"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

void BM_MessageSystem(benchmark::State& state) {
    EnsureHandlers();
    const int n = static_cast<int>(state.range(0));
    Bus::Reset();
    for (int i = 0; i < n; ++i) Bus::AddListener(g_handlers[i]);
    static Record record = MakeRecord();  // one static record, filled in place, as the senders do
    Bus::SendMessage(record);              // warm
    const std::size_t before = shamble_bench::allocations;
    for (auto _ : state) {
        record.point.x += 1;
        Bus::SendMessage(record);
    }
    Report(state, n, shamble_bench::allocations - before);
    Bus::Reset();
}

void BM_VirtualLoop(benchmark::State& state) {
    EnsureHandlers();
    const int n = static_cast<int>(state.range(0));
    std::vector<Quorvel::IMessageSystemHandler<Record>*> list(g_handlers.begin(), g_handlers.begin() + n);
    static Record record = MakeRecord();
    const std::size_t before = shamble_bench::allocations;
    for (auto _ : state) {
        record.point.x += 1;
        for (auto* h : list) h->Handle(record);
        benchmark::ClobberMemory();
    }
    Report(state, n, shamble_bench::allocations - before);
}

void BM_Signals2(benchmark::State& state) {
    EnsureHandlers();
    const int n = static_cast<int>(state.range(0));
    boost::signals2::signal<void(const Record&)> signal;
    for (int i = 0; i < n; ++i) {
        auto* h = g_handlers[i];
        signal.connect([h](const Record& r) { h->Handle(r); });
    }
    static Record record = MakeRecord();
    signal(record);  // warm
    const std::size_t before = shamble_bench::allocations;
    for (auto _ : state) {
        record.point.x += 1;
        signal(record);
    }
    Report(state, n, shamble_bench::allocations - before);
}

BENCHMARK(BM_MessageSystem)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_VirtualLoop)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_Signals2)->Arg(1)->Arg(10)->Arg(100);

// Prints the usual table, then the bus's ratios to its references.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            const std::string name = r.benchmark_name();
            const auto slash = name.find('/');
            const auto it = r.counters.find("ns_per_handler");
            const auto al = r.counters.find("allocs_per_send");
            if (slash == std::string::npos || it == r.counters.end()) continue;
            Entry& e = table_[std::stoi(name.substr(slash + 1))][name.substr(0, slash)];
            e.ns = it->second.value * 1e9;
            e.allocs = al == r.counters.end() ? 0 : al->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nhandlers  bus ns/h  virtual ns/h  signals2 ns/h  bus/virtual  signals2/bus  bus allocs/send\n");
        for (auto& [n, row] : table_) {
            const Entry& bus = row["BM_MessageSystem"];
            const Entry& virt = row["BM_VirtualLoop"];
            const Entry& sig = row["BM_Signals2"];
            std::printf("%8d  %8.2f  %12.2f  %13.2f  %11.2f  %12.2f  %15.3f\n", n, bus.ns, virt.ns, sig.ns,
                        virt.ns > 0 ? bus.ns / virt.ns : 0.0, bus.ns > 0 ? sig.ns / bus.ns : 0.0, bus.allocs);
        }
    }

private:
    struct Entry {
        double ns = 0;
        double allocs = 0;
    };
    std::map<int, std::map<std::string, Entry>> table_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_handlers.clear();
    g_engine.reset();
    return 0;
}
