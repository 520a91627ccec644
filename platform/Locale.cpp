/*
 * Applies the environment's locale and keeps its character set in a static that stays "UTF-8" when
 * nl_langinfo gives null or empty.
 */
#include "platform/Locale.h"

#include <clocale>
#include <langinfo.h>

namespace rowsmith {

namespace platform {

namespace {
std::string& charset() {
    static std::string c = "UTF-8";
    return c;
}
} // namespace

void InitLocale() {
    std::setlocale(LC_ALL, "");
    const char* c = nl_langinfo(CODESET);
    if (c && *c)
        charset() = c;
}

std::string LocaleCharset() {
    return charset();
}

} // namespace platform

} // namespace rowsmith
