#pragma once
// Pairs of timings, ours and a peer's, printed as ratios when the benchmark program ends: each
// benchmark records its time per operation under a key and a side; a key with both sides prints one
// line "key  ours x ns/op  peer y ns/op  ratio x/y".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

class RatioReport {
public:
    using Clock = std::chrono::steady_clock;

    // title heads the printed table; ours and peer name the two sides; extra prints after the lines.
    RatioReport(const char* title, const char* ours, const char* peer, std::function<void(const RatioReport&)> extra = {})
        : title_(title), ours_(ours), peer_(peer), extra_(std::move(extra))
    {
    }
    ~RatioReport()
    {
        if (ns_.empty()) return;
        std::printf("\n%s:\n", title_);
        for (auto& [key, sides] : ns_) {
            if (sides.size() != 2) continue;
            std::printf("  %-22s %s %10.2f ns/op  %s %10.2f ns/op  ratio %.2fx\n", key.c_str(), ours_, sides[true], peer_, sides[false],
                        sides[true] / sides[false]);
        }
        if (extra_) extra_(*this);
    }
    RatioReport(const RatioReport&) = delete;
    RatioReport& operator=(const RatioReport&) = delete;

    // The time per iteration of the state since start, under the key on our side or the peer's.
    void Record(benchmark::State& state, const std::string& key, bool oursSide, Clock::time_point start)
    {
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ns_[key][oursSide] = seconds * 1e9 / static_cast<double>(state.iterations());
    }
    // The recorded ns/op of a key's side, or a negative value when none.
    double Get(const std::string& key, bool oursSide) const
    {
        auto k = ns_.find(key);
        if (k == ns_.end()) return -1;
        auto s = k->second.find(oursSide);
        return s == k->second.end() ? -1 : s->second;
    }

private:
    const char* title_;
    const char* ours_;
    const char* peer_;
    std::function<void(const RatioReport&)> extra_;
    std::map<std::string, std::map<bool, double>> ns_;
};
