#include "files/LineFile.h"

#include "files/CharsetDetect.h"
#include "files/LineFileTesting.h"
#include "files/TextCodecs.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace linefile {

// ---------------------------------------------------------------------------
// Fault injection

namespace testing {
namespace {
std::array<int, 8> armed{};
size_t transferLimit = 0;
size_t lineLimit = 0;
} // namespace

void FailAt(Step S, int Errno) {
    armed[static_cast<size_t>(S)] = Errno;
}
void LimitTransfers(size_t MaxBytes) {
    transferLimit = MaxBytes;
}
void LimitLines(size_t MaxLines) {
    lineLimit = MaxLines;
}
void Reset() {
    armed.fill(0);
    transferLimit = 0;
    lineLimit = 0;
}
} // namespace testing

namespace {

using testing::Step;

// True (with errno set) when a test armed a failure for S.
bool injected(Step S) {
    int& e = testing::armed[static_cast<size_t>(S)];
    if (e == 0)
        return false;
    errno = e;
    e = 0;
    return true;
}

size_t transferSize(size_t Left) {
    constexpr size_t MaxChunk = size_t(1) << 30;
    size_t n = std::min(Left, MaxChunk);
    if (testing::transferLimit)
        n = std::min(n, testing::transferLimit);
    return n;
}

FileError fromErrno(int E) {
    switch (E) {
    case ENOENT:
    case ENOTDIR:
        return {ErrorKind::NotFound, E};
    case EISDIR:
        return {ErrorKind::IsDirectory, E};
    case ENXIO: // opening a socket, or a device file with no device behind it
        return {ErrorKind::NotRegularFile, E};
    case EACCES:
    case EPERM:
        return {ErrorKind::PermissionDenied, E};
    case EROFS:
        return {ErrorKind::ReadOnlyFileSystem, E};
    case ENOSPC:
    case EDQUOT:
        return {ErrorKind::NoSpace, E};
    case ENOMEM:
        return {ErrorKind::OutOfMemory, E};
    default:
        return {ErrorKind::Io, E};
    }
}

FileError lastError() {
    return fromErrno(errno);
}

class Fd {
public:
    explicit Fd(int F = -1) : fd_(F) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int F) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = F;
    }

private:
    int fd_;
};

// A malloc'd byte buffer that can grow in place (realloc moves big blocks by remapping).
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { std::free(data_); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    bool reserve(size_t Capacity) {
        void* p = std::realloc(data_, Capacity);
        if (!p)
            return false;
        data_ = static_cast<char*>(p);
        if (Capacity > capacity_)
            detail::AdviseHugePages(data_ + size_, Capacity - size_);
        capacity_ = Capacity;
        return true;
    }
    char* data() { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    void grow(size_t N) { size_ += N; }
    std::string_view view() const { return {data_, size_}; }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

FileError readAll(int F, size_t Expected, ByteBuffer& Buf) {
    // One byte more than the size fstat gave, so that the read that meets the
    // end of the file needs no new memory; a file that grows meanwhile grows the buffer.
    if (!Buf.reserve(std::max<size_t>(Expected + 1, 64 * 1024)))
        return {ErrorKind::OutOfMemory, ENOMEM};
    for (;;) {
        if (Buf.size() == Buf.capacity() && !Buf.reserve(Buf.capacity() * 2))
            return {ErrorKind::OutOfMemory, ENOMEM};
        ssize_t n;
        if (injected(Step::Read))
            n = -1;
        else
            n = ::read(F, Buf.data() + Buf.size(), transferSize(Buf.capacity() - Buf.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        if (n == 0)
            return {};
        Buf.grow(size_t(n));
    }
}

// Reads and decodes UTF-8 in pieces through one small buffer, so the raw
// bytes of the whole file are never held beside its text. A piece ends before
// a sequence that the end of the buffer cuts off; those bytes start the next
// piece. CRs need no such care: every one of them goes. Stops early, with
// Undecodable set, at the first piece that holds a byte UTF-8 does not
// decode: such a file is read again as bytes, so its character set can be
// found.
FileError readUtf8(int F, size_t Expected, std::u16string& Text, bool& Undecodable) {
    constexpr size_t Piece = size_t(256) << 10;
    const std::unique_ptr<char[]> buffer(new char[Piece]);
    // Every byte gives at most one unit; one unit more for the read that meets
    // the end. The string grows within its capacity a piece at a time, while
    // another thread faults in the pages ahead.
    // No huge pages here: on this kind of virtual machine a fresh huge page
    // can cost far more to first touch than the small pages the system has
    // just had back from other programs (a 1 GB file opened in 7.6 s instead
    // of 2.1 s).
    Undecodable = false;
    Text.clear();
    Text.reserve(Expected + 1);
    detail::Prefault prefault(Text.data(), Text.capacity() * sizeof(char16_t));
    size_t units = 0;
    size_t carry = 0;
    for (;;) {
        ssize_t n;
        if (injected(Step::Read))
            n = -1;
        else
            n = ::read(F, buffer.get() + carry, transferSize(Piece - carry));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        const size_t have = carry + size_t(n);
        const size_t take = n == 0 ? have : detail::Utf8CompletePrefix(buffer.get(), have);
        if (Text.size() < units + take) {
            if (Text.capacity() < units + take) {
                // The file grew since it was measured.
                prefault.Stop();
                Text.reserve(std::max(units + take, Text.capacity() * 2));
            }
            Text.resize(units + take);
        }
        units += detail::DecodeUtf8Into(buffer.get(), take, Text.data() + units, &Undecodable);
        if (Undecodable) {
            prefault.Stop();
            Text.clear();
            Text.shrink_to_fit();
            return {};
        }
        if (n == 0)
            break;
        carry = have - take;
        std::memmove(buffer.get(), buffer.get() + take, carry);
    }
    prefault.Stop();
    Text.resize(units);
    // Mostly non-ASCII text leaves much of the buffer unused; give it back:
    // by a smaller copy when that is much smaller, else page by page.
    const size_t spare = Text.capacity() - units;
    if (spare > (size_t(1) << 20) && units < Text.capacity() / 4 * 3)
        Text.shrink_to_fit();
    else if (spare > (size_t(1) << 20))
        detail::ReleaseUnused(Text.data() + units + 1, spare * sizeof(char16_t));
    return {};
}

} // namespace

// ---------------------------------------------------------------------------
// Codec

namespace {
bool namesUtf8(const std::string& Charset) {
    std::string folded;
    for (const char c : Charset) {
        if (c == '-' || c == '_')
            continue;
        folded += char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return folded == "UTF8";
}

Codec& localeCodec() {
    static Codec codec;
    return codec;
}
} // namespace

Codec::Codec(std::string Charset) : charset_(std::move(Charset)), utf8_(namesUtf8(charset_)) {}

const Codec& LocaleCodec() {
    return localeCodec();
}
void SetLocaleCodec(const Codec& C) {
    localeCodec() = C;
}

std::u16string DecodeText(std::string_view Bytes, const Codec& C) {
    return C.IsUtf8() ? detail::DecodeUtf8(Bytes) : detail::DecodeIconv(Bytes, C.Charset());
}

FileError EncodeLines(const clsStringArray& Lines, const Codec& C, std::string& Out) {
    std::string bytes;
    const FileError e =
        C.IsUtf8() ? detail::EncodeUtf8(Lines, bytes) : detail::EncodeIconv(Lines, C.Charset(), bytes);
    if (!e)
        Out = std::move(bytes);
    return e;
}

// ---------------------------------------------------------------------------
// Reading

namespace {
// k LFs cut a non-empty text into k + 1 lines; the list counts them in an
// int32_t and keeps one cell more. Only a text that long can hold that many.
bool tooManyLines(const std::u16string& Text) {
    constexpr size_t RealMaxLines = size_t(std::numeric_limits<int32_t>::max()) - 1;
    const size_t MaxLines = testing::lineLimit ? testing::lineLimit : RealMaxLines;
    if (Text.size() < MaxLines)
        return false;
    return size_t(std::count(Text.begin(), Text.end(), u'\n')) + 1 > MaxLines;
}
} // namespace

namespace {

// True when Written is Original as the line file format writes it back:
// every CR gone and every LF become CR LF.
bool sameUpToLineEnds(std::string_view Original, std::string_view Written) {
    size_t w = 0;
    for (const char c : Original) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            if (Written.size() - w < 2 || Written[w] != '\r' || Written[w + 1] != '\n')
                return false;
            w += 2;
            continue;
        }
        if (w == Written.size() || Written[w] != c)
            return false;
        ++w;
    }
    return w == Written.size();
}

// The text of Part in Candidate, when every byte decodes in it and the text
// written back in it (as lines cut at every LF) is the very same bytes.
bool decodesExactly(std::string_view Part, const Codec& Candidate, std::u16string& Text) {
    bool undecodable = false;
    Text = Candidate.IsUtf8() ? detail::DecodeUtf8(Part, &undecodable)
                              : detail::DecodeIconv(Part, Candidate.Charset(), &undecodable);
    if (undecodable)
        return false;
    // Strict UTF-8 has one byte form for every character.
    if (Candidate.IsUtf8())
        return true;
    std::string written;
    return !detail::EncodeIconvText(Text, Candidate.Charset(), written) && sameUpToLineEnds(Part, written);
}

// Sets with shift states: a line of them may depend on the lines before.
bool hasShiftStates(const std::string& Charset) {
    return Charset.rfind("ISO-2022", 0) == 0 || Charset.rfind("HZ", 0) == 0 || Charset.rfind("UTF-", 0) == 0;
}

// The lines of Bytes in Candidate, when decodesExactly holds for them. Big
// files in a set without shift states are checked in two halves cut at a
// line end, one on each core.
bool readsExactly(std::string_view Bytes, const Codec& Candidate, clsStringArray& Lines) {
    constexpr size_t ThreadedBytes = size_t(1) << 20;
    std::u16string text;
    const size_t middle = Bytes.size() >= ThreadedBytes && !Candidate.IsUtf8() &&
                                  !hasShiftStates(Candidate.Charset()) &&
                                  std::thread::hardware_concurrency() > 1
                              ? Bytes.find('\n', Bytes.size() / 2)
                              : std::string_view::npos;
    if (middle == std::string_view::npos) {
        if (!decodesExactly(Bytes, Candidate, text))
            return false;
    } else {
        std::u16string second;
        bool secondOk = false;
        try {
            std::thread helper([&] {
                try {
                    secondOk = decodesExactly(Bytes.substr(middle + 1), Candidate, second);
                } catch (const std::bad_alloc&) {
                    secondOk = false;
                }
            });
            const bool firstOk = decodesExactly(Bytes.substr(0, middle + 1), Candidate, text);
            helper.join();
            if (!firstOk || !secondOk)
                return false;
        } catch (const std::system_error&) {
            // No second thread: the whole file here.
            if (!decodesExactly(Bytes, Candidate, text))
                return false;
            second.clear();
        }
        text += second;
    }
    if (tooManyLines(text))
        return false;
    Lines.InitSplit(std::move(text), u'\n');
    return true;
}

} // namespace

FileError DecodeLines(std::string_view Bytes, const Codec& C, clsStringArray& Out, Codec& ReadIn) {
    // The locale's character set first, as long as it decodes every byte.
    bool undecodable = false;
    std::u16string text = C.IsUtf8() ? detail::DecodeUtf8(Bytes, &undecodable)
                                     : detail::DecodeIconv(Bytes, C.Charset(), &undecodable);
    Codec chosen = C;
    if (undecodable) {
        text.clear();
        text.shrink_to_fit();
        for (const std::string& name : CharsetCandidates(Bytes)) {
            const Codec candidate(name);
            if (candidate.Charset() == C.Charset())
                continue; // it has just failed
            clsStringArray lines;
            if (readsExactly(Bytes, candidate, lines)) {
                Out = std::move(lines);
                ReadIn = candidate;
                return {};
            }
        }
        // None reads the file as it is: the locale's set, undecodable bytes kept.
        text = DecodeText(Bytes, C);
    }
    if (tooManyLines(text))
        return {ErrorKind::TooManyLines, 0};
    clsStringArray lines;
    lines.InitSplit(std::move(text), u'\n');
    Out = std::move(lines);
    ReadIn = chosen;
    return {};
}

FileError ReadLineFile(const std::string& Path, const Codec& C, clsStringArray& Out, Codec* ReadIn) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    if (injected(Step::Open))
        return lastError();
    Fd f(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (f.get() < 0)
        return lastError();
    struct stat st {};
    if (::fstat(f.get(), &st) != 0)
        return lastError();
    if (S_ISDIR(st.st_mode))
        return {ErrorKind::IsDirectory, EISDIR};
    if (!S_ISREG(st.st_mode))
        return {ErrorKind::NotRegularFile, 0};
    const int flags = ::fcntl(f.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(f.get(), F_SETFL, flags & ~O_NONBLOCK);

    try {
        const size_t expected = size_t(std::max<off_t>(st.st_size, 0));
        clsStringArray lines;
        Codec readIn = C;
        bool undecodable = true;
        if (C.IsUtf8()) {
            // The usual case, valid UTF-8, never holds the file's bytes.
            std::u16string text;
            if (const FileError e = readUtf8(f.get(), expected, text, undecodable))
                return e;
            if (!undecodable) {
                ::close(f.release());
                if (tooManyLines(text))
                    return {ErrorKind::TooManyLines, 0};
                lines.InitSplit(std::move(text), u'\n');
            } else if (::lseek(f.get(), 0, SEEK_SET) != 0) {
                return lastError();
            }
        }
        if (undecodable) {
            ByteBuffer bytes;
            if (const FileError e = readAll(f.get(), expected, bytes))
                return e;
            ::close(f.release());
            if (const FileError e = DecodeLines(bytes.view(), C, lines, readIn))
                return e;
        }
        Out = std::move(lines);
        if (ReadIn)
            *ReadIn = readIn;
    } catch (const std::bad_alloc&) {
        return {ErrorKind::OutOfMemory, ENOMEM};
    }
    return {};
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// The folder part of Path with its trailing slash ("" for a bare name).
std::string folderOf(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

// Follows symbolic links to the file they finally name (which need not exist yet).
FileError resolveTarget(const std::string& Path, std::string& Target) {
    std::string p = Path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                Target = p;
                return {};
            }
            return lastError();
        }
        if (!S_ISLNK(st.st_mode)) {
            Target = p;
            return {};
        }
        std::string link(size_t(std::max<off_t>(st.st_size, 0)) + 256, '\0');
        const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
        if (n < 0)
            return lastError();
        link.resize(size_t(n));
        p = !link.empty() && link[0] == '/' ? link : folderOf(p) + link;
    }
    return fromErrno(ELOOP);
}

std::string randomSuffix() {
    static constexpr char Digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 8> raw{};
    if (::getrandom(raw.data(), raw.size(), GRND_NONBLOCK) != ssize_t(raw.size())) {
        static unsigned counter = 0;
        const auto seed = uint64_t(::getpid()) * 1000003u + ++counter + uint64_t(time(nullptr));
        std::memcpy(raw.data(), &seed, raw.size());
    }
    std::string s;
    for (const unsigned char c : raw)
        s += Digits[c % (sizeof(Digits) - 1)];
    return s;
}

// Creates a new file beside Target; its name starts with a dot and ends in a random part.
FileError createTemp(const std::string& Target, mode_t Mode, std::string& TempPath, Fd& Out) {
    const std::string folder = folderOf(Target);
    std::string base = Target.substr(folder.size());
    if (base.size() > 200)
        base.resize(200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        TempPath = folder + "." + base + "." + randomSuffix() + ".tmp";
        if (injected(Step::CreateTemp))
            return lastError();
        const int f = ::open(TempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, Mode);
        if (f >= 0) {
            Out.reset(f);
            return {};
        }
        if (errno != EEXIST)
            return lastError();
    }
    return fromErrno(EEXIST);
}

FileError writeAll(int F, std::string_view Bytes) {
    const char* p = Bytes.data();
    size_t left = Bytes.size();
    while (left > 0) {
        ssize_t n;
        if (injected(Step::Write))
            n = -1;
        else
            n = ::write(F, p, transferSize(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        if (n == 0)
            return fromErrno(ENOSPC);
        p += n;
        left -= size_t(n);
    }
    return {};
}

// Makes the rename itself durable. A folder that cannot be synced (some file
// systems refuse) does not undo a save whose data is already on disk.
void syncFolder(const std::string& Target) {
    const std::string folder = folderOf(Target);
    const int f = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (f >= 0) {
        ::fsync(f);
        ::close(f);
    }
}

// Fills (the encoded Bytes, or Lines encoded as UTF-8 on the way), flushes
// and closes the temporary file; the caller renames it.
FileError fillTemp(Fd& F, bool Utf8, const clsStringArray& Lines, std::string_view Bytes,
                   const struct stat* Old) {
    // The disk starts on what is written while the rest is still being
    // encoded, so the flush at the end has less left to wait for.
    constexpr off_t Stretch = off_t(8) << 20;
    off_t written = 0, started = 0;
    const auto sink = [&](std::string_view Piece) {
        const FileError e = writeAll(F.get(), Piece);
        written += off_t(Piece.size());
        if (!e && written - started >= Stretch) {
            (void)::sync_file_range(F.get(), started, written - started, SYNC_FILE_RANGE_WRITE);
            started = written;
        }
        return e;
    };
    const FileError e = Utf8 ? detail::EncodeUtf8Pieces(Lines, sink) : sink(Bytes);
    if (e)
        return e;
    if (Old) {
        // The owner may be beyond our reach (only root gives files away); the mode is not.
        if (Old->st_uid != ::geteuid() || Old->st_gid != ::getegid())
            (void)::fchown(F.get(), Old->st_uid, Old->st_gid);
        if (injected(Step::Chmod) || ::fchmod(F.get(), Old->st_mode & 07777) != 0)
            return lastError();
    }
    if (injected(Step::Fsync) || ::fsync(F.get()) != 0)
        return lastError();
    const int f = F.release();
    if (injected(Step::Close)) {
        const int e = errno;
        ::close(f);
        errno = e;
        return lastError();
    }
    if (::close(f) != 0 && errno != EINTR)
        return lastError();
    return {};
}

} // namespace

FileError WriteLineFile(const std::string& Path, const clsStringArray& Lines, const Codec& C) {
    if (Path.empty())
        return fromErrno(ENOENT);
    // Encode (or, for UTF-8, check) first: a character the set cannot hold
    // must leave the disk untouched. UTF-8 is then encoded a piece at a time
    // while it is written, so no copy of the whole file is made in memory.
    std::string bytes;
    try {
        if (const FileError e = C.IsUtf8() ? detail::CheckUtf8(Lines) : EncodeLines(Lines, C, bytes))
            return e;
    } catch (const std::bad_alloc&) {
        return {ErrorKind::OutOfMemory, ENOMEM};
    }

    std::string target;
    if (const FileError e = resolveTarget(Path, target))
        return e;
    struct stat old {};
    bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return lastError();
    if (exists) {
        if (S_ISDIR(old.st_mode))
            return {ErrorKind::IsDirectory, EISDIR};
        if (!S_ISREG(old.st_mode))
            return {ErrorKind::NotRegularFile, 0};
        // A file its owner made read-only stays so, although the folder would let us replace it.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return lastError();
    }

    // A new file gets 0666 less the umask from the kernel, as any created file does.
    Fd f;
    std::string temp;
    if (const FileError e = createTemp(target, exists ? 0600 : 0666, temp, f))
        return e;
    FileError e;
    try {
        e = fillTemp(f, C.IsUtf8(), Lines, bytes, exists ? &old : nullptr);
    } catch (const std::bad_alloc&) {
        e = {ErrorKind::OutOfMemory, ENOMEM};
    }
    if (!e && (injected(Step::Rename) || ::rename(temp.c_str(), target.c_str()) != 0))
        e = lastError();
    if (e) {
        ::unlink(temp.c_str());
        return e;
    }
    syncFolder(target);
    return {};
}

bool IsExistingFile(const std::string& Path) {
    struct stat st {};
    return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---------------------------------------------------------------------------
// Messages

namespace {

// The path as valid UTF-8: bytes that do not decode show as U+FFFD.
std::string printablePath(const std::string& Path) {
    std::u16string text = detail::DecodeUtf8(Path);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size())
            ++i; // a pair: one character
        else if (text[i] >= 0xDC00 && text[i] <= 0xDFFF)
            text[i] = 0xFFFD; // an undecoded byte
    }
    std::string out(text.size() * 3, '\0');
    out.resize(size_t(detail::PutUtf8(text, out.data()) - out.data()));
    return out;
}

std::string reason(const FileError& Error, bool Writing, const Codec& C) {
    switch (Error.Kind) {
    case ErrorKind::None:
        return "原因はわかりません。";
    case ErrorKind::NotFound:
        return Writing ? "保存先のフォルダーが見つかりません。" : "ファイルが見つかりません。";
    case ErrorKind::IsDirectory:
        return "この名前はフォルダーです。";
    case ErrorKind::NotRegularFile:
        return "通常のファイルではありません（デバイス、FIFO、ソケットなど）。";
    case ErrorKind::PermissionDenied:
        return "アクセスが拒否されました。";
    case ErrorKind::ReadOnlyFileSystem:
        return "読み取り専用のファイルシステムです。";
    case ErrorKind::NoSpace:
        return "ディスクの空き容量が足りません。";
    case ErrorKind::OutOfMemory:
        return "メモリが足りません。";
    case ErrorKind::TooManyLines:
        return "行が多すぎます（2147483646 行まで）。";
    case ErrorKind::Unencodable:
        return "文字コード「" + printablePath(C.Charset()) + "」で表せない文字が含まれています。";
    case ErrorKind::Io:
        break;
    }
    std::string text = "入出力エラーが発生しました";
    if (Error.Errno != 0)
        text += "（エラー番号 " + std::to_string(Error.Errno) + "）";
    return text + "。";
}

} // namespace

std::string DescribeError(const FileError& Error, const std::string& Path, bool Writing, const Codec& C) {
    return "ファイル「" + printablePath(Path) +
           (Writing ? "」を保存できませんでした。\n" : "」を開けませんでした。\n") +
           reason(Error, Writing, C);
}

} // namespace linefile
