// Linked into the test binaries of files and machine output: with WING_TEST_LOCALE set,
// the whole run takes its locale from the environment before any test starts, as the
// programs take their user's (the command line and Qt call setlocale(LC_ALL, "")), so
// every file, option and JSON text those tests check is checked again under it.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const bool kLocaleTaken = [] {
    const char* wanted = std::getenv("WING_TEST_LOCALE");
    if (wanted == nullptr || *wanted == '\0') return false;
    if (std::setlocale(LC_ALL, "") == nullptr || std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
        // Passing without a decimal comma would prove nothing.
        const char* lang = std::getenv("LANG");
        std::fprintf(stderr, "WING_TEST_LOCALE: no locale %s with a decimal comma here (Debian: locales-all)\n",
                     lang != nullptr ? lang : "(LANG unset)");
        std::exit(1);
    }
    return true;
}();

}  // namespace
