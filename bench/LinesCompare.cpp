// Helper for bench/compare.sh: makes the test files, and loads a UTF-8 file
// into the line list and times Sort or Shuffle on it.
//
//   lines_compare mixed FILE MEGABYTES   deterministic mixed text
//   lines_compare equal FILE COUNT       COUNT identical lines
//   lines_compare sort FILE [OUT]        prints seconds; writes the sorted lines to OUT
//   lines_compare shuffle FILE           prints seconds
#include "files/LineFile.h"
#include "files/Utf8Codec.h"
#include "lines/Random.h"
#include "lines/clsStringArray.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace rowsmith;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Binary mode, so LF bytes are written unchanged; returns false when the open or the write failed.
bool writeFile(const char* path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

// Deterministic mixed text: ASCII words, log lines sharing a timestamp
// prefix, Japanese, 8 % repeated lines, 3 % empty lines; 0-200 characters.
std::string mixedText(size_t bytes) {
    // Fixed seed: the same byte count always gives the same text.
    std::mt19937_64 rng(20240315);
    static const char* const words[] = {
        "alpha",  "bravo",  "charlie", "delta", "echo",    "foxtrot",  "golf",    "hotel",
        "india",  "juliet", "kilo",    "lima",  "mike",    "november", "oscar",   "papa",
        "quebec", "romeo",  "sierra",  "tango", "uniform", "victor",   "whiskey", "xray",
        "yankee", "zulu",   "The",     "Quick", "lazy",    "dog",      "jumps",   "over"};
    static const char* const japanese[] = {"こんにちは", "世界", "行",     "並べ替え", "テキスト", "ファイル",
                                           "編集",       "検索", "日本語", "の",       "を",       "に",
                                           "は",         "が",   "東京",   "大阪"};
    static const char* const levels[] = {"INFO", "WARN", "DEBUG", "ERROR"};
    std::string out;
    // The last line may run past the target, hence the spare room.
    out.reserve(bytes + 4096);
    // Byte offset where each line starts in out, used by the repeated-line branch.
    std::vector<size_t> starts;
    std::string line;
    while (out.size() < bytes) {
        // pick is 0..99: 0-2 empty, 3-10 a copy of an earlier line, 11-44 a log line, 45-59
        // Japanese, 60-99 words; with no earlier line yet, 3-10 fall through to the log branch.
        const unsigned pick = static_cast<unsigned>(rng() % 100);
        line.clear();
        if (pick < 3) {
            // empty line
        } else if (pick < 11 && !starts.empty()) {
            const size_t from = starts[rng() % starts.size()];
            // Every recorded start is followed by the LF appended at the loop's end, so find
            // always meets one and the copy leaves it out.
            line.assign(out, from, out.find('\n', from) - from);
        } else if (pick < 45) {
            char stamp[64];
            // t is milliseconds within one hour: t = 1234567 prints 10:20:34.567.
            const unsigned t = static_cast<unsigned>(rng() % 3600000);
            std::snprintf(stamp, sizeof stamp, "2024-03-15 10:%02u:%02u.%03u [%s] worker-%u: ", t / 60000,
                          t / 1000 % 60, t % 1000, levels[rng() % 4], static_cast<unsigned>(rng() % 16));
            line = stamp;
            const size_t length = rng() % 100;
            // Words are added until the line, stamp included, holds length + 40 bytes, so it ends
            // with a space.
            while (line.size() < length + 40)
                (line += words[rng() % std::size(words)]) += ' ';
        } else if (pick < 60) {
            const size_t chars = rng() % 50;
            size_t have = 0;
            while (have < chars) {
                const char* w = japanese[rng() % std::size(japanese)];
                line += w;
                // Every entry is made of 3-byte UTF-8 characters, so strlen / 3 counts characters;
                // the last word may overshoot chars.
                have += std::strlen(w) / 3;
            }
        } else {
            // The product of two uniform picks, scaled down, is skewed toward short lines: 150 and
            // 40 give 30; the largest is 199 * 200 / 200 = 199.
            const size_t length = (rng() % 200) * (rng() % 201) / 200; // 0-200, mostly short
            while (line.size() < length) {
                line += words[rng() % std::size(words)];
                line += rng() % 5 ? ' ' : ',';
            }
            // Cuts the last word so the line is exactly length bytes; a length of 0 leaves the
            // line empty.
            line.resize(length);
        }
        starts.push_back(out.size());
        out += line;
        out += '\n';
    }
    return out;
}

int usage() {
    std::fprintf(stderr, "usage: lines_compare mixed|equal|sort|shuffle FILE [ARG]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    const char* path = argv[2];
    // The argument is in mebibytes: 1 gives 1,048,576 bytes; an unreadable number gives 0 and an
    // empty file.
    if (command == "mixed" && argc == 4)
        return writeFile(path, mixedText(std::strtoull(argv[3], nullptr, 10) << 20)) ? 0 : 1;
    if (command == "equal" && argc == 4) {
        std::string text;
        const unsigned long count = std::strtoul(argv[3], nullptr, 10);
        for (unsigned long i = 0; i < count; ++i)
            text += "2024-03-15 10:21:07.123 [INFO] worker-3: the same line, again and again\n";
        return writeFile(path, text) ? 0 : 1;
    }
    // mixed or equal with the wrong argument count also end here.
    if (command != "sort" && command != "shuffle")
        return usage();

    auto start = Clock::now();
    clsStringArray lines;
    // A nonzero result from ReadLineFile means the file could not be read.
    if (linefile::ReadLineFile(path, linefile::Codec("UTF-8"), lines)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    // The empty piece after the final line end is not a line to the tools compared with.
    if (lines.GetSize() > 0 && lines.View(lines.GetSize() - 1).empty())
        lines.Pop();
    std::printf("load %.4f lines %d\n", since(start), lines.GetSize());

    start = Clock::now();
    if (command == "sort")
        lines.Sort(0);
    else
        lines.Shuffle();
    std::printf("%s %.4f\n", command.c_str(), since(start));
    // A second shuffle, timed on the already shuffled order.
    if (command == "shuffle") {
        start = Clock::now();
        lines.Shuffle();
        std::printf("again %.4f\n", since(start));
    }

    if (command == "sort" && argc >= 4) {
        std::string out;
        for (int32_t i = 0; i < lines.GetSize(); ++i) {
            const LineView text = lines.View(i);
            const size_t at = out.size();
            // Room for 3 bytes per unit, the most UTF-8 needs for one UTF-16 unit, plus the LF;
            // the string is shrunk to what was written afterwards.
            out.resize(at + text.size() * 3 + 1);
            char* end = text.IsWide()
                            ? linefile::detail::PutUtf8({text.Wide(), text.size()}, out.data() + at)
                            : linefile::detail::PutUtf8Narrow(text.Narrow(), text.size(), out.data() + at);
            *end++ = '\n';
            out.resize(size_t(end - out.data()));
        }
        if (!writeFile(argv[3], out))
            return 1;
    }
    start = Clock::now();
    // Emptying the list is timed as the cost of freeing it.
    lines.InitSize(0);
    std::printf("free %.4f\n", since(start));
    return 0;
}
