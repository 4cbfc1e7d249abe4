// The first-species search on random valid cantus firmi of 11, 100 and 1,000 notes: the search as written
// (with its repeat detection), the complete search that replaces it where it fails or loops, and the two
// together as the programs run them. Two kinds of line: notes drawn anywhere in the range, and stepwise lines
// that move by a fourth at most.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "counterpoint_search/counterpoint_search.hpp"

namespace {

using counterpoint::outcome;

enum class line_kind : std::int64_t { anywhere = 0, stepwise = 1 };

// First and last notes equal, a second between the last two: what the dialogue accepts.
std::vector<int> random_cantus_firmus(std::mt19937& generator, std::size_t n, line_kind kind) {
    std::uniform_int_distribution<int> value(counterpoint::lowest_value, counterpoint::highest_value);
    std::uniform_int_distribution<int> step(-3, 3);
    std::vector<int> cf(n);
    cf[0] = value(generator);
    for (std::size_t k = 1; k + 2 < n; ++k) {
        if (kind == line_kind::anywhere) {
            cf[k] = value(generator);
        } else {
            const int next = cf[k - 1] + step(generator);
            cf[k] =
                next < counterpoint::lowest_value || next > counterpoint::highest_value ? cf[k - 1] : next;
        }
    }
    cf[n - 1] = cf[0];
    const int below = cf[0] - 1;
    const int above = cf[0] + 1;
    const bool go_up = below < counterpoint::lowest_value ||
                       (above <= counterpoint::highest_value && (generator() & 1) != 0);
    cf[n - 2] = go_up ? above : below;
    return cf;
}

// A fixed pool per case, so that every run measures the same lines; `needs_fallback` keeps only the lines on
// which the search as written fails or loops.
std::vector<std::vector<int>> pool(std::size_t n, line_kind kind, bool needs_fallback) {
    std::mt19937 generator(static_cast<std::uint32_t>(n * 31 + static_cast<std::size_t>(kind)));
    std::vector<std::vector<int>> lines;
    for (int tries = 0; lines.size() < 64 && tries < 1'000'000; ++tries) {
        auto cf = random_cantus_firmus(generator, n, kind);
        if (!needs_fallback || counterpoint::backward_search(cf).how != outcome::completed)
            lines.push_back(std::move(cf));
    }
    return lines;
}

void BM_backward_search(benchmark::State& state) {
    const auto lines =
        pool(static_cast<std::size_t>(state.range(0)), static_cast<line_kind>(state.range(1)), false);
    std::size_t next = 0;
    std::int64_t completed = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto result = counterpoint::backward_search(lines[next]);
        benchmark::DoNotOptimize(result.counterpoint.data());
        completed += result.how == outcome::completed;
        ++runs;
        next = (next + 1) % lines.size();
    }
    state.counters["completed"] =
        benchmark::Counter(static_cast<double>(completed) / static_cast<double>(runs));
}

void BM_exhaustive_search_where_needed(benchmark::State& state) {
    const auto lines =
        pool(static_cast<std::size_t>(state.range(0)), static_cast<line_kind>(state.range(1)), true);
    if (lines.empty()) {
        state.SkipWithError("no line in the pool needs the complete search");
        return;
    }
    std::size_t next = 0;
    std::int64_t found = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto result = counterpoint::exhaustive_search(lines[next]);
        benchmark::DoNotOptimize(result.has_value());
        found += result.has_value();
        ++runs;
        next = (next + 1) % lines.size();
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(found) / static_cast<double>(runs));
}

void BM_find_counterpoint(benchmark::State& state) {
    const auto lines =
        pool(static_cast<std::size_t>(state.range(0)), static_cast<line_kind>(state.range(1)), false);
    std::size_t next = 0;
    std::int64_t found = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto result = counterpoint::find_counterpoint(lines[next]);
        benchmark::DoNotOptimize(result.has_value());
        found += result.has_value();
        ++runs;
        next = (next + 1) % lines.size();
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(found) / static_cast<double>(runs));
}

void sizes_and_kinds(benchmark::internal::Benchmark* b) {
    b->ArgNames({"notes", "stepwise"});
    for (std::int64_t kind : {0, 1}) {
        for (std::int64_t n : {11, 100, 1000}) b->Args({n, kind});
    }
}

BENCHMARK(BM_backward_search)->Apply(sizes_and_kinds);
BENCHMARK(BM_exhaustive_search_where_needed)->Apply(sizes_and_kinds);
BENCHMARK(BM_find_counterpoint)->Apply(sizes_and_kinds);

}  // namespace

BENCHMARK_MAIN();
