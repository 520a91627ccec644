// Timings of the line list: sorts, shuffle, and edits at the front of a long list.
#include "lines/Random.h"
#include "lines/clsStringArray.h"

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace rowsmith;

namespace {

// How the lines of a source text are ordered: random, put in order by the list's own Sort or
// ReverseSort, or one log line repeated.
enum Shape { Unordered, Sorted, Reversed, AllEqual };

// Length is rng() % 60, so 0 to 59 units; each seventh unit (i % 7 == 6) is a space and the rest
// are lowercase letters, so a length of 10 gives six letters, a space, then three letters.
std::u16string randomLine(std::mt19937_64& rng) {
    std::u16string s;
    const size_t length = rng() % 60;
    for (size_t i = 0; i < length; ++i)
        s.push_back(static_cast<char16_t>(i % 7 == 6 ? u' ' : u'a' + rng() % 26));
    return s;
}

// One joined text per shape and size, made once.
const std::u16string& source(Shape shape, int32_t count) {
    // Static, so each (shape, count) text is built once per process and shared by every benchmark
    // run; an entry that is still empty counts as not yet built.
    static std::map<std::pair<int, int32_t>, std::u16string> made;
    auto& text = made[{shape, count}];
    if (!text.empty())
        return text;
    // Fixed seed: Unordered, Sorted and Reversed of one count start from the same random lines.
    std::mt19937_64 rng(2024);
    std::vector<std::u16string> lines;
    lines.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        lines.push_back(shape == AllEqual ? u"2024-03-15 10:21:07.123 [INFO] the same line again"
                                          : randomLine(rng));
    // Lines are joined with an LF between them and none after the last.
    for (int32_t i = 0; i < count; ++i) {
        text += lines[static_cast<size_t>(i)];
        if (i + 1 < count)
            text += u'\n';
    }
    if (shape == Sorted || shape == Reversed) {
        // Ordered by the list itself (its order is checked by the tests).
        clsStringArray ordered;
        // The text is moved into the list, which leaves it in an unspecified state, so it is
        // cleared before the ordered lines are written back.
        ordered.InitSplit(std::move(text), u'\n');
        shape == Sorted ? ordered.Sort(0) : ordered.ReverseSort(0);
        text.clear();
        for (int32_t i = 0; i < count; ++i) {
            ordered.View(i).AppendTo(text);
            if (i + 1 < count)
                text += u'\n';
        }
    }
    return text;
}

// Splits a copy, so the cached text is never consumed.
void load(clsStringArray& lines, Shape shape, int32_t count) {
    lines.InitSplit(std::u16string(source(shape, count)), u'\n');
}

void BM_Sort(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const auto count = static_cast<int32_t>(state.range(1));
    const bool reverse = state.range(2) != 0;
    const auto mode = static_cast<int32_t>(state.range(3));
    clsStringArray lines;
    for (auto _ : state) {
        // Loading is untimed; each iteration reloads because the previous sort left the list
        // ordered.
        state.PauseTiming();
        load(lines, shape, count);
        state.ResumeTiming();
        reverse ? lines.ReverseSort(mode) : lines.Sort(mode);
        // Reading the first line keeps the sort from being optimised away.
        benchmark::DoNotOptimize(lines.View(0).data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void sortArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"shape", "lines", "reverse", "mode"});
    // 2 counts, 4 shapes and 2 directions give 16 runs in mode 0; with the run below, 17 in all.
    for (int64_t count : {1'000'000, 10'000'000})
        for (int64_t shape : {Unordered, Sorted, Reversed, AllEqual})
            for (int64_t reverse : {0, 1})
                b->Args({shape, count, reverse, 0});
    // Text mode: the partition sort with the ASCII fallback comparison.
    b->Args({Unordered, 1'000'000, 0, 1});
    b->Unit(benchmark::kMillisecond)->Iterations(2);
}

void BM_Shuffle(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    clsStringArray lines;
    // Loaded once, so each iteration shuffles the order the previous one left.
    load(lines, Unordered, count);
    Random generator;
    for (auto _ : state)
        lines.Shuffle(generator);
    state.SetItemsProcessed(state.iterations() * count);
}

// Unshift + Shift on a 1M-line list: each moves the records, never the text.
void BM_FrontInsertDelete(benchmark::State& state) {
    clsStringArray lines;
    load(lines, Unordered, 1'000'000);
    const std::u16string text = u"a new first line";
    for (auto _ : state) {
        // Insert then Delete leaves the list at 1,000,000 lines, so every iteration does the same
        // work.
        lines.Insert(0, text);
        benchmark::DoNotOptimize(lines.Delete(0));
    }
}

// Insert and delete in the middle: half the records move each time.
void BM_MiddleInsertDelete(benchmark::State& state) {
    clsStringArray lines;
    load(lines, Unordered, 1'000'000);
    const std::u16string text = u"a new middle line";
    for (auto _ : state) {
        // Index 500,000 is the middle of the 1,000,000 loaded lines.
        lines.Insert(500'000, text);
        benchmark::DoNotOptimize(lines.Delete(500'000));
    }
}

} // namespace

BENCHMARK(BM_Sort)->Apply(sortArgs);
BENCHMARK(BM_Shuffle)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrontInsertDelete)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MiddleInsertDelete)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
