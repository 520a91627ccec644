// files_bench [MB] [folder]: writes a text file of about MB megabytes (ASCII
// lines with some Japanese), then times open, save, decode and encode against
// `cat file >/dev/null` and `wc -l file`. Best of three runs, warm page cache.
#include "files/LineFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>

using namespace rowsmith;

using namespace linefile;

namespace {

// Keeps the shortest of three wall-clock runs timed by steady_clock. The start value of 1e9
// seconds is above any real run, so the first run always replaces it.
double bestSeconds(const std::function<void()>& Run) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        Run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void report(const char* What, double Seconds, double Mb) {
    std::printf("%-28s %8.3f s %9.0f MB/s\n", What, Seconds, Mb / Seconds);
}

} // namespace

int main(int argc, char** argv) {
    // Size in megabytes, 100 by default; "mb << 20" turns it into bytes, so 100 gives 104,857,600.
    const size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const std::string path = folder + "/rowsmith-bench.txt";
    const std::string copy = folder + "/rowsmith-bench-out.txt";
    {
        // Seed 1 makes every run write the same file. About one line in ten is n/3 copies of a
        // three-byte UTF-8 sequence, so near n bytes; the rest are n ASCII letters. The loop stops
        // after the first line that reaches the target, so the file can slightly exceed it.
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> len(0, 120), kind(0, 9);
        std::string text;
        text.reserve(mb << 20);
        while (text.size() < (mb << 20)) {
            const int n = len(rng);
            if (kind(rng) == 0) {
                for (int i = 0; i < n / 3; ++i)
                    text += "\xE6\x97\xA5";
            } else {
                for (int i = 0; i < n; ++i)
                    text += char('a' + (i * 7 + n) % 26);
            }
            text += "\r\n";
        }
        // Binary mode writes each CRLF as it stands.
        std::ofstream(path, std::ios::binary).write(text.data(), std::streamsize(text.size()));
    }
    // Throughput divides by the requested size, not the exact file size.
    const double size = double(mb);
    std::printf("file %s, %zu MB\n", path.c_str(), mb);

    // The shell tools give a floor to compare against; their exit status is ignored.
    report("cat file >/dev/null",
           bestSeconds([&] { (void)std::system(("cat " + path + " >/dev/null").c_str()); }), size);
    report("wc -l file", bestSeconds([&] { (void)std::system(("wc -l " + path + " >/dev/null").c_str()); }),
           size);

    clsStringArray lines;
    // A nonzero result from ReadLineFile or WriteLineFile aborts the whole run. The lines read
    // here feed every later step.
    report("ReadLineFile", bestSeconds([&] {
               if (ReadLineFile(path, Codec(), lines))
                   std::abort();
           }),
           size);
    std::printf("  %d lines\n", lines.GetSize());
    report("WriteLineFile (with fsync)", bestSeconds([&] {
               if (WriteLineFile(copy, lines, Codec()))
                   std::abort();
           }),
           size);
    std::string bytes;
    // EncodeLines fills bytes, and DecodeText reads them back, so these two must run in this
    // order.
    report("EncodeLines (memory only)", bestSeconds([&] { (void)EncodeLines(lines, Codec(), bytes); }), size);
    std::u16string text;
    report("DecodeText (memory only)", bestSeconds([&] { text = DecodeText(bytes, Codec()); }), size);
    report("cp file copy (no fsync)",
           bestSeconds([&] { (void)std::system(("cp " + path + " " + copy).c_str()); }), size);
    std::remove(path.c_str());
    std::remove(copy.c_str());
}
