// Replays every input of the fuzz corpus (fuzz/corpus/<target>/, crashes that
// were found included) through the same checks the fuzz targets run, plus a
// fixed set of random inputs, so the normal test run keeps them all passing.
#include "fuzz/CodecCheck.h"
#include "fuzz/LinesCheck.h"
#include "fuzz/ScrollCheck.h"
#include "fuzz/SortCheck.h"
#include "fuzz/SplitCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace rowsmith;

namespace {

using CheckFn = void (*)(const uint8_t*, size_t);

// One fuzz target: the corpus subdirectory it reads, the check it runs, and how many random inputs
// FixedRandomInputs makes for it.
struct Target {
    const char* name;
    CheckFn check;
    size_t randomInputs;
};

// Each entry becomes one instantiation of FuzzReplay; each name must match a subdirectory under
// ROWSMITH_FUZZ_CORPUS.
const Target Targets[] = {
    {"codec", fuzzcheck::CheckCodec, 1000},         {"split", fuzzcheck::CheckSplit, 1000},
    {"lines", fuzzcheck::CheckLineOperations, 500}, {"sort", fuzzcheck::CheckSorts, 1000},
    {"scroll", fuzzcheck::CheckLongScroll, 1000},
};

// Lets gtest show a Target by its name in messages instead of dumping its bytes.
void PrintTo(const Target& T, std::ostream* Out) {
    *Out << T.name;
}

// Only fuzzcheck::Failure is caught and turned into a non-fatal failure, so one bad input does not
// stop the rest; other exceptions leave RunCheck.
void RunCheck(const Target& T, const std::string& Name, const std::string& Bytes) {
    try {
        T.check(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
    } catch (const fuzzcheck::Failure& F) {
        ADD_FAILURE() << T.name << " input " << Name << ": " << F.what();
    }
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, Corpus) {
    const std::filesystem::path dir = std::filesystem::path(ROWSMITH_FUZZ_CORPUS) / GetParam().name;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        files.push_back(e.path());
    // Sorting makes the run order and the order of reported failures independent of directory
    // order.
    std::sort(files.begin(), files.end());
    // An empty or misnamed corpus fails instead of passing with nothing checked.
    ASSERT_FALSE(files.empty()) << dir;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        RunCheck(GetParam(), f.filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
}

TEST_P(FuzzReplay, FixedRandomInputs) {
    // The fixed seed gives the same inputs on every run, so a failure repeats.
    std::mt19937 random(20261212);
    for (size_t i = 0; i < GetParam().randomInputs; ++i) {
        // Each length is 0 to 299 bytes.
        std::string bytes(random() % 300, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        RunCheck(GetParam(), "random #" + std::to_string(i), bytes);
    }
}

// Test names take the target name, for example Fuzz/FuzzReplay.Corpus/codec.
INSTANTIATE_TEST_SUITE_P(Fuzz, FuzzReplay, ::testing::ValuesIn(Targets),
                         [](const auto& Info) { return std::string(Info.param.name); });

} // namespace
