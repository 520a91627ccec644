// Fault injection for the tests of ReadLineFile and WriteLineFile.
#pragma once

#include <cerrno>
#include <cstddef>

namespace linefile::testing {

enum class Step {
    Open, // opening the file to read
    Read,
    CreateTemp, // creating the temporary file beside the target
    Write,
    Chmod,
    Fsync,
    Close,
    Rename,
};

// The next time the operation reaches S it fails with Errno (once).
void FailAt(Step S, int Errno = EIO);
// Every write and read moves at most MaxBytes (0: no limit), to exercise short transfers.
void LimitTransfers(size_t MaxBytes);
// Files of more than MaxLines lines are refused as TooManyLines (0: the real limit).
void LimitLines(size_t MaxLines);
// Disarms every fault and limit.
void Reset();

} // namespace linefile::testing
