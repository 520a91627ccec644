// The line file format: text in the locale's character set, or in the form a
// file was found to be in when the locale's does not read it exactly
// (DecodeLines); on reading every CR is removed and the text is cut at every
// LF; on writing the lines are joined by CR LF (in the form's own units: two
// or four bytes each in UTF-16 and UTF-32) with nothing after the last line.
// A byte-order mark belongs to the form, never to the text: it is written
// back before the first line. Bytes that do not decode are kept as U+DC00 +
// byte (U+DC80..U+DCFF for 0x80..0xFF) and written back as the same byte.
#pragma once

#include "files/FileError.h"
#include "files/FileStamp.h"
#include "lines/Progress.h"
#include "lines/clsStringArray.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace rowsmith {

namespace linefile {

// Whether a file starts with a byte-order mark.
enum class ByteOrderMark { Absent, Present };

// The form files are read and written in: a character set, named as
// nl_langinfo(CODESET) or iconv names it, and for UTF-8, UTF-16LE/BE and
// UTF-32LE/BE whether a byte-order mark comes first. UTF-8 (any spelling)
// takes the built-in fast path, UTF-16 and UTF-32 their own unit by unit
// (WideCodec.h), anything else iconv.
class Codec {
public:
    explicit Codec(std::string Charset = "UTF-8", ByteOrderMark Mark = ByteOrderMark::Absent);
    const std::string& Charset() const { return m_charset; }
    bool IsUtf8() const { return m_utf8; }
    ByteOrderMark Mark() const {
        return m_markBytes.empty() ? ByteOrderMark::Absent : ByteOrderMark::Present;
    }
    // The mark's bytes in this form; empty without a mark (or for a set that has none).
    const std::string& MarkBytes() const { return m_markBytes; }
    // UTF-16 and UTF-32: the bytes after the last whole unit of the file
    // read in this form (a file cut short), which may end the file again;
    // empty otherwise.
    const std::string& Tail() const { return m_tail; }
    Codec WithTail(std::string Tail) const {
        Codec c = *this;
        c.m_tail = std::move(Tail);
        return c;
    }

private:
    std::string m_charset;
    bool m_utf8;
    std::string m_markBytes;
    std::string m_tail;
};

// The bytes of the byte-order mark of a Unicode form (UTF-8, UTF-16LE/BE,
// UTF-32LE/BE); empty for any other set.
std::string MarkOf(const std::string& Charset);

// The locale's character set, as recorded at start-up (SetLocaleCodec) or UTF-8.
const Codec& LocaleCodec();
void SetLocaleCodec(const Codec& C);

// The locale's name ("ja_JP.UTF-8"), whose language picks the sets a file
// with few non-ASCII bytes is tried in (CharsetDetect.h). Unless set, the
// first of LC_ALL, LC_CTYPE and LANG that is not empty, as setlocale reads them.
std::string LocaleName();
void SetLocaleName(const std::string& Name);

// Bytes -> text with every CR removed. Never fails: undecodable bytes become U+DC80 + byte.
std::u16string DecodeText(std::string_view Bytes, const Codec& C);

// A whole file's bytes -> its lines, in the form that reads them exactly:
// a form is taken only when it decodes every byte and writing the lines back
// in it gives exactly these bytes, CR and line ends aside (UTF-16 and UTF-32
// keep every unit, a character or not, and a file's last stray bytes:
// files/WideCodec.h; ReadIn then holds those bytes). Tried in turn: the
// form a byte-order mark names (UTF-8 with a mark always reads: bytes that do
// not decode are kept; FF FE 00 00 is UTF-32LE when the rest holds at least
// as many characters as other values in it, else UTF-16LE); UTF-32 or UTF-16 without a mark where the zero
// bytes fall as in those forms and the text holds no control characters but line ends, tabs and form feeds;
// for a 7-bit file with ISO-2022 escapes, the ISO-2022 set the detector names; C; the sets CharsetCandidates
// names; then, for a file without NUL bytes, those of the usual sets of the locale's language
// (ShortFileCharsets) whose letters are not Latin ones (double-byte, Cyrillic, Greek, Hebrew, Arabic, Thai).
// Such a set the detector did not name is taken only when no character outside ASCII sits inside a word of
// ASCII letters. Otherwise C with every byte kept that does not decode or would not be written back as it is.
// ReadIn gets the form chosen, the one to write the lines back in. Fails only with TooManyLines, or Cancelled
// when P was cancelled (Out and ReadIn then unchanged); may throw std::bad_alloc.
FileError DecodeLines(std::string_view Bytes, const Codec& C, clsStringArray& Out, Codec& ReadIn,
                      Progress* P = nullptr);
// Lines -> bytes joined by CR LF, after C's mark. Fails only with
// Unencodable, naming the first line C cannot hold.
FileError EncodeLines(const clsStringArray& Lines, const Codec& C, std::string& Out);

// Reads the whole file and replaces Out's contents with its lines, chosen
// and decoded as DecodeLines does; ReadIn (when given) gets the character
// set they were read in. On failure Out and ReadIn are left exactly as they were.
// P counts the bytes read (of the file's size); cancelling it fails the read
// with Cancelled.
// Stamp (when given) gets the stamp of the file as it was read.
FileError ReadLineFile(const std::string& Path, const Codec& C, clsStringArray& Out, Codec* ReadIn = nullptr,
                       Progress* P = nullptr, FileStamp* Stamp = nullptr);
// Writes the lines to Path (following symbolic links) so that nothing but the
// content changes and nothing is lost on failure; see files/SafeSave.h. P
// counts the lines (or bytes) written; cancelling it leaves the file as it
// was and fails the save with Cancelled. Saved (when given) gets the
// stamp of the file as the save left it, when it changed it (see SaveSafely).
FileError WriteLineFile(const std::string& Path, const clsStringArray& Lines, const Codec& C,
                        Progress* P = nullptr, FileStamp* Saved = nullptr);

// For the start-up path: whether Path names an existing regular file,
// symbolic links followed, found without opening anything. None when it
// does; NotFound when it names nothing that can be looked at (no such file,
// a link that leads nowhere, an empty path, a folder on the way that may not
// be searched); else what reading it would report: IsDirectory, or
// NotRegularFile for a device, FIFO or socket.
FileError CheckExistingFile(const std::string& Path);

} // namespace linefile

} // namespace rowsmith
