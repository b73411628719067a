// Arbitrary bytes as a CSV file of clock times: see club_drivers.h for what must hold.

#include <cstdio>
#include <cstdlib>

#include "club_drivers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const char* failure = wing::fuzz::DriveClockTimes(data, size)) {
        std::fprintf(stderr, "fuzz_clock_times: %s\n", failure);
        std::abort();
    }
    return 0;
}
