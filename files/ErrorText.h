// The Japanese messages for failures to read or save a file.
#pragma once

#include "files/FileError.h"
#include "files/LineFile.h"

#include <string>

namespace rowsmith {

namespace linefile {

// Whether a failure happened while opening a file or while saving one.
enum class FileAccess { Reading, Writing };

// The Japanese message for a failure, naming the file (UTF-8) and, for a
// character that cannot be written, the character set it was to be written
// in and the first line that holds such a character.
std::string DescribeError(const FileError& Error, const std::string& Path, FileAccess Access,
                          const Codec& C = LocaleCodec());
// What the window tells after a save: for a failure its message; for a save
// that was done, or cancelled with the file as it was, nothing, unless
// another program took the name of one of the save's own files meanwhile.
// Empty when there is nothing to tell.
std::string DescribeSaveOutcome(const FileError& Outcome, const std::string& Path,
                                const Codec& C = LocaleCodec());
// The question before a save over a file that another program changed after it was read.
std::string DescribeChangedFile(const std::string& Path);

} // namespace linefile

} // namespace rowsmith
