#include "files/LineFile.h"

#include "files/CharsetDetect.h"
#include "files/FileIo.h"
#include "files/LineFileTesting.h"
#include "files/MemoryRoom.h"
#include "files/SafeSave.h"
#include "files/TextCodecs.h"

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

// OutOfMemory for reading a file that takes Needed bytes, with the memory left.
FileError noRoom(uint64_t Needed) {
    FileError e{ErrorKind::OutOfMemory, ENOMEM};
    e.Needed = Needed;
    e.Available = MemoryLeft().value_or(0);
    return e;
}

// OutOfMemory before the reading takes Needed bytes that are not left.
FileError checkRoom(uint64_t Needed) {
    const std::optional<uint64_t> left = MemoryLeft();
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

// The most lines a file may have: the list counts them in an int32_t and
// keeps one cell more.
size_t maxLines() {
    constexpr size_t kRealMaxLines = size_t(std::numeric_limits<int32_t>::max()) - 1;
    return detail::LineLimit() ? detail::LineLimit() : kRealMaxLines;
}

// Reads bytes From..To of the file (or to its end, whichever comes first)
// in pieces through one small buffer and decodes them straight into Lines,
// so the raw bytes of the file are never held beside its text. A piece ends
// before a sequence that the end of the buffer cuts off; those bytes start
// the next piece. CRs need no such care: every one of them goes. Stops
// early, with Undecodable set, at the first piece that holds a byte UTF-8
// does not decode, a NUL or an ESC, or a UTF-8 byte-order mark at the start
// of the file (or once the other half has set it): such a file is read
// again as bytes, so that its form can be found. The bytes read
// are added to P's count a piece at a time; a cancel stops the read there.
FileError readUtf8Range(int F, off_t From, off_t To, LineBuilder& Lines, std::atomic<bool>& Undecodable,
                        Progress* P) {
    constexpr size_t kPiece = size_t(256) << 10;
    const std::unique_ptr<char[]> buffer(new char[kPiece]);
    const size_t limit = maxLines();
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
        if (undecodable)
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

// The whole file on this thread.
FileError readUtf8Whole(int F, size_t Expected, std::vector<BuiltLines>& Parts,
                        std::atomic<bool>& Undecodable, Progress* P) {
    LineBuilder lines(Expected + 64);
    if (const FileError e = readUtf8Range(F, 0, kToEnd, lines, Undecodable, P))
        return e;
    if (Undecodable)
        return {};
    // k line feeds give k + 1 lines; nothing at all gives none.
    if (lines.Count() != 0 || !lines.LineEmpty())
        lines.EndLastLine();
    Parts.push_back(lines.Take());
    return {};
}

// Reads the whole file into Parts, or sets Undecodable (see readUtf8Range).
// A large file is read as two halves, cut after a line feed near the
// middle, each on its own thread.
FileError readUtf8(int F, size_t Expected, std::vector<BuiltLines>& Parts, std::atomic<bool>& Undecodable,
                   Progress* P) {
    constexpr size_t kThreadedBytes = size_t(16) << 20;
    if (Expected < kThreadedBytes || std::thread::hardware_concurrency() < 2)
        return readUtf8Whole(F, Expected, Parts, Undecodable, P);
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
        return readUtf8Whole(F, Expected, Parts, Undecodable, P);
    // The second half starts after that line feed.
    const off_t cut = middle + (static_cast<const char*>(lf) - window.get()) + 1;

    LineBuilder first(size_t(cut) + 64);
    LineBuilder second(Expected - size_t(cut) + 64);
    FileError firstError, secondError;
    std::exception_ptr secondFailure;
    try {
        std::thread helper([&] {
            try {
                secondError = readUtf8Range(F, cut, kToEnd, second, Undecodable, P);
            } catch (...) {
                secondFailure = std::current_exception();
            }
        });
        try {
            firstError = readUtf8Range(F, 0, cut, first, Undecodable, P);
        } catch (...) {
            helper.join();
            throw;
        }
        helper.join();
    } catch (const std::system_error&) {
        return readUtf8Whole(F, Expected, Parts, Undecodable, P); // no second thread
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

Codec::Codec(std::string Charset, ByteOrderMark Mark)
    : m_charset(std::move(Charset)), m_utf8(namesUtf8(m_charset)),
      m_markBytes(Mark == ByteOrderMark::Present ? MarkOf(m_charset) : std::string()) {}

std::string MarkOf(const std::string& Charset) {
    using namespace std::string_literals;
    if (namesUtf8(Charset))
        return "\xEF\xBB\xBF"s;
    if (Charset == "UTF-16LE")
        return "\xFF\xFE"s;
    if (Charset == "UTF-16BE")
        return "\xFE\xFF"s;
    if (Charset == "UTF-32LE")
        return "\xFF\xFE\x00\x00"s;
    if (Charset == "UTF-32BE")
        return "\x00\x00\xFE\xFF"s;
    return {};
}

namespace {
std::mutex g_localeNameLock;
std::optional<std::string> g_localeName;
} // namespace

std::string LocaleName() {
    const std::lock_guard<std::mutex> lock(g_localeNameLock);
    if (!g_localeName) {
        g_localeName.emplace();
        for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value && *value) {
                *g_localeName = value;
                break;
            }
        }
    }
    return *g_localeName;
}

void SetLocaleName(const std::string& Name) {
    const std::lock_guard<std::mutex> lock(g_localeNameLock);
    g_localeName = Name;
}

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
        Out = C.MarkBytes() + bytes;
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

// The code units of a form: their width in bytes and their byte order.
struct UnitForm {
    size_t Width = 1;
    bool BigEndian = false;
};
UnitForm unitsOf(const std::string& Charset) {
    if (Charset == "UTF-16LE")
        return {2, false};
    if (Charset == "UTF-16BE")
        return {2, true};
    if (Charset == "UTF-32LE")
        return {4, false};
    if (Charset == "UTF-32BE")
        return {4, true};
    return {};
}

// sameUpToLineEnds for a form of wider units: CR and LF are units too.
bool sameUpToLineEnds(std::string_view Original, std::string_view Written, UnitForm U) {
    if (U.Width == 1)
        return sameUpToLineEnds(Original, Written);
    const size_t width = U.Width;
    if (Original.size() % width != 0)
        return false;
    const auto unitIs = [&](std::string_view S, size_t At, char C) {
        for (size_t k = 0; k < width; ++k)
            if (S[U.BigEndian ? At + width - 1 - k : At + k] != (k == 0 ? C : '\0'))
                return false;
        return true;
    };
    size_t w = 0;
    for (size_t o = 0; o < Original.size(); o += width) {
        if (unitIs(Original, o, '\r'))
            continue;
        if (unitIs(Original, o, '\n')) {
            if (Written.size() - w < 2 * width || !unitIs(Written, w, '\r') ||
                !unitIs(Written, w + width, '\n'))
                return false;
            w += 2 * width;
            continue;
        }
        if (Written.size() - w < width || Original.substr(o, width) != Written.substr(w, width))
            return false;
        w += width;
    }
    return w == Written.size();
}

// What a form must read besides the exact round trip.
enum class Content {
    Any,
    PlainText, // no control characters but tab, line feed, vertical tab and form feed (CRs are gone)
    Words,     // no characters outside ASCII inside a word of ASCII letters
};

bool isPlainText(std::u16string_view Text) {
    return std::none_of(Text.begin(), Text.end(), [](char16_t U) {
        return U < 0x20 && U != u'\t' && U != u'\n' && U != u'\v' && U != u'\f';
    });
}

// A few accented letters of a European language, read in a set of double-
// byte characters, become characters of their own inside Latin words
// ("ingr馘ient": é and d read as one kanji); text in that set hardly ever
// puts them there.
bool hasWords(std::u16string_view Text) {
    const auto letter = [](char16_t U) { return (U >= u'A' && U <= u'Z') || (U >= u'a' && U <= u'z'); };
    for (size_t i = 0; i < Text.size();) {
        if (Text[i] < 0x80) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < Text.size() && Text[end] >= 0x80)
            ++end;
        if (i > 0 && letter(Text[i - 1]) && end < Text.size() && letter(Text[end]))
            return false;
        i = end;
    }
    return true;
}

// The sets a file may be guessed to be in whose letters are not Latin ones:
// double-byte sets, and those of Cyrillic, Greek, Hebrew, Arabic and Thai.
// Their characters inside a Latin word say the guess is wrong.
bool isNonLatinGuess(const std::string& Charset) {
    static const char* const Names[] = {
        "CP932",  "EUC-JP", "BIG5",   "BIG5-HKSCS", "GB18030",    "CP949",      "CP1251",     "KOI8-R",
        "KOI8-U", "CP1253", "CP1255", "CP1256",     "ISO-8859-6", "ISO-8859-7", "ISO-8859-8", "CP874"};
    return std::any_of(std::begin(Names), std::end(Names), [&](const char* N) { return Charset == N; });
}

// The text of Part in Candidate, when every byte decodes in it and the text
// written back in it (as lines cut at every LF) is the very same bytes.
bool decodesExactly(std::string_view Part, const Codec& Candidate, std::u16string& Text, Progress* P) {
    bool undecodable = false;
    Text = Candidate.IsUtf8() ? detail::DecodeUtf8(Part, &undecodable)
                              : detail::DecodeIconv(Part, Candidate.Charset(), &undecodable, P);
    if (undecodable || IsCancelled(P))
        return false;
    // Strict UTF-8 has one byte form for every character.
    if (Candidate.IsUtf8())
        return true;
    std::string written;
    return !detail::EncodeIconvText(Text, Candidate.Charset(), written) &&
           sameUpToLineEnds(Part, written, unitsOf(Candidate.Charset()));
}

// Sets with shift states or wider units: a line of them may depend on the
// lines before, and a byte 0x0A is not always a line end.
bool hasShiftStates(const std::string& Charset) {
    return Charset.rfind("ISO-2022", 0) == 0 || Charset.rfind("HZ", 0) == 0 || Charset.rfind("UTF-", 0) == 0;
}

// The lines of Bytes in Candidate, when decodesExactly holds for them. Big
// files in a set without shift states are checked in two halves cut at a
// line end, one on each core.
bool readsExactly(std::string_view Bytes, const Codec& Candidate, clsStringArray& Lines, Progress* P,
                  Content What) {
    constexpr size_t kThreadedBytes = size_t(1) << 20;
    std::u16string text;
    const size_t middle = Bytes.size() >= kThreadedBytes && !Candidate.IsUtf8() &&
                                  !hasShiftStates(Candidate.Charset()) &&
                                  std::thread::hardware_concurrency() > 1
                              ? Bytes.find('\n', Bytes.size() / 2)
                              : std::string_view::npos;
    if (middle == std::string_view::npos) {
        if (!decodesExactly(Bytes, Candidate, text, P))
            return false;
    } else {
        std::u16string second;
        bool secondOk = false;
        try {
            std::thread helper([&] {
                try {
                    secondOk = decodesExactly(Bytes.substr(middle + 1), Candidate, second, P);
                } catch (const std::bad_alloc&) {
                    secondOk = false;
                }
            });
            const bool firstOk = decodesExactly(Bytes.substr(0, middle + 1), Candidate, text, P);
            helper.join();
            if (!firstOk || !secondOk)
                return false;
        } catch (const std::system_error&) {
            // No second thread: the whole file here.
            if (!decodesExactly(Bytes, Candidate, text, P))
                return false;
            second.clear();
        }
        text += second;
    }
    if (tooManyLines(text) || (What == Content::PlainText && !isPlainText(text)) ||
        (What == Content::Words && !hasWords(text)))
        return false;
    Lines.InitSplit(std::move(text), u'\n');
    return true;
}

// Bytes in Charset with every byte kept that does not decode, or that
// decodes to a character written back as other bytes (a set with several
// byte forms for one character): the lossless reading in a set of the
// locale. Checked as a whole, then a line at a time, and only the lines
// that do not come back are decoded a character at a time.
std::u16string decodeKeepingBytes(std::string_view Bytes, const std::string& Charset, Progress* P) {
    std::u16string text = detail::DecodeIconv(Bytes, Charset, nullptr, P);
    std::string written;
    if (IsCancelled(P) ||
        (!detail::EncodeIconvText(text, Charset, written) && sameUpToLineEnds(Bytes, written)))
        return text;
    std::u16string kept;
    kept.reserve(text.size());
    text.clear();
    text.shrink_to_fit();
    for (size_t start = 0;;) {
        if (IsCancelled(P))
            return kept; // the caller sees the cancel
        const size_t lf = Bytes.find('\n', start);
        const std::string_view line =
            Bytes.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        std::u16string lineText = detail::DecodeIconv(line, Charset);
        if (detail::EncodeIconvText(lineText, Charset, written) || !sameUpToLineEnds(line, written))
            lineText = detail::DecodeIconvByCharacter(line, Charset);
        kept += lineText;
        if (lf == std::string_view::npos)
            return kept;
        kept += u'\n';
        start = lf + 1;
    }
}

} // namespace

// Each conversion counts the bytes it has converted on P, from 0.
FileError DecodeLines(std::string_view Bytes, const Codec& C, clsStringArray& Out, Codec& ReadIn,
                      Progress* P) {
    const FileError cancelled{ErrorKind::Cancelled, 0};
    // Takes Part's lines in Form when they read it exactly.
    const auto tried = [&](std::string_view Part, const Codec& Form, Content What) {
        if (P)
            P->SetTotal(int64_t(Part.size()));
        clsStringArray lines;
        if (!readsExactly(Part, Form, lines, P, What) || IsCancelled(P))
            return false;
        Out = std::move(lines);
        ReadIn = Form;
        return true;
    };
    const auto take = [&](std::u16string Text, const Codec& Form) -> FileError {
        if (IsCancelled(P))
            return cancelled;
        if (tooManyLines(Text))
            return {ErrorKind::TooManyLines, 0};
        clsStringArray lines;
        lines.InitSplit(std::move(Text), u'\n');
        Out = std::move(lines);
        ReadIn = Form;
        return {};
    };

    // A byte-order mark names the form. After a UTF-8 mark whatever follows
    // reads: bytes that do not decode are kept, and written back as they were.
    const MarkedForm marked = FormByMark(Bytes);
    if (!marked.Charset.empty()) {
        const Codec form(marked.Charset, ByteOrderMark::Present);
        const std::string_view rest = Bytes.substr(marked.MarkLength);
        if (form.IsUtf8())
            return take(detail::DecodeUtf8(rest), form);
        if (tried(rest, form, Content::Any))
            return {};
    }
    if (IsCancelled(P))
        return cancelled;
    // No mark: the zero bytes of wider units, or the escapes of ISO-2022.
    for (const std::string& name : WideFormCandidates(Bytes)) {
        if (tried(Bytes, Codec(name), Content::PlainText))
            return {};
        if (IsCancelled(P))
            return cancelled;
    }
    const std::string locale = LocaleName();
    for (const std::string& name : Iso2022Candidates(Bytes, locale)) {
        if (tried(Bytes, Codec(name), Content::Any))
            return {};
        if (IsCancelled(P))
            return cancelled;
    }
    // The locale's character set, as long as it reads the file exactly.
    if (C.IsUtf8()) {
        bool undecodable = false;
        std::u16string text = detail::DecodeUtf8(Bytes, &undecodable);
        if (!undecodable)
            return take(std::move(text), C);
    } else if (tried(Bytes, C, Content::Any)) {
        return {};
    }
    if (IsCancelled(P))
        return cancelled;
    // Too few bytes for the detector: the locale language's sets are a guess,
    // and one of other letters than Latin ones must not split Latin words.
    // Those are the last guess too where the detector's answers do not read
    // the file.
    const ByteCensus census = TakeCensus(Bytes);
    const bool guessed = census.NonAscii < kMinNonAsciiBytes;
    std::vector<std::string> names = CharsetCandidates(Bytes, locale);
    const size_t detected = guessed ? 0 : names.size();
    if (!guessed && !census.HasNul)
        for (std::string& name : ShortFileCharsets(locale))
            if (isNonLatinGuess(name) && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
    for (size_t k = 0; k < names.size(); ++k) {
        const Codec candidate(names[k]);
        if (candidate.Charset() == C.Charset())
            continue; // it has just failed
        const bool guess = k >= detected && isNonLatinGuess(names[k]);
        if (tried(Bytes, candidate, guess ? Content::Words : Content::Any))
            return {};
        if (IsCancelled(P))
            return cancelled;
    }
    // None reads the file as it is: the locale's set, every byte kept.
    if (P)
        P->SetTotal(int64_t(Bytes.size()));
    return take(C.IsUtf8() ? detail::DecodeUtf8(Bytes) : decodeKeepingBytes(Bytes, C.Charset(), P), C);
}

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
    if (const FileError e = checkRoom(MemoryToRead(expected)))
        return e;
    try {
        if (P)
            P->SetTotal(int64_t(expected));
        clsStringArray lines;
        Codec readIn = C;
        bool undecodable = true;
        if (C.IsUtf8()) {
            // The usual case, valid UTF-8, never holds the file's bytes.
            std::vector<BuiltLines> parts;
            std::atomic<bool> stopped{false};
            if (const FileError e = readUtf8(f.get(), expected, parts, stopped, P))
                return e;
            undecodable = stopped;
            if (!undecodable) {
                ::close(f.release());
                size_t count = 0;
                for (const BuiltLines& part : parts)
                    count += part.Count;
                if (count > maxLines())
                    return {ErrorKind::TooManyLines, 0};
                lines.InitBuilt(std::move(parts));
            }
        }
        if (undecodable) {
            // Read as bytes, then converted: two stages of the work.
            if (const FileError e = checkRoom(MemoryToConvert(expected)))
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
    } catch (const std::bad_alloc&) {
        return noRoom(MemoryToRead(expected));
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
    // Other sets are encoded first: a character the set cannot hold must
    // leave the disk untouched. UTF-8 is encoded a piece at a time while it
    // is written, so no copy of the whole file is made in memory, and a unit
    // it cannot hold is found on the way: the save leaves the disk as it was
    // then (an overwrite measures the whole content before it begins, a new
    // file is written beside the old one and removed on a failure).
    std::string bytes;
    const bool utf8 = C.IsUtf8();
    try {
        if (!utf8)
            if (const FileError e = detail::EncodeIconv(Lines, C.Charset(), bytes, P))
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
    if (utf8 && e && e.Kind != ErrorKind::Unencodable)
        if (const FileError unencodable = detail::CheckUtf8(Lines))
            return unencodable;
    return e;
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

// A count of bytes in MB (10^6), rounded up: "1 MB", "2,345 MB".
std::string megabytes(uint64_t Bytes) {
    const std::string digits = std::to_string((Bytes + 999999) / 1000000);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped + " MB";
}

std::string reason(const FileError& Error, FileAccess Access, const Codec& C) {
    switch (Error.Kind) {
    case ErrorKind::None:
        return "原因はわかりません。";
    case ErrorKind::NotFound:
        return Access == FileAccess::Writing ? "保存先のフォルダーが見つかりません。"
                                             : "ファイルが見つかりません。";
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
        if (Error.Needed != 0) {
            std::string text =
                "メモリが足りません。このファイルを開くには約 " + megabytes(Error.Needed) + " 必要です";
            if (Error.Available != 0)
                text += "（残りは約 " + megabytes(Error.Available) + "）";
            return text + "。";
        }
        return "メモリが足りません。";
    case ErrorKind::TooManyLines:
        return "行が多すぎます（2147483646 行まで）。";
    case ErrorKind::Unencodable:
        return "文字コード「" + printablePath(C.Charset()) + "」で表せない文字が含まれています。";
    case ErrorKind::Cancelled:
        return "キャンセルされました。";
    case ErrorKind::Replaced:
        return "保存の途中で、ほかのプログラムが別のファイルをこの名前に置きました。どちらのファイルにも何も"
               "書き込んでいません。";
    case ErrorKind::Io:
        break;
    }
    std::string text = "入出力エラーが発生しました";
    if (Error.Errno != 0)
        text += "（エラー番号 " + std::to_string(Error.Errno) + "）";
    return text + "。";
}

} // namespace

std::string DescribeError(const FileError& Error, const std::string& Path, FileAccess Access,
                          const Codec& C) {
    std::string text =
        "ファイル「" + printablePath(Path) +
        (Access == FileAccess::Writing ? "」を保存できませんでした。\n" : "」を開けませんでした。\n") +
        reason(Error, Access, C);
    if (!Error.KeptCopy.empty())
        text += "\nファイルは書きかけのままです。元の内容は「" + printablePath(Error.KeptCopy) +
                "」に残してあります。";
    return text;
}

std::string DescribeChangedFile(const std::string& Path) {
    return "「" + printablePath(Path) +
           "」は、読み込んだ後にほかのプログラムで変更されています。上書きしますか?";
}

} // namespace linefile

} // namespace rowsmith
