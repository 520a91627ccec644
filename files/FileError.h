// What a file operation reports: None, or the kind of failure with the
// error number behind it.
#pragma once

#include <cstdint>
#include <string>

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
    Unencodable,  // a character the file's character set cannot hold (see Line)
    Io,           // any other failure of the system call
    Cancelled,    // the work was asked to stop (Progress) and left everything as it was
    Replaced,     // another file took the file's name while it was being saved; nothing was written
    NameTaken,    // another file took the name of the save's new file before it went into place (see
                  // Foreign); nothing was written
};

struct FileError {
    FileError() = default;
    FileError(ErrorKind K, int E) : Kind(K), Errno(E) {}
    ErrorKind Kind = ErrorKind::None;
    int Errno = 0;
    // A save that failed after it began to overwrite the file in place: the
    // complete copy of the old content it made first (empty otherwise).
    std::string KeptCopy;
    // A save during which another program put another file (or a link) under
    // the name of a file the save had made (its new file, the copy of the
    // old content): that name, in full. The save neither read, wrote nor
    // removed what is there now. Set whatever the outcome, success included.
    std::string Foreign;
    // A file that does not fit in memory (OutOfMemory while reading): the
    // bytes its reading takes, and those that were left (0 when unknown).
    uint64_t Needed = 0;
    uint64_t Available = 0;
    // Unencodable: the first line (its index in the list) that the
    // character set cannot hold; -1 when not known.
    int32_t Line = -1;
    explicit operator bool() const { return Kind != ErrorKind::None; }
};

} // namespace linefile

} // namespace rowsmith
