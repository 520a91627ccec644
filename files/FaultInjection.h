// Fault injection for the tests of reading and saving a file (ReadLineFile,
// WriteLineFile, SaveSafely): a step can fail with an error number or throw.
#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>

namespace rowsmith {

namespace linefile::testing {

enum class Step {
    Open, // opening the file to read
    Read,
    OpenTarget, // opening the file to save, as it is
    // Saving by a new file renamed over the old one.
    CreateTemp, // creating the temporary file beside the target
    Write,
    Chown, // giving the new file the old file's owner and group
    Chmod,
    Xattr, // giving it the old file's extended attributes and ACLs
    Fsync,
    Close,
    Rename,
    SyncFolder, // making a new name durable: the file renamed into place, the copy below
    // Saving in place, after a copy of the old content.
    OpenOld,    // opening the old file to copy it
    BeforeCopy, // about to copy it
    CreateCopy, // creating the copy (in the target's folder, then in the temporary folder)
    ReadOld,
    WriteCopy,
    FsyncCopy,
    OpenInPlace, // opening the old file for writing
    Reserve,     // reserving room for the new content
    WriteInPlace,
    Truncate,
    FsyncInPlace,
    CloseInPlace,
    RestoreInPlace, // writing the old content back after a cancel
    Count           // the number of steps
};

// The next Times times the operation reaches S it fails with Errno.
void FailAt(Step S, int Errno = EIO, int Times = 1);
// What ThrowAt throws: what a failed allocation throws, or any other exception.
enum class Thrown { BadAlloc, Other };
// The next time the operation reaches S it throws instead.
void ThrowAt(Step S, Thrown What = Thrown::BadAlloc);
// The next time the operation reaches S it runs Action first (another
// program at work in between two steps). Not for steps a second thread meets.
void RunAt(Step S, std::function<void()> Action);
// Every write and read moves at most MaxBytes (0: no limit), to exercise short transfers.
void LimitTransfers(size_t MaxBytes);
// Files of more than MaxLines lines are refused as TooManyLines (0: the real limit).
void LimitLines(size_t MaxLines);
// Disarms every fault and limit.
void Reset();

} // namespace linefile::testing

} // namespace rowsmith
