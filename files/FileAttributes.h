// The extended attributes of a file, POSIX ACLs among them
// (system.posix_acl_access): read whole, and given whole to another file.
#pragma once

#include <map>
#include <string>

namespace rowsmith {

namespace linefile::detail {

using Attributes = std::map<std::string, std::string>;

// Every attribute of the file at Path (F < 0) or open as F. A file system
// without attributes gives none. False, with errno set, when one cannot be read.
bool ReadAttributes(const char* Path, int F, Attributes& Out);
// Gives F exactly the attributes Wanted: removes the others (a new file can
// inherit an ACL from its folder) and sets those that differ.
bool SetAttributes(int F, const Attributes& Wanted);

} // namespace linefile::detail

} // namespace rowsmith
