// The simulator's command line.

#include "logger-sim/sim_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace wing::sim {
namespace {

// Parses one argument list and returns the result. A parse failure counts as a test failure and
// prints the error text, yet the partly filled options are still returned so the caller's checks
// go on running.
SimOptions Parse(std::vector<std::string> args) {
    SimOptions o;
    std::string error;
    EXPECT_TRUE(ParseSimOptions(args, o, error)) << error;
    return o;
}

TEST(SimOptions, DeviceAndLogSettings) {
    // Both spellings appear: "--name value" and "--name=value" are read alike, a value that starts
    // with a minus such as "-7200" is taken as the value, and flags such as "--cross-midnight" or
    // "--no-pacing" take no value.
    SimOptions o = Parse({"--com", "12345", "--sn=AB 12", "--fw-version", "2.0.1.255", "--battery", "63",
                          "--switch", "2", "--record-mode=3", "--start-type", "1", "--reserved-start", "1430464200",
                          "--clock-offset", "-7200", "--set-mode-skew", "60", "--seed", "9", "--slots", "2048",
                          "--distance", "412.5", "--log-mode", "1", "--cross-midnight", "--zero-fix",
                          "--nonfix-percent", "0", "--satellite-every", "0", "--no-pacing", "--frame-log", "-"});
    const SimConfig& c = o.config;
    EXPECT_EQ(c.comNumber, 12345);
    EXPECT_EQ(c.serialNumber, "AB 12");
    EXPECT_EQ(c.version, 0x020001FFu);
    EXPECT_EQ(c.battery, 63);
    EXPECT_EQ(c.switchPos, 2);
    EXPECT_EQ(c.recordMode, 3);
    EXPECT_EQ(c.startType, 1);
    EXPECT_EQ(c.reservedStart, 1430464200u);
    EXPECT_EQ(c.clockOffset, -7200);
    EXPECT_EQ(c.setModeTimeSkew, 60);
    EXPECT_EQ(c.flight.seed, 9u);
    EXPECT_EQ(c.flight.slots, 2048);
    EXPECT_DOUBLE_EQ(c.flight.distanceKm, 412.5);
    EXPECT_EQ(c.flight.recordMode, 1);
    EXPECT_TRUE(c.flight.crossMidnight);
    EXPECT_TRUE(c.flight.zeroFix);
    EXPECT_EQ(c.flight.satelliteEvery, 0);
    EXPECT_FALSE(c.pacing);
    EXPECT_EQ(o.frameLog, "-");

    // The serial mode and port registration each have a flag of their own, and each is checked
    // with nothing else given.
    EXPECT_EQ(Parse({"--old-firmware"}).config.serialMode, SerialNumberMode::OldFirmware);
    EXPECT_EQ(Parse({"--no-sn"}).config.serialMode, SerialNumberMode::None);
    EXPECT_FALSE(Parse({"--no-register"}).config.registerPort);
    // "--empty-log" gives a record list that exists but holds nothing, which differs from having
    // no list at all.
    auto empty = Parse({"--empty-log"}).config.records;
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(SimOptions, FaultSettings) {
    SimOptions o = Parse({"--refuse", "1.3:5", "--refuse=2.0:6:2", "--drop", "3", "--corrupt", "2@3.0",
                          "--duplicate", "5@1.0", "--garbage", "7", "--split", "4:5", "--delay", "250",
                          "--board-missing", "1.5:4", "--hangup-after", "3", "--fault-seed", "77"});
    const Faults& f = o.config.faults;
    // Options add up when repeated: each "--refuse" appends one refusal, in command-line order.
    ASSERT_EQ(f.refusals.size(), 2u);
    // "1.3:5" means command 1, sub 3, reply code 5. With no third field, times stays 0, while
    // "2.0:6:2" sets it to 2.
    EXPECT_EQ(f.refusals[0].command, 1);
    EXPECT_EQ(f.refusals[0].sub, 3);
    EXPECT_EQ(f.refusals[0].code, 5);
    EXPECT_EQ(f.refusals[0].times, 0);
    EXPECT_EQ(f.refusals[1].times, 2);
    // Drop, corrupt and duplicate faults share one list in the order they were given.
    ASSERT_EQ(f.replyFaults.size(), 3u);
    EXPECT_EQ(f.replyFaults[0].kind, ReplyFaultKind::Drop);
    EXPECT_EQ(f.replyFaults[0].every, 3);
    EXPECT_EQ(f.replyFaults[0].command, -1);
    EXPECT_EQ(f.replyFaults[1].kind, ReplyFaultKind::Corrupt);
    EXPECT_EQ(f.replyFaults[1].command, 3);
    EXPECT_EQ(f.replyFaults[1].sub, 0);
    EXPECT_EQ(f.replyFaults[2].kind, ReplyFaultKind::Duplicate);
    EXPECT_EQ(f.replyFaults[2].every, 5);
    EXPECT_EQ(f.garbageBytes, 7);
    // In "4:5" the first number is the largest chunk in bytes and the second is the pause between
    // chunks in milliseconds.
    EXPECT_EQ(f.splitMaxChunk, 4);
    EXPECT_EQ(f.splitDelayMs, 5);
    EXPECT_EQ(f.replyDelayMs, 250);
    EXPECT_DOUBLE_EQ(f.boardMissingFrom, 1.5);
    EXPECT_DOUBLE_EQ(f.boardMissingTo, 4);
    EXPECT_EQ(f.hangUpAfterPages, 3);
    EXPECT_EQ(o.config.faultSeed, 77u);
    // When board-missing is given a single number, the range has no end, which is stored as -1.
    EXPECT_DOUBLE_EQ(Parse({"--board-missing", "2"}).config.faults.boardMissingTo, -1);

    const Faults shaped = Parse({"--extra-data", "120:3@3.0", "--extra-data=0", "--overcount", "64"}).config.faults;
    ASSERT_EQ(shaped.replyFaults.size(), 2u);
    EXPECT_EQ(shaped.replyFaults[0].kind, ReplyFaultKind::Reshape);
    EXPECT_EQ(shaped.replyFaults[0].extraBytes, 120);
    EXPECT_EQ(shaped.replyFaults[0].every, 3);
    EXPECT_EQ(shaped.replyFaults[0].command, 3);
    EXPECT_EQ(shaped.replyFaults[0].sub, 0);
    EXPECT_EQ(shaped.replyFaults[1].extraBytes, 0);
    EXPECT_EQ(shaped.replyFaults[1].every, 1);
    EXPECT_EQ(shaped.replyFaults[1].command, -1);
    EXPECT_EQ(shaped.overcount, 64);
}

TEST(SimOptions, RecordsFileHoldsWholeSlots) {
    std::string path = ::testing::TempDir() + "sim-records.bin";
    {
        std::ofstream out(path, std::ios::binary);
        // The 32 bytes hold 0 to 31 and make two slots of 16, so byte 15 of slot 1 is the last
        // byte of the file, 31.
        for (int i = 0; i < 32; ++i) out.put(static_cast<char>(i));
    }
    auto records = Parse({"--records", path}).config.records;
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[1][15], 31);
    {
        // One more byte leaves 33, which is not a whole number of slots, so the file is refused.
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.put('x');
    }
    SimOptions o;
    std::string error;
    EXPECT_FALSE(ParseSimOptions({"--records", path}, o, error));
    // The file is removed only here: an ASSERT that fails above returns early and leaves the file
    // behind.
    std::remove(path.c_str());
}

TEST(SimOptions, RouteSettings) {
    const SimConfig c = Parse({"--fly-from", "47.9,1.9", "--fly-to=50.8075,4.938", "--speed", "1312.5",
                               "--start", "2026-06-14T07:15:00+02:00", "--rest", "100:30", "--rest=250.5:12",
                               "--lost-at", "300"})
                            .config;
    // Giving both ends makes a route. Rests and the lost point come only from their own options.
    ASSERT_TRUE(c.flight.route);
    const FlightRoute& r = *c.flight.route;
    EXPECT_EQ(std::vector<double>({r.fromLat, r.fromLon, r.toLat, r.toLon}), std::vector<double>({47.9, 1.9, 50.8075, 4.938}));
    EXPECT_DOUBLE_EQ(r.metresPerMinute, 1312.5);
    ASSERT_EQ(r.rests.size(), 2u);
    EXPECT_DOUBLE_EQ(r.rests[1].atKm, 250.5);
    EXPECT_EQ(r.rests[1].minutes, 12);
    EXPECT_EQ(r.lostAtKm, 300.0);
    // The "+02:00" offset is subtracted from the local time, so this value equals the "05:15:00Z"
    // form and the plain seconds count checked below.
    EXPECT_EQ(c.flight.startTime, 1781414100u);

    EXPECT_EQ(Parse({"--start", "1781414100"}).config.flight.startTime, 1781414100u) << "seconds since 1970";
    EXPECT_EQ(Parse({"--start", "2026-06-14T05:15:00Z"}).config.flight.startTime, 1781414100u);
    const SimConfig plain = Parse({"--fly-from", "47.9,1.9", "--fly-to", "-33.5,-70.25"}).config;
    ASSERT_TRUE(plain.flight.route);
    // With no "--speed", no "--rest" and no "--lost-at", the route flies at 1200 metres a minute,
    // never rests and is never lost.
    EXPECT_DOUBLE_EQ(plain.flight.route->metresPerMinute, 1200) << "the default speed";
    EXPECT_TRUE(plain.flight.route->rests.empty());
    EXPECT_FALSE(plain.flight.route->lostAtKm);
    EXPECT_FALSE(Parse({"--seed", "2"}).config.flight.route) << "no route: the seed's region";
}

TEST(SimOptions, RejectsBadArguments) {
    // Each list must fail on its own. Cases: values just out of range (port 0, battery 64, record
    // mode 4, start type 2, slots 2049); a version without exactly four parts of at most 255;
    // fault specs missing a field or with a zero count; an unknown option; a value on a flag;
    // trailing text after a number; a file that cannot be read. Route cases: coordinates needing
    // two numbers within range; route options given without a route; ends that coincide; too low a
    // speed; a rest or lost point beyond the route, out of order or lasting zero; distance or
    // zero-fix given with a route.
    const std::vector<std::vector<std::string>> bad = {
        {"--com", "0"},         {"--com"},                 {"--com", "x"},          {"--battery", "64"},
        {"--record-mode", "4"}, {"--start-type", "2"},     {"--slots", "2049"},     {"--fw-version", "1.2.3"},
        {"--fw-version", "1.2.3.256"}, {"--refuse", "1:5"}, {"--refuse", "1.3"},    {"--refuse", "1.3:5:0"},
        {"--drop", "0"},        {"--drop", "2@x"},         {"--split", "0"},        {"--split", "4:5:6"},
        {"--board-missing", "5:4"}, {"--distance", "-1"},  {"--nonfix-percent", "101"}, {"--records", "/nonexistent"},
        {"--bogus"},            {"--no-pacing=1"},         {"--seed", "12abc"},
        {"--extra-data", "1009"}, {"--extra-data", "8:0"},  {"--extra-data", "8@3"}, {"--overcount", "-1"},
        // Routes: both ends, in range, and the options that belong to one.
        {"--fly-from", "50.8"}, {"--fly-from", "91,4"}, {"--fly-from", "50,181"}, {"--fly-from", "50,8,4,9"},
        {"--fly-from", "50,4"}, {"--speed", "1200"}, {"--rest", "10:5"}, {"--lost-at", "10"},
        {"--fly-from", "50,4", "--fly-to", "50,4"},
        {"--fly-from", "50,4", "--fly-to", "51,4", "--speed", "50"},
        {"--fly-from", "50,4", "--fly-to", "51,4", "--lost-at", "200"},
        {"--fly-from", "50,4", "--fly-to", "51,4", "--lost-at", "0"},
        {"--fly-from", "50,4", "--fly-to", "51,4", "--rest", "120:5"},
        {"--fly-from", "50,4", "--fly-to", "51,4", "--rest", "50:5", "--rest", "20:5"},
        {"--fly-from", "50,4", "--fly-to", "51,4", "--rest", "20"},
        {"--fly-from", "50,4", "--fly-to", "51,4", "--rest", "20:0"},
        {"--fly-from", "50,4", "--fly-to", "51,4", "--distance", "100"},
        {"--fly-from", "50,4", "--fly-to", "51,4", "--zero-fix"},
        {"--start", "yesterday"}, {"--start", "2026-06-14"}, {"--start", "0"},
    };
    // Every case starts from fresh options. The message names the first argument, and a refusal
    // must always come with error text.
    for (const auto& args : bad) {
        SimOptions o;
        std::string error;
        EXPECT_FALSE(ParseSimOptions(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace wing::sim
