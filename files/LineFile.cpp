// Reading a line file from disk and writing it back safely.
#include "files/LineFile.h"

#include "files/CharsetDetect.h"
#include "files/FaultInjection.h"
#include "files/FileIo.h"
#include "files/FillBuffer.h"
#include "files/IconvCodec.h"
#include "files/SafeSave.h"
#include "files/Utf8Codec.h"
#include "files/WideCodec.h"
#include "lines/Storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace rowsmith {

namespace linefile {

namespace {

// The shared helpers (files/FileIo.h) under the names the reading code uses.
using detail::Fd;
using testing::Step;
bool injected(Step S) {
    return detail::Injected(S);
}
size_t transferSize(size_t Left) {
    return detail::TransferSize(Left);
}
FileError lastError() {
    return detail::LastError();
}

// What reading a file of Size bytes takes at the most (the lines held
// compact, about a byte a file byte), and what it takes when its bytes are
// held and converted as a whole (a file in another character set).
uint64_t memoryToRead(uint64_t Size) {
    return Size + Size / 4;
}
uint64_t memoryToConvert(uint64_t Size) {
    return 3 * Size + Size / 4;
}

// OutOfMemory for reading a file that takes Needed bytes, with the memory left.
FileError noRoom(uint64_t Needed) {
    FileError e{ErrorKind::OutOfMemory, ENOMEM};
    e.Needed = Needed;
    e.Available = storage::MemoryLeft().value_or(0);
    return e;
}

// NoRoom: Needed bytes fit neither in the memory left nor on the disk of the spill folder.
FileError noRoomAnywhere(uint64_t Needed) {
    FileError e{ErrorKind::NoRoom, ENOSPC};
    e.Needed = Needed;
    e.Available = storage::MemoryLeft().value_or(0);
    e.DiskAvailable = storage::DiskLeft();
    e.Folder = storage::Folder().value_or(std::string());
    return e;
}

// OutOfMemory before the reading takes Needed bytes that are not left.
FileError checkRoom(uint64_t Needed) {
    const std::optional<uint64_t> left = storage::MemoryLeft();
    if (!left || *left >= Needed)
        return {};
    FileError e{ErrorKind::OutOfMemory, ENOMEM};
    e.Needed = Needed;
    e.Available = *left;
    return e;
}

// A malloc'd byte buffer that can grow in place (realloc moves big blocks by remapping).
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { std::free(m_data); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    bool reserve(size_t Capacity) {
        void* p = std::realloc(m_data, Capacity);
        if (!p)
            return false;
        m_data = static_cast<char*>(p);
        if (Capacity > m_capacity)
            detail::AdviseHugePages(m_data + m_size, Capacity - m_size);
        m_capacity = Capacity;
        return true;
    }
    char* data() { return m_data; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    void grow(size_t N) { m_size += N; }
    std::string_view view() const { return {m_data, m_size}; }

private:
    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Reads a piece at most this large at a time, counting the bytes on P.
constexpr size_t kReadPiece = size_t(16) << 20;

FileError readAll(int F, size_t Expected, ByteBuffer& Buf, Progress* P) {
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
            n = ::read(F, Buf.data() + Buf.size(),
                       transferSize(std::min(Buf.capacity() - Buf.size(), kReadPiece)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        if (n == 0)
            return {};
        Buf.grow(size_t(n));
        if (StepProgress(P, int64_t(Buf.size())))
            return {ErrorKind::Cancelled, 0};
    }
}

// Reads bytes From..To of the file (or to its end, whichever comes first)
// in pieces through one small buffer and decodes them straight into Lines,
// so the raw bytes of the file are never held beside its text. A piece ends
// before a sequence that the end of the buffer cuts off; those bytes start
// the next piece. CRs need no such care: every one of them goes. Stops
// early, with Undecodable set, at the first piece that holds a byte UTF-8
// does not decode, a NUL or an ESC, or a UTF-8 byte-order mark at the start
// of the file (or once the other half has set it): such a file is read
// again as bytes, so that its form can be found. After a UTF-8 mark
// (Marked) the form is known: every byte that does not decode is kept, and
// the read goes on. The bytes read are added to P's count a piece at a
// time; a cancel stops the read there.
FileError readUtf8Range(int F, off_t From, off_t To, LineBuilder& Lines, std::atomic<bool>& Undecodable,
                        bool Marked, Progress* P) {
    constexpr size_t kPiece = size_t(256) << 10;
    const std::unique_ptr<char[]> buffer(new char[kPiece]);
    const size_t limit = detail::MaxLines();
    off_t at = From;
    size_t carry = 0;
    for (;;) {
        const size_t want = std::min(kPiece - carry, size_t(std::max<off_t>(To - at, 0)));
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
        if (AdvanceProgress(P, n))
            return {ErrorKind::Cancelled, 0};
        const size_t have = carry + size_t(n);
        const size_t take = n == 0 ? have : detail::Utf8CompletePrefix(buffer.get(), have);
        bool undecodable = false;
        detail::DecodeUtf8Lines(buffer.get(), take, Lines, &undecodable);
        // A NUL or an ESC may say the file is UTF-16 or UTF-32, or in an
        // ISO-2022 set, and a mark at its start that it has one: such a
        // file is read as bytes too, for DecodeLines to tell.
        if (std::memchr(buffer.get(), 0, take) || std::memchr(buffer.get(), 0x1B, take) ||
            (at - n == 0 && carry == 0 &&
             std::string_view(buffer.get(), take).substr(0, 3) == "\xEF\xBB\xBF"))
            undecodable = true;
        if (undecodable && !Marked)
            Undecodable = true;
        if (Undecodable)
            return {};
        if (Lines.Count() > limit)
            return {ErrorKind::TooManyLines, 0};
        if (n == 0)
            return {};
        carry = have - take;
        std::memmove(buffer.get(), buffer.get() + take, carry);
    }
}

constexpr off_t kToEnd = std::numeric_limits<off_t>::max();

// The whole file on this thread, from Start on (past a mark).
FileError readUtf8Whole(int F, off_t Start, size_t Expected, std::vector<BuiltLines>& Parts,
                        std::atomic<bool>& Undecodable, Progress* P) {
    LineBuilder lines(Expected + 64);
    if (const FileError e = readUtf8Range(F, Start, kToEnd, lines, Undecodable, Start != 0, P))
        return e;
    if (Undecodable)
        return {};
    // k line feeds give k + 1 lines; nothing at all gives none.
    if (lines.Count() != 0 || !lines.LineEmpty())
        lines.EndLastLine();
    Parts.push_back(lines.Take());
    return {};
}

// Reads the whole file from Start on (0, or past a UTF-8 mark) into Parts,
// or sets Undecodable (see readUtf8Range). A large file is read as two
// halves, cut after a line feed near the middle, each on its own thread.
FileError readUtf8(int F, off_t Start, size_t Expected, std::vector<BuiltLines>& Parts,
                   std::atomic<bool>& Undecodable, Progress* P) {
    constexpr size_t kThreadedBytes = size_t(16) << 20;
    const bool marked = Start != 0;
    if (Expected < kThreadedBytes || std::thread::hardware_concurrency() < 2)
        return readUtf8Whole(F, Start, Expected, Parts, Undecodable, P);
    constexpr size_t kWindow = size_t(64) << 10;
    const std::unique_ptr<char[]> window(new char[kWindow]);
    const off_t middle = off_t(Expected / 2);
    ssize_t n;
    do
        n = injected(Step::Read) ? -1 : ::pread(F, window.get(), kWindow, middle);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return lastError();
    const void* lf = std::memchr(window.get(), '\n', size_t(n));
    if (!lf)
        return readUtf8Whole(F, Start, Expected, Parts, Undecodable, P);
    // The second half starts after that line feed.
    const off_t cut = middle + (static_cast<const char*>(lf) - window.get()) + 1;

    LineBuilder first(size_t(cut) + 64);
    LineBuilder second(Expected - size_t(cut) + 64);
    FileError firstError, secondError;
    std::exception_ptr secondFailure;
    try {
        std::thread helper([&] {
            try {
                secondError = readUtf8Range(F, cut, kToEnd, second, Undecodable, marked, P);
            } catch (...) {
                secondFailure = std::current_exception();
            }
        });
        try {
            firstError = readUtf8Range(F, Start, cut, first, Undecodable, marked, P);
        } catch (...) {
            helper.join();
            throw;
        }
        helper.join();
    } catch (const std::system_error&) {
        return readUtf8Whole(F, Start, Expected, Parts, Undecodable, P); // no second thread
    }
    if (secondFailure)
        std::rethrow_exception(secondFailure);
    if (firstError)
        return firstError;
    if (secondError)
        return secondError;
    if (Undecodable)
        return {};
    // The first half ends with its line feed, unless the file changed
    // meanwhile: then what it holds of its last line is kept as a line.
    if (!first.LineEmpty())
        first.EndLastLine();
    second.EndLastLine();
    Parts.push_back(first.Take());
    Parts.push_back(second.Take());
    return {};
}

constexpr off_t kUtf8MarkLength = 3;

// The form of a file that starts with a UTF-8 mark (with the mark), or none.
std::optional<Codec> markedUtf8(int F) {
    // Not a step of the tests' fault injection: a read that fails here fails
    // again, and says why, when the file is read.
    char head[4];
    ssize_t n;
    do
        n = ::pread(F, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    if (n < kUtf8MarkLength)
        return std::nullopt;
    const MarkedForm marked = FormByMark(std::string_view(head, size_t(n)));
    if (marked.Charset.empty() || marked.MarkLength != size_t(kUtf8MarkLength))
        return std::nullopt;
    Codec form(marked.Charset, ByteOrderMark::Present);
    if (!form.IsUtf8())
        return std::nullopt;
    return form;
}

} // namespace

// ---------------------------------------------------------------------------
// Reading

FileError ReadLineFile(const std::string& Path, const Codec& C, clsStringArray& Out, Codec* ReadIn,
                       Progress* P, FileStamp* Stamp) {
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

    const size_t expected = size_t(std::max<off_t>(st.st_size, 0));
    // A file that does not fit in the memory left is held on disk, in files
    // of the editor's own that the kernel pages in and out (lines/Storage.h).
    std::optional<storage::OnDiskScope> onDisk;
    if (!storage::FitsInMemory(memoryToRead(expected))) {
        if (storage::DiskLeft() < memoryToRead(expected))
            return noRoomAnywhere(memoryToRead(expected));
        onDisk.emplace();
    }
    try {
        if (P)
            P->SetTotal(int64_t(expected));
        clsStringArray lines;
        Codec readIn = C;
        bool undecodable = true;
        // A UTF-8 mark names the form whatever the locale, and whatever follows it reads.
        const std::optional<Codec> utf8Mark = markedUtf8(f.get());
        if (utf8Mark)
            readIn = *utf8Mark;
        if (readIn.IsUtf8()) {
            // The usual case, valid UTF-8 or UTF-8 after its mark, never holds the file's bytes.
            std::vector<BuiltLines> parts;
            std::atomic<bool> stopped{false};
            const off_t start = utf8Mark ? kUtf8MarkLength : 0;
            if (const FileError e = readUtf8(f.get(), start, expected, parts, stopped, P))
                return e;
            undecodable = stopped;
            if (!undecodable) {
                ::close(f.release());
                size_t count = 0;
                for (const BuiltLines& part : parts)
                    count += part.Count;
                if (count > detail::MaxLines())
                    return {ErrorKind::TooManyLines, 0};
                lines.InitBuilt(std::move(parts));
            }
        }
        if (undecodable) {
            // Read as bytes, then converted: two stages of the work, in memory.
            if (const FileError e = checkRoom(memoryToConvert(expected)))
                return e;
            if (P)
                P->SetStage(0, 2);
            ByteBuffer bytes;
            if (const FileError e = readAll(f.get(), expected, bytes, P))
                return e;
            ::close(f.release());
            if (P)
                P->SetStage(1, 2);
            if (const FileError e = DecodeLines(bytes.view(), C, lines, readIn, P))
                return e;
        }
        if (IsCancelled(P))
            return {ErrorKind::Cancelled, 0};
        Out = std::move(lines);
        if (ReadIn)
            *ReadIn = readIn;
        if (Stamp)
            *Stamp = detail::StampOf(st);
    } catch (const storage::NoRoom&) {
        return noRoomAnywhere(memoryToRead(expected));
    } catch (const std::bad_alloc&) {
        return noRoom(memoryToRead(expected));
    }
    return {};
}

// ---------------------------------------------------------------------------
// Writing

namespace {
// Bytes already encoded, handed on a piece at a time and counted on P.
FileError sendPieces(std::string_view Bytes, const ContentSink& Sink, Progress* P) {
    constexpr size_t kPiece = size_t(8) << 20;
    if (P)
        P->SetTotal(int64_t(Bytes.size()));
    for (size_t at = 0; at < Bytes.size(); at += kPiece) {
        if (StepProgress(P, int64_t(at)))
            return {ErrorKind::Cancelled, 0};
        if (const FileError e = Sink(Bytes.substr(at, kPiece)))
            return e;
    }
    return StepProgress(P, int64_t(Bytes.size())) ? FileError{ErrorKind::Cancelled, 0} : FileError{};
}
} // namespace

FileError WriteLineFile(const std::string& Path, const clsStringArray& Lines, const Codec& C, Progress* P,
                        FileStamp* Saved) {
    if (Path.empty())
        return detail::FromErrno(ENOENT);
    const SaveUnderWayMark underWay;
    // Other sets are encoded first: a character the set cannot hold must
    // leave the disk untouched. UTF-8 is encoded a piece at a time while it
    // is written, so no copy of the whole file is made in memory, and a unit
    // it cannot hold is found on the way: the save leaves the disk as it was
    // then (an overwrite measures the whole content before it begins, a new
    // file is written beside the old one and removed on a failure).
    std::string bytes;
    const bool utf8 = C.IsUtf8();
    try {
        const detail::UnitForm units = detail::UnitFormOf(C.Charset());
        if (!utf8)
            if (const FileError e = units ? detail::EncodeWide(Lines, units, C.Tail(), bytes, P)
                                          : detail::EncodeIconv(Lines, C.Charset(), bytes, P))
                return e;
    } catch (const std::bad_alloc&) {
        return {ErrorKind::OutOfMemory, ENOMEM};
    }
    if (IsCancelled(P))
        return {ErrorKind::Cancelled, 0};
    const FileError e = SaveSafely(
        Path,
        [&](const ContentSink& Sink) {
            if (!C.MarkBytes().empty())
                if (const FileError e = Sink(C.MarkBytes()))
                    return e;
            return utf8 ? detail::EncodeUtf8Pieces(Lines, Sink, P) : sendPieces(bytes, Sink, P);
        },
        P, Saved);
    // A line UTF-8 cannot hold is what the user hears of, whatever else
    // stopped the save before the encoding came to it, as in the other sets.
    if (utf8 && e && e.Kind != ErrorKind::Unencodable && e.Kind != ErrorKind::Cancelled)
        if (FileError unencodable = detail::CheckUtf8(Lines)) {
            unencodable.KeptCopy = e.KeptCopy;
            unencodable.Foreign = e.Foreign;
            return unencodable;
        }
    return e;
}

FileError CheckExistingFile(const std::string& Path) {
    struct stat st {};
    if (Path.empty() || ::stat(Path.c_str(), &st) != 0)
        return {ErrorKind::NotFound, ENOENT};
    if (S_ISDIR(st.st_mode))
        return {ErrorKind::IsDirectory, EISDIR};
    if (!S_ISREG(st.st_mode))
        return {ErrorKind::NotRegularFile, 0};
    return {};
}

} // namespace linefile

} // namespace rowsmith
