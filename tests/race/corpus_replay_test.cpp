// Replays the committed fuzz corpora of the race file, GPX, club file and clock times
// readers through the fuzz targets' own drivers, so every ordinary test run covers the
// seeds and every input that once found a fault.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "../../fuzz/club_drivers.h"
#include "../../fuzz/race_drivers.h"
#include "support/files.h"

namespace wing {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Corpus(const char* target) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(fs::path(WING_FUZZ_CORPUS_DIR) / target))
        files[entry.path().filename().string()] = test::ReadWhole(entry.path());
    return files;
}

const std::uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

TEST(CorpusReplay, RaceFileInputsKeepEveryInvariant) {
    const auto corpus = Corpus("fuzz_race_file");
    ASSERT_FALSE(corpus.empty());
    for (const auto& [name, text] : corpus) {
        const char* failure = fuzz::DriveRaceFile(Bytes(text), text.size());
        EXPECT_EQ(failure, nullptr) << name << ": " << failure;
        // The seeds (the fuzzer's own finds carry hashes) named ok_ are races; the others are refused.
        if (name.ends_with(".json")) {
            const auto decoded = DecodeRace(text);
            EXPECT_EQ(std::holds_alternative<Race>(decoded), name.starts_with("ok_"))
                << name << ": " << (std::holds_alternative<Race>(decoded) ? "read" : std::get<std::string>(decoded));
        }
    }
}

TEST(CorpusReplay, GpxInputsKeepEveryInvariant) {
    const auto corpus = Corpus("fuzz_gpx");
    ASSERT_FALSE(corpus.empty());
    for (const auto& [name, text] : corpus) {
        const char* failure = fuzz::DriveGpx(Bytes(text), text.size());
        EXPECT_EQ(failure, nullptr) << name << ": " << failure;
        if (name.ends_with(".gpx")) {
            std::istringstream in(text);
            const auto read = ReadGpx(in, name);
            EXPECT_EQ(std::holds_alternative<RaceTrack>(read), name.starts_with("ok_"))
                << name << ": " << (std::holds_alternative<RaceTrack>(read) ? "read" : std::get<std::string>(read));
        }
    }
}

TEST(CorpusReplay, ClubFileAndClockTimesInputsKeepEveryInvariant) {
    for (const char* target : {"fuzz_club_file", "fuzz_clock_times"}) {
        const bool club = std::string(target) == "fuzz_club_file";
        const auto corpus = Corpus(target);
        ASSERT_FALSE(corpus.empty()) << target;
        for (const auto& [name, text] : corpus) {
            const char* failure = club ? fuzz::DriveClubFile(Bytes(text), text.size()) : fuzz::DriveClockTimes(Bytes(text), text.size());
            EXPECT_EQ(failure, nullptr) << name << ": " << failure;
            if (!name.starts_with("ok_") && !name.starts_with("bad_")) continue;  // the fuzzer's own finds
            const bool read = club ? DecodeClub(text).index() == 0
                                   : DecodeClockTimes(text, fuzz::ClockTimesRace(), name).index() == 0;
            EXPECT_EQ(read, name.starts_with("ok_")) << target << "/" << name;
        }
    }
}

}  // namespace
}  // namespace wing
