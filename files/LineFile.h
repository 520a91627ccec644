// The line file format: text in the locale's character set, or in the one a
// file was found to be in when the locale's does not read it (DecodeLines);
// on reading every CR is removed and the text is cut at every LF; on writing
// the lines are joined by CR LF with nothing after the last line. Bytes that
// do not decode are kept as U+DC00 + byte (U+DC80..U+DCFF for 0x80..0xFF) and
// written back as the same byte.
#pragma once

#include "lines/Progress.h"
#include "lines/clsStringArray.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace rowsmith {

namespace linefile {

enum class ErrorKind {
    None,
    NotFound,       // no such file, or a folder on the path is missing
    IsDirectory,    // the path names a folder
    NotRegularFile, // a device, FIFO or socket
    PermissionDenied,
    ReadOnlyFileSystem,
    NoSpace,      // the disk or quota is full
    OutOfMemory,  // the file does not fit in memory
    TooManyLines, // more lines than a signed 32-bit count holds
    Unencodable,  // a character the locale's character set cannot hold
    Io,           // any other failure of the system call
    Cancelled,    // the work was asked to stop (Progress) and left everything as it was
    Replaced,     // another file took the file's name while it was being saved; nothing was written
};

// What tells one version of a file from another: its device and inode, its
// size and its time of last change in nanoseconds. Size < 0: none known.
struct FileStamp {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = -1;
    int64_t ModifiedNs = 0;
    bool Known() const { return Size >= 0; }
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file Path leads to now, links followed; unknown when there is none.
FileStamp CurrentStamp(const std::string& Path);

struct FileError {
    FileError() = default;
    FileError(ErrorKind K, int E) : Kind(K), Errno(E) {}
    ErrorKind Kind = ErrorKind::None;
    int Errno = 0;
    // A save that failed after it began to overwrite the file in place: the
    // complete copy of the old content it made first (empty otherwise).
    std::string KeptCopy;
    // A file that does not fit in memory (OutOfMemory while reading): the
    // bytes its reading takes, and those that were left (0 when unknown).
    uint64_t Needed = 0;
    uint64_t Available = 0;
    explicit operator bool() const { return Kind != ErrorKind::None; }
};

// The character set files are read and written in. Name as nl_langinfo(CODESET)
// gives it; UTF-8 (any spelling) takes the built-in fast path, anything else iconv.
class Codec {
public:
    explicit Codec(std::string Charset = "UTF-8");
    const std::string& Charset() const { return m_charset; }
    bool IsUtf8() const { return m_utf8; }

private:
    std::string m_charset;
    bool m_utf8;
};

// The locale's character set, as recorded at start-up (SetLocaleCodec) or UTF-8.
const Codec& LocaleCodec();
void SetLocaleCodec(const Codec& C);

// Bytes -> text with every CR removed. Never fails: undecodable bytes become U+DC80 + byte.
std::u16string DecodeText(std::string_view Bytes, const Codec& C);

// A whole file's bytes -> its lines, in the character set that reads them:
// C when every byte decodes in it; otherwise the one the detector names
// (CharsetDetect.h), taken only when it decodes every byte and writing the
// lines back in it gives exactly these bytes, CR and line ends aside;
// otherwise C with undecodable bytes kept. ReadIn gets the set chosen, the
// one to write the lines back in. Fails only with TooManyLines, or Cancelled
// when P was cancelled (Out and ReadIn then unchanged); may throw std::bad_alloc.
FileError DecodeLines(std::string_view Bytes, const Codec& C, clsStringArray& Out, Codec& ReadIn,
                      Progress* P = nullptr);
// Lines -> bytes joined by CR LF. Fails only with Unencodable.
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
// stamp of the file as it was written.
FileError WriteLineFile(const std::string& Path, const clsStringArray& Lines, const Codec& C,
                        Progress* P = nullptr, FileStamp* Saved = nullptr);

// True when Path names an existing regular file, symbolic links followed
// (not a folder, device, FIFO or socket). For the start-up path.
bool IsExistingFile(const std::string& Path);

// Whether a failure happened while opening a file or while saving one.
enum class FileAccess { Reading, Writing };

// The Japanese message for a failure, naming the file (UTF-8) and, for a
// character that cannot be written, the character set it was to be written in.
std::string DescribeError(const FileError& Error, const std::string& Path, FileAccess Access,
                          const Codec& C = LocaleCodec());
// The question before a save over a file that another program changed after it was read.
std::string DescribeChangedFile(const std::string& Path);

} // namespace linefile

} // namespace rowsmith
