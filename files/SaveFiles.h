// Where a save puts its files: the folder of a path, the user's state
// folder, the name an open file goes by, and new files under unused names.
#pragma once

#include "files/FileError.h"
#include "files/FileIo.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace rowsmith {

namespace linefile::detail {

// The folder part of Path with its trailing slash ("" for a bare name).
std::string FolderOf(const std::string& Path);

// Where the copy of the old content goes when the file's own folder cannot
// take it: the user's state folder, which outlives a reboot (a temporary
// folder may be emptied at boot, with the only copy of the old content).
// Made on demand, readable only by the user; empty when there is no home.
std::string StateFolder();

// The path of the open file F, as the kernel names it (/proc/self/fd), when
// that name still leads to F itself; else empty (no /proc, a file whose name
// went, a name cut short).
std::string NameOfOpenFile(int F, const struct stat& Opened);

// Creates a new file in Folder (ending in a slash, or empty for the current
// folder): a dot, the target's name, a random part and Ending.
FileError CreateFileIn(const std::string& Folder, const std::string& Name, const char* Ending, mode_t Mode,
                       testing::Step Fault, std::string& Made, Fd& Out);

} // namespace linefile::detail

} // namespace rowsmith
