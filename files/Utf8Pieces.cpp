// A whole line list as UTF-8: the check that every line can be written, and
// the encoding a piece at a time as the save writes it, on two threads
// beside the writing one for a long list. The records are fetched ahead of
// their use, since after a sort or a shuffle they lie anywhere in memory.
#include "files/Utf8Codec.h"

#include "lines/Simd.h"
#include "lines/Utf16.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace rowsmith {

namespace linefile::detail {

namespace {

// True when Text holds a surrogate that is neither half of a pair nor an
// escaped byte: a unit that UTF-8 cannot hold.
bool hasUnpairedSurrogate(std::u16string_view Text) {
    const size_t n = Text.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t u = Text[i];
        if (utf16::IsHighSurrogate(u) && i + 1 < n && utf16::IsLowSurrogate(Text[i + 1]))
            ++i;
        else if ((utf16::IsHighSurrogate(u) || utf16::IsLowSurrogate(u)) && !utf16::IsEscapedHighByte(u))
            return true;
    }
    return false;
}

// True when a line holds no surrogate at all: eight units at a time.
bool noSurrogates(std::u16string_view Text) {
    const char16_t* p = Text.data();
    const size_t n = Text.size();
    size_t i = 0;
#if ROWSMITH_SSE2
    const __m128i m800 = _mm_set1_epi16(short(0xF800));
    const __m128i surr = _mm_set1_epi16(short(0xD800));
    __m128i any = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        any = _mm_or_si128(any, _mm_cmpeq_epi16(_mm_and_si128(v, m800), surr));
    }
    if (_mm_movemask_epi8(any) != 0)
        return false;
#endif
    for (; i < n; ++i)
        if ((p[i] & 0xF800) == 0xD800)
            return false;
    return true;
}

// Calls Each(index, line) for lines First .. Last - 1 in order, until it
// returns false; returns whether it never did. The records are asked for
// ahead of their use: after a sort or a shuffle the lines lie anywhere in
// memory, and a line worked on one after the other would wait for each
// record in turn. Each line's header is asked for kHeadersAhead lines before
// it is used, and its text kTextsAhead lines before (its header has arrived
// by then and tells where the text is). One of each is asked for per line
// worked on, so the memory is kept busy evenly while the work goes on,
// rather than in bursts that the work waits for.
enum class TextsNeeded { All, WideOnly };

template <class EachLine>
bool eachLineFetched(const clsStringArray& Lines, int32_t First, int32_t Last, TextsNeeded Texts,
                     const EachLine& Each) {
    constexpr int64_t kHeadersAhead = 64;
    constexpr int64_t kTextsAhead = 16;
    // A text's start is fetched; the rest of a longer text is read in order,
    // which the processor fetches ahead by itself.
    constexpr std::ptrdiff_t kFetchedTextBytes = 256;
    // The lines whose texts have been asked for, by index modulo kTextsAhead.
    LineView ahead[kTextsAhead];
    const auto fetchHeader = [&](int64_t I) {
        if (const textrecord::Cell record = Lines.CellAt(int32_t(I))) // an empty line has no record
            __builtin_prefetch(record);
    };
    const auto fetchText = [&](int64_t I) {
        const textrecord::Cell record = Lines.CellAt(int32_t(I));
        LineView& line = ahead[I % kTextsAhead];
        line = textrecord::ViewOf(record);
        if (!record || (Texts == TextsNeeded::WideOnly && !line.IsWide()))
            return; // an empty line has no record, and so no text to fetch
        const auto* end = reinterpret_cast<const char*>(record);
        const char* text = end - (std::ptrdiff_t(line.size()) << line.IsWide());
        for (const char* p = text; p < std::min(end, text + kFetchedTextBytes); p += 64)
            __builtin_prefetch(p);
    };
    for (int64_t i = First; i < std::min<int64_t>(Last, First + kHeadersAhead); ++i)
        fetchHeader(i);
    for (int64_t i = First; i < std::min<int64_t>(Last, First + kTextsAhead); ++i)
        fetchText(i);
    for (int64_t i = First; i < Last; ++i) {
        if (i + kHeadersAhead < Last)
            fetchHeader(i + kHeadersAhead);
        // The line's view is taken before its slot is given to the line kTextsAhead on.
        const LineView line = ahead[i % kTextsAhead];
        if (i + kTextsAhead < Last)
            fetchText(i + kTextsAhead);
        if (!Each(int32_t(i), line))
            return false;
    }
    return true;
}

// The first of lines [First, Last) with a unit that UTF-8 cannot hold, or
// -1. Only lines held two bytes a unit can hold a surrogate.
int32_t firstUnencodable(const clsStringArray& Lines, int32_t First, int32_t Last) {
    int32_t found = -1;
    eachLineFetched(Lines, First, Last, TextsNeeded::WideOnly, [&](int32_t Index, const LineView& Line) {
        if (!Line.IsWide())
            return true;
        const std::u16string_view text(Line.Wide(), Line.size());
        // Surrogates are rare: only a line that has some is looked at closely.
        if (noSurrogates(text) || !hasUnpairedSurrogate(text))
            return true;
        found = Index;
        return false;
    });
    return found;
}

FileError unencodableAt(int32_t Line) {
    FileError e{ErrorKind::Unencodable, 0};
    e.Line = Line;
    return e;
}

} // namespace

FileError CheckUtf8(const clsStringArray& Lines) {
    const int32_t count = Lines.GetSize();
    constexpr int32_t kThreadedLines = 1 << 16;
    if (count >= kThreadedLines && std::thread::hardware_concurrency() > 1) {
        // Two halves on two threads.
        const int32_t half = count / 2;
        int32_t second = -1;
        try {
            std::thread helper([&] { second = firstUnencodable(Lines, half, count); });
            const int32_t first = firstUnencodable(Lines, 0, half);
            helper.join();
            const int32_t found = first >= 0 ? first : second;
            return found >= 0 ? unencodableAt(found) : FileError{};
        } catch (const std::system_error&) {
            // No second thread: check it all here.
        }
    }
    const int32_t found = firstUnencodable(Lines, 0, count);
    return found >= 0 ? unencodableAt(found) : FileError{};
}

FileError EncodeUtf8(const clsStringArray& Lines, std::string& Out) {
    // Any unit that cannot be written fails the encoding before Out is touched.
    std::string out;
    const FileError e = EncodeUtf8Pieces(Lines, [&](std::string_view Piece) {
        out.append(Piece);
        return FileError{};
    });
    if (!e)
        Out = std::move(out);
    return e;
}

namespace {

// Small enough to stay in the cache between encoding and writing.
constexpr size_t kPieceBytes = size_t(512) << 10;

// Lines [First, Last) as UTF-8 in pieces of at most kPieceBytes, each line
// after the document's first led by CR LF; the first piece is made in
// Buffer. HandOn(piece, line, ends, next) takes each piece, line being the
// line encoded when it filled (the count of lines done) and ends telling
// the range's last piece, and sets next to where the next piece is made,
// which Buffer is at the end; its failure stops the encoding and is returned.
template <class HandPiece>
FileError encodePieces(const clsStringArray& Lines, int32_t First, int32_t Last, char*& Buffer,
                       const HandPiece& HandOn) {
    constexpr size_t kMaxUnits = kPieceBytes / 8; // 3 bytes a unit at most, and room for CR LF
    char*& begin = Buffer;
    char* o = begin;
    const auto flush = [&](int32_t Line, bool Ends = false) -> FileError {
        const FileError e = HandOn(std::string_view(begin, size_t(o - begin)), Line, Ends, begin);
        o = begin;
        return e;
    };
    FileError error;
    const auto fail = [&](FileError E) {
        error = E;
        return false;
    };
    const bool done =
        eachLineFetched(Lines, First, Last, TextsNeeded::All, [&](int32_t i, const LineView& line) {
            if (i > 0) {
                if (size_t(begin + kPieceBytes - o) < 2)
                    if (const FileError e = flush(i))
                        return fail(e);
                *o++ = '\r';
                *o++ = '\n';
            }
            if (!line.IsWide()) {
                // At most two bytes a unit.
                const uint8_t* text = line.Narrow();
                size_t left = line.size();
                while (left != 0) {
                    const size_t take = std::min(left, kMaxUnits);
                    if (size_t(begin + kPieceBytes - o) < take * 2)
                        if (const FileError e = flush(i))
                            return fail(e);
                    o = PutUtf8Narrow(text, take, o);
                    text += take;
                    left -= take;
                }
                return true;
            }
            std::u16string_view text(line.Wide(), line.size());
            // A unit UTF-8 cannot hold is found here, while the line is at
            // hand: a scattered list is visited once, not twice. The save
            // leaves the disk as it was on this failure.
            if (!noSurrogates(text) && hasUnpairedSurrogate(text))
                return fail(unencodableAt(i));
            while (!text.empty()) {
                size_t take = std::min(text.size(), kMaxUnits);
                // A surrogate pair is encoded whole.
                if (take < text.size() && utf16::IsHighSurrogate(text[take - 1]) &&
                    utf16::IsLowSurrogate(text[take]))
                    --take;
                if (size_t(begin + kPieceBytes - o) < take * 3)
                    if (const FileError e = flush(i))
                        return fail(e);
                o = PutUtf8(text.substr(0, take), o);
                text.remove_prefix(take);
            }
            return true;
        });
    if (!done)
        return error;
    return flush(Last, true);
}

// A piece on its way from an encoding thread to the writing one.
struct EncodedPiece {
    char* Buffer = nullptr;
    size_t Size = 0;
    int32_t Line = 0;
    bool Ends = false; // the last piece of its range
};

// The encoding on two more threads while this one hands the pieces to Sink:
// after a sort or a shuffle the encoding waits on memory, and the writing on
// the disk, and each goes on while the other waits. The threads take ranges
// of lines in turns, and the pieces reach Sink in the document's order.
// Sink's failure stops the encoding; a failure of the encoding reaches the
// caller after every piece before it. False when the threads cannot be had
// (nothing has been encoded then).
bool encodeBeside(const clsStringArray& Lines, const std::function<FileError(std::string_view)>& Sink,
                  Progress* P, FileError& Result) {
    constexpr int kLanes = 2;
    constexpr int kBuffers = 3; // for each thread
    constexpr int32_t kRange = 1 << 15;
    const int32_t count = Lines.GetSize();
    const std::unique_ptr<char[]> memory(new char[kLanes * kBuffers * kPieceBytes]);
    std::mutex lock;
    std::condition_variable changed;
    bool stop = false;
    // One thread's buffers free to fill and pieces filled, each a ring in order.
    struct Lane {
        char* Free[kBuffers];
        EncodedPiece Full[kBuffers];
        int FreeFirst = 0, FreeCount = 0, FullFirst = 0, FullCount = 0;
        bool Encoded = false;
        FileError Encoding;
        std::thread Thread;
    } lanes[kLanes];
    const auto encode = [&](Lane& L, int Index) {
        const auto handOn = [&](std::string_view Piece, int32_t Line, bool Ends, char*& Next) -> FileError {
            std::unique_lock<std::mutex> l(lock);
            L.Full[(L.FullFirst + L.FullCount++) % kBuffers] = {const_cast<char*>(Piece.data()), Piece.size(),
                                                                Line, Ends};
            changed.notify_all();
            changed.wait(l, [&] { return stop || L.FreeCount > 0; });
            if (stop)
                return FileError{ErrorKind::Cancelled, 0}; // the writing's own failure is the one returned
            Next = L.Free[L.FreeFirst];
            L.FreeFirst = (L.FreeFirst + 1) % kBuffers;
            --L.FreeCount;
            return FileError{};
        };
        char* buffer = memory.get() + size_t(Index) * kBuffers * kPieceBytes;
        FileError e;
        for (int64_t first = int64_t(Index) * kRange; first < count && !e; first += int64_t(kLanes) * kRange)
            e = encodePieces(Lines, int32_t(first), int32_t(std::min<int64_t>(count, first + kRange)), buffer,
                             handOn);
        const std::lock_guard<std::mutex> l(lock);
        L.Encoding = e;
        L.Encoded = true;
        changed.notify_all();
    };
    // The threads stop and are waited for, however this one leaves.
    struct Joined {
        Lane* Lanes;
        std::mutex& Lock;
        std::condition_variable& Changed;
        bool& Stop;
        ~Joined() {
            {
                const std::lock_guard<std::mutex> l(Lock);
                Stop = true;
            }
            Changed.notify_all();
            for (int k = 0; k < kLanes; ++k)
                if (Lanes[k].Thread.joinable())
                    Lanes[k].Thread.join();
        }
    } joined{lanes, lock, changed, stop};
    for (int k = 0; k < kLanes; ++k) {
        Lane& lane = lanes[k];
        // The first buffer is the thread's to begin with.
        for (int b = 1; b < kBuffers; ++b)
            lane.Free[lane.FreeCount++] = memory.get() + (size_t(k) * kBuffers + size_t(b)) * kPieceBytes;
        try {
            lane.Thread = std::thread(encode, std::ref(lane), k);
        } catch (const std::system_error&) {
            return false; // the threads already started are stopped, before anything is written
        }
    }
    for (int64_t range = 0; range * kRange < count; ++range) {
        Lane& lane = lanes[range % kLanes];
        for (bool ends = false; !ends;) {
            EncodedPiece piece;
            {
                std::unique_lock<std::mutex> l(lock);
                changed.wait(l, [&] { return lane.FullCount > 0 || lane.Encoded; });
                if (lane.FullCount == 0) {
                    Result = lane.Encoding; // the range's thread stopped on it
                    return true;
                }
                piece = lane.Full[lane.FullFirst];
                lane.FullFirst = (lane.FullFirst + 1) % kBuffers;
                --lane.FullCount;
            }
            FileError written;
            if (StepProgress(P, piece.Line))
                written = {ErrorKind::Cancelled, 0};
            else if (piece.Size != 0)
                written = Sink(std::string_view(piece.Buffer, piece.Size));
            {
                const std::lock_guard<std::mutex> l(lock);
                lane.Free[(lane.FreeFirst + lane.FreeCount++) % kBuffers] = piece.Buffer;
            }
            changed.notify_all();
            if (written) {
                Result = written;
                return true;
            }
            ends = piece.Ends;
        }
    }
    Result = {};
    return true;
}

} // namespace

FileError EncodeUtf8Pieces(const clsStringArray& Lines,
                           const std::function<FileError(std::string_view)>& Sink, Progress* P) {
    const int32_t count = Lines.GetSize();
    if (P)
        P->SetTotal(count);
    constexpr int32_t kThreadedLines = 1 << 16;
    FileError result;
    if (count >= kThreadedLines && std::thread::hardware_concurrency() > 1 &&
        encodeBeside(Lines, Sink, P, result))
        return result;
    const std::unique_ptr<char[]> piece(new char[kPieceBytes]);
    char* buffer = piece.get();
    return encodePieces(Lines, 0, count, buffer,
                        [&](std::string_view Piece, int32_t Line, bool, char*&) -> FileError {
                            if (StepProgress(P, Line))
                                return {ErrorKind::Cancelled, 0};
                            return Piece.empty() ? FileError{} : Sink(Piece);
                        });
}

} // namespace linefile::detail

} // namespace rowsmith
