#pragma once
// A table of paired timings, ours against a plain peer on the same work, printed as ratios when the
// program ends (ours / peer: lower is better for ours). Each pair keeps the best run of each side,
// since the machine the benchmarks run on is shared.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

class RatioTable {
public:
    // `footer` (goals, say) prints under the table when it printed.
    explicit RatioTable(const char* title, const char* footer = nullptr) : title_(title), footer_(footer) {}
    ~RatioTable()
    {
        if (ns_.empty()) return;
        std::printf("\n%s, best runs (lower is better for ours):\n", title_);
        for (auto& [work, t] : ns_)
            if (t.first > 0 && t.second > 0)
                std::printf("  %-28s ours %12.2f ns/op  peer %12.2f ns/op  ratio %.2fx\n", work.c_str(), t.first, t.second,
                            t.first / t.second);
        if (footer_) std::printf("%s\n", footer_);
    }
    RatioTable(const RatioTable&) = delete;
    RatioTable& operator=(const RatioTable&) = delete;

    // Times body() once per iteration of the state and records ns per operation for one side.
    template <class Body>
    void Time(benchmark::State& state, const std::string& work, bool ours, int64_t opsPerIteration, Body&& body)
    {
        double seconds = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            body();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        const double ops = static_cast<double>(state.iterations()) * static_cast<double>(opsPerIteration);
        state.SetItemsProcessed(static_cast<int64_t>(ops));
        state.SetLabel(work + (ours ? " (ours)" : " (peer)"));
        double& best = ours ? ns_[work].first : ns_[work].second;
        const double nsPerOp = seconds * 1e9 / ops;
        if (best == 0 || nsPerOp < best) best = nsPerOp;
    }

private:
    const char* title_;
    const char* footer_;
    std::map<std::string, std::pair<double, double>> ns_;  // work -> (ours, peer)
};
