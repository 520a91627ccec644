// The user's locale as the process found it at start-up.
#pragma once

#include <string>

namespace rowsmith {

namespace platform {

// Takes the locale from the environment (setlocale(LC_ALL, "")) and records
// its character set. Called once in main, before the toolkit starts.
void InitLocale();

// The recorded character set as nl_langinfo(CODESET) names it ("UTF-8",
// "EUC-JP", "ANSI_X3.4-1968"...); "UTF-8" when InitLocale never ran.
std::string LocaleCharset();

} // namespace platform

} // namespace rowsmith
