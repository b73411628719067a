// Arbitrary bytes as a race file's text: see race_drivers.h for what must hold.

#include <cstdio>
#include <cstdlib>

#include "race_drivers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const char* failure = wing::fuzz::DriveRaceFile(data, size)) {
        std::fprintf(stderr, "fuzz_race_file: %s\n", failure);
        std::abort();
    }
    return 0;
}
