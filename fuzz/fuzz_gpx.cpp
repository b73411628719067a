// Arbitrary bytes as a GPX file: see race_drivers.h for what must hold.

#include <cstdio>
#include <cstdlib>

#include "race_drivers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const char* failure = wing::fuzz::DriveGpx(data, size)) {
        std::fprintf(stderr, "fuzz_gpx: %s\n", failure);
        std::abort();
    }
    return 0;
}
