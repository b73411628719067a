// Arbitrary bytes as a club file's text: see club_drivers.h for what must hold.

#include <cstdio>
#include <cstdlib>

#include "club_drivers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const char* failure = wing::fuzz::DriveClubFile(data, size)) {
        std::fprintf(stderr, "fuzz_club_file: %s\n", failure);
        std::abort();
    }
    return 0;
}
