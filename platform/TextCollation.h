// Compare mode 1 of the line list: a case-insensitive collation for the
// user's locale.
#pragma once

namespace rowsmith {

namespace platform {

// Hands the line list a case-insensitive QCollator for the system locale.
void InstallTextCompare();

} // namespace platform

} // namespace rowsmith
