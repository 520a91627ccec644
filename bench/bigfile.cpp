// Helper for bench/run.sh: makes the test files and times one operation of
// the editor's core per call. Every timing command prints "name seconds"
// lines (and memory figures where asked) for the script to read.
//
//   bigfile gen FILE MEGABYTES       deterministic mixed text
//   bigfile genja FILE MEGABYTES     deterministic Japanese text (mostly kana and kanji)
//   bigfile equal FILE COUNT         COUNT identical lines
//   bigfile long FILE                10 lines of 10 MB each
//   bigfile memchr FILE              the reference reader: whole file in one new buffer, LFs counted
//   bigfile fresh FILE               writes one byte a page into as much new memory as the file
//                                    has bytes (large pages asked for, as the open does): what
//                                    the system alone takes to give that memory
//   bigfile open FILE                open (and memory: peak and held, bytes per file byte)
//   bigfile sort FILE [desc]         Sort(0) or ReverseSort(0) of an opened file
//   bigfile shuffle FILE
//   bigfile search FILE NEEDLE       FindDown over the whole document (no match expected)
//   bigfile longsearch FILE NEEDLE   FindDown beside a plain Horspool matcher
//   bigfile save FILE OUT [sorted|shuffled]
//                                    WriteLineFile of an opened file, in file
//                                    order or after Sort(0) or Shuffle (untimed)
//   bigfile all FILE OUT             open + Sort(0) + save, timed together
//   bigfile close FILE               New (InitSize(0)) on an opened file
//   bigfile edit FILE                one edit of each kind in the middle of an
//                                    opened file: the slowest, and each one
//
// Open, sort and save count their work on a progress that another thread
// reads ten times a second and could cancel, as they do under the window.
//
// With RS_BENCH_DROP_CACHES=1 (root), the page cache is written back and
// dropped after the file is opened, before the operation timed: the
// operation then reads from the disk, as its reference does.
#include "files/LineFile.h"
#include "lines/LineSearch.h"
#include "lines/PageMemory.h"
#include "lines/Progress.h"
#include "lines/Random.h"
#include "lines/clsStringArray.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace rowsmith;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point Start) {
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

[[noreturn]] void fail(const char* What) {
    std::fprintf(stderr, "bigfile: %s\n", What);
    std::exit(2);
}

// kB figure of one field of /proc/self/status.
size_t statusKb(const char* Field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(Field);
    while (std::getline(in, line))
        if (line.compare(0, n, Field) == 0)
            return std::strtoull(line.c_str() + n + 1, nullptr, 10);
    return 0;
}

size_t fileSize(const char* Path) {
    struct stat st {};
    if (::stat(Path, &st) != 0)
        fail("cannot stat the file");
    return size_t(st.st_size);
}

// The editor's own generator from a fixed seed: the same files on every machine.
struct Rng {
    explicit Rng(uint64_t Seed) { m_generator.Reseed(Seed); }
    uint32_t below(uint32_t N) { return std::min(uint32_t(m_generator.Next() * N), N - 1); }
    Random m_generator;
};

const char* const kWords[] = {
    "alpha",   "bravo",  "charlie", "delta",    "echo",   "foxtrot", "golf",   "hotel", "india",   "juliet",
    "kilo",    "lima",   "mike",    "november", "oscar",  "papa",    "quebec", "romeo", "sierra",  "tango",
    "uniform", "victor", "whiskey", "xray",     "yankee", "zulu",    "the",    "of",    "and",     "to",
    "in",      "is",     "it",      "that",     "for",    "on",      "was",    "with",  "as",      "at",
    "by",      "this",   "from",    "or",       "be",     "are",     "value",  "error", "request", "user",
    "file",    "data",   "line",    "count",    "index",  "result"};
const char* const kKana[] = {"\xE3\x81\x82", "\xE3\x81\x84", "\xE3\x81\x86", "\xE3\x81\x88",
                             "\xE3\x81\x8A", "\xE6\x97\xA5", "\xE6\x9C\xAC", "\xE8\xAA\x9E",
                             "\xE6\x96\x87", "\xE5\xAD\x97", "\xE8\xA1\x8C", "\xE3\x80\x82"};
const char* const kLevels[] = {"INFO", "WARN", "DEBUG", "ERROR"};

// Words up to about Max characters.
void words(Rng& R, std::string& Out, size_t Max) {
    const size_t start = Out.size();
    while (Out.size() - start < Max) {
        if (Out.size() != start)
            Out += ' ';
        Out += kWords[R.below(sizeof kWords / sizeof kWords[0])];
        if (R.below(8) == 0)
            Out += std::to_string(R.below(100000));
    }
    if (Out.size() - start > 200)
        Out.resize(start + 200);
}

// One line without its LF: ASCII words, a log line sharing a long time-stamp
// prefix with its neighbours, Japanese text, an empty line, or a copy of an
// earlier line.
void makeLine(Rng& R, std::vector<std::string>& Recent, uint64_t& Clock, std::string& Out) {
    Out.clear();
    const uint32_t kind = R.below(100);
    if (kind < 3)
        return;
    if (kind < 11 && !Recent.empty()) {
        Out = Recent[R.below(uint32_t(Recent.size()))];
        return;
    }
    if (kind < 51) {
        words(R, Out, R.below(115));
    } else if (kind < 86) {
        Clock += R.below(3000);
        const uint64_t ms = Clock % 1000, s = Clock / 1000 % 60, m = Clock / 60000 % 60,
                       h = Clock / 3600000 % 24;
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "2024-05-17 %02u:%02u:%02u.%03u [%s] worker-%u: ", unsigned(h),
                      unsigned(m), unsigned(s), unsigned(ms), kLevels[R.below(4)], unsigned(R.below(8)));
        Out = stamp;
        words(R, Out, R.below(70));
    } else {
        const uint32_t n = R.below(60);
        for (uint32_t i = 0; i < n; ++i)
            Out += kKana[R.below(sizeof kKana / sizeof kKana[0])];
        if (R.below(2) == 0) {
            Out += ' ';
            words(R, Out, R.below(20));
        }
    }
    if (Recent.size() < 4096)
        Recent.push_back(Out);
    else
        Recent[R.below(4096)] = Out;
}

// A character of U+0800..U+FFFF as UTF-8.
void putUtf8(std::string& Out, uint32_t C) {
    Out += char(0xE0 | (C >> 12));
    Out += char(0x80 | ((C >> 6) & 0x3F));
    Out += char(0x80 | (C & 0x3F));
}

// One line of Japanese prose: hiragana, katakana and kanji, the Japanese
// comma and full stop, now and then a number or a Latin word; a few lines
// empty or copied from an earlier one.
void makeJapaneseLine(Rng& R, std::vector<std::string>& Recent, uint64_t&, std::string& Out) {
    Out.clear();
    const uint32_t kind = R.below(100);
    if (kind < 3)
        return;
    if (kind < 8 && !Recent.empty()) {
        Out = Recent[R.below(uint32_t(Recent.size()))];
        return;
    }
    const uint32_t n = 8 + R.below(70);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t what = R.below(100);
        if (what < 45)
            putUtf8(Out, 0x3041 + R.below(83)); // hiragana
        else if (what < 60)
            putUtf8(Out, 0x30A1 + R.below(86)); // katakana
        else if (what < 92)
            putUtf8(Out, 0x4E00 + R.below(3000)); // kanji
        else if (what < 96)
            putUtf8(Out, R.below(2) ? 0x3001 : 0x3002); // 、 。
        else if (what < 98)
            Out += std::to_string(R.below(10000));
        else
            Out += kWords[R.below(sizeof kWords / sizeof kWords[0])];
    }
    if (Recent.size() < 4096)
        Recent.push_back(Out);
    else
        Recent[R.below(4096)] = Out;
}

using LineMaker = void (*)(Rng&, std::vector<std::string>&, uint64_t&, std::string&);

void generate(const char* Path, size_t Megabytes, LineMaker Make = makeLine) {
    std::ofstream out(Path, std::ios::binary);
    Rng r(0x9E3779B97F4A7C15ull);
    std::vector<std::string> recent;
    uint64_t clock = 0;
    std::string line, buffer;
    const size_t target = Megabytes * 1000000;
    size_t written = 0;
    while (written < target) {
        Make(r, recent, clock, line);
        buffer += line;
        buffer += '\n';
        if (buffer.size() >= (1u << 20)) {
            out.write(buffer.data(), std::streamsize(buffer.size()));
            written += buffer.size();
            buffer.clear();
        }
    }
    out.write(buffer.data(), std::streamsize(buffer.size()));
    if (!out)
        fail("cannot write the file");
}

// A progress for one piece of work, followed by another thread as the
// progress window follows it.
class Followed {
public:
    Followed()
        : m_follower([this] {
              std::unique_lock lock(m_mutex);
              while (!m_done) {
                  m_seen = m_progress.Fraction();
                  if (m_seen > 0 && m_firstMove < 0)
                      m_firstMove = since(m_start);
                  m_wake.wait_for(lock, std::chrono::milliseconds(100));
              }
          }) {}
    ~Followed() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_follower.join();
    }
    Progress* P() { return &m_progress; }
    // Seconds from the start to the first time the follower saw the work
    // move (to within its tenth of a second), or -1.
    double FirstMove() {
        std::lock_guard lock(m_mutex);
        return m_firstMove;
    }

private:
    const Clock::time_point m_start = Clock::now();
    double m_firstMove = -1;
    Progress m_progress;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    double m_seen = 0;
    std::thread m_follower;
};

clsStringArray openFile(const char* Path) {
    clsStringArray lines;
    Followed progress;
    if (const linefile::FileError e =
            linefile::ReadLineFile(Path, linefile::Codec(), lines, nullptr, progress.P())) {
        std::fprintf(
            stderr, "bigfile: error kind %d, errno %d, needed %llu, memory left %llu, disk left %llu\n",
            int(e.Kind), e.Errno, static_cast<unsigned long long>(e.Needed),
            static_cast<unsigned long long>(e.Available), static_cast<unsigned long long>(e.DiskAvailable));
        fail("cannot open the file");
    }
    return lines;
}

// Makes the next read come from the disk (see RS_BENCH_DROP_CACHES).
void dropCaches() {
    const char* drop = std::getenv("RS_BENCH_DROP_CACHES");
    if (!drop || std::strcmp(drop, "1") != 0)
        return;
    ::sync();
    std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
}

void sortLines(clsStringArray& Lines, clsStringArray::SortDirection Direction) {
    Followed progress;
    std::optional<clsStringArray::LineOrder> order = Lines.SortedOrder(0, Direction, progress.P());
    if (!order)
        fail("sort stopped");
    Lines.Reorder(std::move(*order));
}

linefile::FileError saveLines(const char* Path, const clsStringArray& Lines, double* FirstMove = nullptr) {
    Followed progress;
    const linefile::FileError e = linefile::WriteLineFile(Path, Lines, linefile::Codec(), progress.P());
    if (FirstMove)
        *FirstMove = progress.FirstMove();
    return e;
}

// Textbook Horspool over a line's units (one or two bytes each), its table
// indexed by the low byte.
template <class Unit> bool horspool(const Unit* H, size_t n, std::u16string_view N) {
    const size_t m = N.size();
    if (m > n)
        return false;
    size_t shift[256];
    for (size_t& s : shift)
        s = m;
    for (size_t i = 0; i + 1 < m; ++i)
        shift[N[i] & 0xFF] = m - 1 - i;
    for (size_t pos = 0; pos + m <= n; pos += shift[H[pos + m - 1] & 0xFF]) {
        size_t k = m;
        while (k > 0 && char16_t(H[pos + k - 1]) == N[k - 1])
            --k;
        if (k == 0)
            return true;
    }
    return false;
}

bool horspool(const LineView& H, std::u16string_view N) {
    return H.IsWide() ? horspool(H.Wide(), H.size(), N) : horspool(H.Narrow(), H.size(), N);
}

std::u16string widen(const char* Ascii) {
    std::u16string r;
    for (const char* p = Ascii; *p; ++p)
        r += char16_t(static_cast<unsigned char>(*p));
    return r;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        fail("usage: bigfile COMMAND FILE [ARG]");
    const std::string cmd = argv[1];
    const char* path = argv[2];
    const char* arg = argc > 3 ? argv[3] : nullptr;

    if (cmd == "gen") {
        generate(path, arg ? std::strtoul(arg, nullptr, 10) : 100);
    } else if (cmd == "genja") {
        generate(path, arg ? std::strtoul(arg, nullptr, 10) : 100, makeJapaneseLine);
    } else if (cmd == "equal") {
        std::ofstream out(path, std::ios::binary);
        const std::string line = "2024-05-17 12:00:00.000 [INFO] worker-1: the same line every time\n";
        for (unsigned long i = 0, n = arg ? std::strtoul(arg, nullptr, 10) : 1000000; i < n; ++i)
            out << line;
    } else if (cmd == "long") {
        std::ofstream out(path, std::ios::binary);
        Rng r(7);
        for (int i = 0; i < 10; ++i) {
            std::string line;
            while (line.size() < 10'000'000)
                words(r, line, 100), line += ' ';
            line.resize(10'000'000);
            out << line << '\n';
        }
    } else if (cmd == "memchr") {
        const int f = ::open(path, O_RDONLY);
        if (f < 0)
            fail("cannot open the file");
        struct stat st {};
        ::fstat(f, &st);
        char* buffer = static_cast<char*>(std::malloc(size_t(st.st_size) + 1));
        size_t have = 0;
        for (ssize_t n; (n = ::read(f, buffer + have, size_t(st.st_size) + 1 - have)) > 0;)
            have += size_t(n);
        ::close(f);
        size_t lfs = 0;
        for (const char* p = buffer;
             (p = static_cast<const char*>(std::memchr(p, '\n', size_t(buffer + have - p)))); ++p)
            ++lfs;
        std::printf("lfs %zu\n", lfs);
        std::free(buffer);
    } else if (cmd == "fresh") {
        const size_t bytes = pagememory::RoundUp(size_t(fileSize(path)));
        const auto t0 = Clock::now();
        auto* memory = static_cast<volatile char*>(pagememory::ReserveAligned(bytes));
        if (!memory)
            fail("no memory");
        pagememory::AdviseHugePages(const_cast<char*>(memory), bytes);
        for (size_t i = 0; i < bytes; i += 4096)
            memory[i] = 1;
        std::printf("fresh %.4f\n", since(t0));
        ::munmap(const_cast<char*>(memory), bytes);
    } else if (cmd == "open") {
        const size_t base = statusKb("VmRSS:");
        const auto t0 = Clock::now();
        clsStringArray lines = openFile(path);
        const double seconds = since(t0);
        const double bytes = double(fileSize(path));
        std::printf("open %.4f\nlines %d\npeak %.3f\nheld %.3f\nondisk %d\n", seconds, lines.GetSize(),
                    double(statusKb("VmHWM:") - base) * 1024 / bytes,
                    double(statusKb("VmRSS:") - base) * 1024 / bytes, lines.OnDisk() ? 1 : 0);
    } else if (cmd == "sort") {
        clsStringArray lines = openFile(path);
        const bool desc = arg && std::strcmp(arg, "desc") == 0;
        dropCaches();
        const auto t0 = Clock::now();
        sortLines(lines, desc ? clsStringArray::SortDirection::Descending
                              : clsStringArray::SortDirection::Ascending);
        std::printf("sort %.4f\n", since(t0));
    } else if (cmd == "shuffle") {
        clsStringArray lines = openFile(path);
        dropCaches();
        const auto t0 = Clock::now();
        lines.Shuffle();
        std::printf("shuffle %.4f\n", since(t0));
    } else if (cmd == "search" || cmd == "longsearch") {
        if (!arg)
            fail("no needle");
        const std::u16string needle = widen(arg);
        clsStringArray lines = openFile(path);
        dropCaches();
        auto t0 = Clock::now();
        const int32_t found = linesearch::FindDown(lines, -1, needle);
        std::printf("search %.4f\nfound %d\n", since(t0), found);
        if (cmd == "longsearch") {
            t0 = Clock::now();
            int32_t hit = -1;
            for (int32_t i = 0; i < lines.GetSize() && hit < 0; ++i)
                if (horspool(lines.View(i), needle))
                    hit = i;
            std::printf("horspool %.4f\nfound %d\n", since(t0), hit);
        }
    } else if (cmd == "save") {
        if (!arg)
            fail("no output file");
        clsStringArray lines = openFile(path);
        const std::string order = argc > 4 ? argv[4] : "";
        dropCaches();
        const auto r0 = Clock::now();
        if (order == "sorted")
            sortLines(lines, clsStringArray::SortDirection::Ascending);
        else if (order == "shuffled")
            lines.Shuffle();
        else if (!order.empty())
            fail("unknown order");
        std::printf("reorder %.4f\n", since(r0));
        if (!order.empty())
            dropCaches();
        const auto t0 = Clock::now();
        double firstMove = -1;
        if (saveLines(arg, lines, &firstMove))
            fail("cannot save");
        const double seconds = since(t0);
        // A save that ends before the progress is first looked at counts as moving at once.
        std::printf("save %.4f\nfirst_move %.4f\n", seconds, firstMove >= 0 ? firstMove : 0.0);
    } else if (cmd == "all") {
        if (!arg)
            fail("no output file");
        const auto t0 = Clock::now();
        clsStringArray lines = openFile(path);
        const double opened = since(t0);
        sortLines(lines, clsStringArray::SortDirection::Ascending);
        const double sorted = since(t0);
        if (saveLines(arg, lines))
            fail("cannot save");
        const double all = since(t0);
        std::printf("all %.4f\nall_open %.4f\nall_sort %.4f\nall_save %.4f\n", all, opened, sorted - opened,
                    all - sorted);
    } else if (cmd == "edit") {
        clsStringArray lines = openFile(path);
        dropCaches();
        const int32_t middle = lines.GetSize() / 2;
        double slowest = 0;
        const auto timed = [&](const char* Name, const auto& Edit) {
            const auto t0 = Clock::now();
            Edit();
            const double t = since(t0);
            slowest = std::max(slowest, t);
            std::printf("edit_%s %.4f\n", Name, t);
        };
        timed("insert", [&] { lines.Insert(middle, u"a new line in the middle"); });
        timed("set", [&] { lines.SetElement(middle + 1, u"an edited line"); });
        timed("delete", [&] { lines.Delete(middle); });
        timed("swap", [&] { lines.Swap(middle, middle + 1); });
        timed("push", [&] { lines.Push(u"the last line"); });
        timed("move_to_top", [&] {
            if (std::optional<clsStringArray::LineOrder> order = lines.MovedOrder(middle, 0))
                lines.Reorder(std::move(*order));
        });
        std::printf("edit %.4f\n", slowest);
    } else if (cmd == "close") {
        clsStringArray lines = openFile(path);
        const auto t0 = Clock::now();
        lines.InitSize(0);
        std::printf("close %.4f\n", since(t0));
    } else {
        fail("unknown command");
    }
    // The most memory resident at once, its pages on disk included (MB).
    if (cmd != "gen" && cmd != "genja" && cmd != "equal" && cmd != "long")
        std::printf("vmhwm %.1f\n", double(statusKb("VmHWM:")) / 1024);
    return 0;
}
