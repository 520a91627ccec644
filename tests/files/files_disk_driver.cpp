// Runs the editor's commands on one file, for the test of a list larger than
// the memory (files_disk_limit_test.sh), which runs it once within a small
// memory limit, where the list lies on disk, and once without, and compares.
//
//   files_disk_driver gen FILE MEGABYTES   deterministic text: ASCII and Japanese lines
//   files_disk_driver sanitized           1 in a build with AddressSanitizer, else 0
//   files_disk_driver run FILE OUT         open FILE, then the commands below; each
//                                          save goes to OUT.1, OUT.2, ...; prints
//                                          "ondisk 0|1", "found N", "peak MB"
#include "files/LineFile.h"
#include "lines/LineSearch.h"
#include "lines/Random.h"
#include "lines/clsStringArray.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

using namespace rowsmith;

namespace {

[[noreturn]] void fail(const std::string& What) {
    std::fprintf(stderr, "files_disk_driver: %s\n", What.c_str());
    std::exit(2);
}

void generate(const char* Path, unsigned long Megabytes) {
    std::ofstream out(Path, std::ios::binary);
    const char* const kana[] = {"あ", "い", "う", "日", "本", "語", "文", "字", "行", "。"};
    uint64_t x = 88172645463325252ull;
    std::string line;
    for (size_t written = 0; written < Megabytes * 1000000;) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        line.clear();
        switch (x % 5) {
        case 0:
            break;
        case 1:
            for (unsigned i = 0; i < 3 + (x >> 8) % 30; ++i)
                line += kana[(x >> (i % 50)) % 10];
            break;
        default:
            line = "2024-05-17 " + std::to_string((x >> 12) % 100000) + " worker-" + std::to_string(x % 8) +
                   " value " + std::to_string((x >> 30) % 1000000);
        }
        line += (x >> 5) % 3 ? "\n" : "\r\n";
        out << line;
        written += line.size();
    }
    if (!out)
        fail("cannot write the file");
}

size_t peakMb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtoull(line.c_str() + 6, nullptr, 10) / 1024;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // "sanitized": whether this is a build with AddressSanitizer, whose own
    // memory (shadow, quarantine) does not fit in the test's limit.
    if (argc == 2 && std::string(argv[1]) == "sanitized") {
#if defined(__SANITIZE_ADDRESS__)
        std::puts("1");
#else
        std::puts("0");
#endif
        return 0;
    }
    if (argc != 4)
        fail("usage: files_disk_driver gen FILE MEGABYTES | run FILE OUT | sanitized");
    const std::string cmd = argv[1];
    if (cmd == "gen") {
        generate(argv[2], std::strtoul(argv[3], nullptr, 10));
        return 0;
    }
    if (cmd != "run")
        fail("unknown command " + cmd);
    // Each step's seconds, for whoever reads the log.
    auto t0 = std::chrono::steady_clock::now();
    const auto took = [&](const char* What) {
        const auto t = std::chrono::steady_clock::now();
        std::printf("seconds %s %.2f\n", What, std::chrono::duration<double>(t - t0).count());
        std::fflush(stdout);
        t0 = t;
    };
    clsStringArray lines;
    linefile::Codec readIn;
    if (linefile::ReadLineFile(argv[2], linefile::Codec(), lines, &readIn))
        fail("cannot open the file");
    std::printf("ondisk %d\n", lines.OnDisk() ? 1 : 0);
    took("open");
    int saves = 0;
    const auto save = [&] {
        const std::string out = std::string(argv[3]) + "." + std::to_string(++saves);
        if (linefile::WriteLineFile(out, lines, readIn))
            fail("cannot save " + out);
    };
    const int32_t n = lines.GetSize();
    lines.SetElement(5, u"edited 編集した行");
    lines.Insert(n / 2, u"inserted 挿入した行");
    lines.Delete(n / 3);
    if (std::optional<clsStringArray::LineOrder> order = lines.MovedOrder(n - 10, 0))
        lines.Reorder(std::move(*order));
    took("edits");
    save();
    took("save");
    lines.Sort(0);
    took("sort");
    save();
    took("save");
    Random generator;
    lines.Shuffle(generator);
    took("shuffle");
    save();
    took("save");
    lines.ReverseSort(0);
    took("reverse-sort");
    std::printf("found %d\n", linesearch::FindDown(lines, n / 2, u"挿入した"));
    took("search");
    save();
    took("save");
    std::printf("peak %zu\n", peakMb());
    return 0;
}
