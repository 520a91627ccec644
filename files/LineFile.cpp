#include "files/LineFile.h"

#include "files/LineFileTesting.h"
#include "files/TextCodecs.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace linefile {

// ---------------------------------------------------------------------------
// Fault injection

namespace testing {
namespace {
// Read by the reading threads too.
std::array<std::atomic<int>, 8> armed{};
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
    for (std::atomic<int>& a : armed)
        a = 0;
    transferLimit = 0;
    lineLimit = 0;
}
} // namespace testing

namespace {

using testing::Step;

// True (with errno set) when a test armed a failure for S.
bool injected(Step S) {
    std::atomic<int>& armed = testing::armed[static_cast<size_t>(S)];
    if (armed.load(std::memory_order_relaxed) == 0)
        return false;
    const int e = armed.exchange(0);
    if (e == 0)
        return false;
    errno = e;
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

// The most lines a file may have: the list counts them in an int32_t and
// keeps one cell more.
size_t maxLines() {
    constexpr size_t RealMaxLines = size_t(std::numeric_limits<int32_t>::max()) - 1;
    return testing::lineLimit ? testing::lineLimit : RealMaxLines;
}

// Reads bytes From..To of the file (or to its end, whichever comes first)
// in pieces through one small buffer and decodes them straight into Lines,
// so the raw bytes of the file are never held beside its text. A piece ends
// before a sequence that the end of the buffer cuts off; those bytes start
// the next piece. CRs need no such care: every one of them goes.
FileError readUtf8Range(int F, off_t From, off_t To, LineBuilder& Lines) {
    constexpr size_t Piece = size_t(256) << 10;
    const std::unique_ptr<char[]> buffer(new char[Piece]);
    const size_t limit = maxLines();
    off_t at = From;
    size_t carry = 0;
    for (;;) {
        const size_t want = std::min(Piece - carry, size_t(std::max<off_t>(To - at, 0)));
        ssize_t n = 0;
        if (want != 0) {
            if (injected(Step::Read))
                n = -1;
            else
                n = ::pread(F, buffer.get() + carry, transferSize(want), at);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return lastError();
            }
        }
        at += n;
        const size_t have = carry + size_t(n);
        const size_t take = n == 0 ? have : detail::Utf8CompletePrefix(buffer.get(), have);
        detail::DecodeUtf8Lines(buffer.get(), take, Lines);
        if (Lines.Count() > limit)
            return {ErrorKind::TooManyLines, 0};
        if (n == 0)
            return {};
        carry = have - take;
        std::memmove(buffer.get(), buffer.get() + take, carry);
    }
}

constexpr off_t ToEnd = std::numeric_limits<off_t>::max();

// The whole file on this thread.
FileError readUtf8Whole(int F, size_t Expected, std::vector<BuiltLines>& Parts) {
    LineBuilder lines(Expected + 64);
    if (const FileError e = readUtf8Range(F, 0, ToEnd, lines))
        return e;
    // k line feeds give k + 1 lines; nothing at all gives none.
    if (lines.Count() != 0 || !lines.LineEmpty())
        lines.EndLastLine();
    Parts.push_back(lines.Take());
    return {};
}

// Reads the whole file into Parts. A large file is read as two halves, cut
// after a line feed near the middle, each on its own thread.
FileError readUtf8(int F, size_t Expected, std::vector<BuiltLines>& Parts) {
    constexpr size_t ThreadedBytes = size_t(16) << 20;
    if (Expected < ThreadedBytes || std::thread::hardware_concurrency() < 2)
        return readUtf8Whole(F, Expected, Parts);
    constexpr size_t Window = size_t(64) << 10;
    const std::unique_ptr<char[]> window(new char[Window]);
    const off_t middle = off_t(Expected / 2);
    ssize_t n;
    do
        n = injected(Step::Read) ? -1 : ::pread(F, window.get(), Window, middle);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return lastError();
    const void* lf = std::memchr(window.get(), '\n', size_t(n));
    if (!lf)
        return readUtf8Whole(F, Expected, Parts);
    // The second half starts after that line feed.
    const off_t cut = middle + (static_cast<const char*>(lf) - window.get()) + 1;

    LineBuilder first(size_t(cut) + 64);
    LineBuilder second(Expected - size_t(cut) + 64);
    FileError firstError, secondError;
    std::exception_ptr secondFailure;
    try {
        std::thread helper([&] {
            try {
                secondError = readUtf8Range(F, cut, ToEnd, second);
            } catch (...) {
                secondFailure = std::current_exception();
            }
        });
        try {
            firstError = readUtf8Range(F, 0, cut, first);
        } catch (...) {
            helper.join();
            throw;
        }
        helper.join();
    } catch (const std::system_error&) {
        return readUtf8Whole(F, Expected, Parts); // no second thread
    }
    if (secondFailure)
        std::rethrow_exception(secondFailure);
    if (firstError)
        return firstError;
    if (secondError)
        return secondError;
    // The first half ends with its line feed, unless the file changed
    // meanwhile: then what it holds of its last line is kept as a line.
    if (!first.LineEmpty())
        first.EndLastLine();
    second.EndLastLine();
    Parts.push_back(first.Take());
    Parts.push_back(second.Take());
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
    const size_t MaxLines = maxLines();
    if (Text.size() < MaxLines)
        return false;
    return size_t(std::count(Text.begin(), Text.end(), u'\n')) + 1 > MaxLines;
}
} // namespace

FileError ReadLineFile(const std::string& Path, const Codec& C, clsStringArray& Out) {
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
        if (C.IsUtf8()) {
            std::vector<BuiltLines> parts;
            if (const FileError e = readUtf8(f.get(), expected, parts))
                return e;
            ::close(f.release());
            size_t count = 0;
            for (const BuiltLines& part : parts)
                count += part.Count;
            if (count > maxLines())
                return {ErrorKind::TooManyLines, 0};
            lines.InitBuilt(std::move(parts));
        } else {
            std::u16string text;
            {
                ByteBuffer bytes;
                if (const FileError e = readAll(f.get(), expected, bytes))
                    return e;
                ::close(f.release());
                text = detail::DecodeIconv(bytes.view(), C.Charset());
            }
            if (tooManyLines(text))
                return {ErrorKind::TooManyLines, 0};
            lines.InitSplit(std::move(text), u'\n');
        }
        Out = std::move(lines);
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

std::string reason(const FileError& Error, bool Writing) {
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
        return "文字コード「" + printablePath(LocaleCodec().Charset()) + "」で表せない文字が含まれています。";
    case ErrorKind::Io:
        break;
    }
    std::string text = "入出力エラーが発生しました";
    if (Error.Errno != 0)
        text += "（エラー番号 " + std::to_string(Error.Errno) + "）";
    return text + "。";
}

} // namespace

std::string DescribeError(const FileError& Error, const std::string& Path, bool Writing) {
    return "ファイル「" + printablePath(Path) +
           (Writing ? "」を保存できませんでした。\n" : "」を開けませんでした。\n") + reason(Error, Writing);
}

} // namespace linefile
