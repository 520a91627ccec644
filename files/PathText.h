// File paths as text and back. On Linux a path is bytes: as text it is read
// as UTF-8, and each byte that does not decode becomes U+DC00 + byte, so the
// exact bytes come back (an old EUC-JP or Latin-1 name is opened, and saved
// to, as the very file it names).
#pragma once

#include <string>
#include <string_view>

namespace rowsmith {

namespace linefile {

std::u16string PathToText(std::string_view Bytes);
std::string TextToPath(std::u16string_view Text);

// Path made absolute against the current folder by putting the folder in
// front of a relative path; nothing else changes ("..", "." and links stay,
// for the kernel to follow as it would). Unchanged when the current folder
// cannot be named.
std::string AbsolutePath(const std::string& Path);

} // namespace linefile

} // namespace rowsmith
