// A bird's track from a file: an archive gives the very records of the download, a GPX
// file from another logger gives fixes as the flight analysis reads them, and a file that
// cannot give a track is named with what is wrong.

#include <gtest/gtest.h>

#include <cmath>

#include "archive/download_archive.h"
#include "logger-sim/flight_log.h"
#include "race/race_fixture.h"
#include "race/track_input.h"

namespace wing {
namespace {

// Unwraps what ReadTrack gives back. When it gives a reason instead of a track, the reason is
// reported as a failure that does not stop the test. An empty RaceTrack is then returned, so the
// caller's size assertion fails cleanly rather than std::get throwing bad_variant_access.
RaceTrack Track(std::variant<RaceTrack, std::string> read) {
    if (const auto* why = std::get_if<std::string>(&read)) ADD_FAILURE() << *why;
    return std::holds_alternative<RaceTrack>(read) ? std::get<RaceTrack>(std::move(read)) : RaceTrack{};
}

// Two segments, the second written first; times with Z, an offset and a fraction.
constexpr char kGpx11[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="another logger" xmlns="http://www.topografix.com/GPX/1/1">
  <rte><rtept lat="1" lon="1"><time>2026-06-13T05:00:00Z</time></rtept></rte>
  <trk><name>Blue</name>
    <trkseg>
      <trkpt lat="50.500000" lon="4.100000"><ele>88.6</ele><time>2026-06-13T08:00:10+02:00</time></trkpt>
      <trkpt lat="-33.912345" lon="-151.212345"><ele>-12</ele><time>2026-06-13T06:00:20.6Z</time></trkpt>
    </trkseg>
    <trkseg>
      <trkpt lat="47.902964" lon="1.909251"><ele>120</ele><time>2026-06-13T05:15:00.000Z</time></trkpt>
    </trkseg>
  </trk>
</gpx>
)";

// The second segment's point is the earliest, so the expected order follows time and not file
// order. 05:15:00Z is 1781327700. 08:00:10+02:00 is 06:00:10Z, which is 2710 s later: 1781330410.
// 06:00:20.6Z rounds to 06:00:21: 1781330421. Altitude 88.6 rounds to 89.
TEST(TrackInput, GpxTrackPointsBecomeFixesInTimeOrder) {
    test::TempFolder dir;
    const RaceTrack track = Track(ReadTrack(dir.Write("blue.gpx", kGpx11)));
    ASSERT_EQ(track.records.size(), 3u);  // the route is not read when there is a track
    struct Expected {
        std::uint32_t time;
        double lat, lon;
        int altitude;
    } expected[] = {
        {1781327700, 47.902964, 1.909251, 120},
        {1781330410, 50.5, 4.1, 89},
        {1781330421, -33.912345, -151.212345, 0},  // 20.6 s to the nearest second; below sea level: 0
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CLogRecord& r = track.records[i];
        EXPECT_EQ(r.kind, 0);
        EXPECT_TRUE(r.IsFix());
        EXPECT_EQ(r.time, expected[i].time);
        // The packed form keeps a ten-thousandth of a minute: within 0.1 m.
        EXPECT_NEAR(r.LatitudeDegrees(), expected[i].lat, 0.00005 / 60);
        EXPECT_NEAR(r.LongitudeDegrees(), expected[i].lon, 0.00005 / 60);
        EXPECT_EQ(r.altitude, expected[i].altitude);
    }
    // A GPX file carries no logger serial, so the serial stays empty, unlike the archive case
    // further down.
    EXPECT_EQ(track.serial, "");
}

TEST(TrackInput, GpxRoutesAreReadWhenThereIsNoTrack) {
    test::TempFolder dir;
    const RaceTrack track = Track(ReadTrack(dir.Write("route.gpx", R"(<?xml version="1.0"?>
<gpx version="1.0" creator="old logger" xmlns="http://www.topografix.com/GPX/1/0">
  <rte>
    <rtept lat="24.1" lon="120.6"><time>2026-06-13T05:15:00Z</time><speed>12.5</speed></rtept>
    <rtept lat="24.2" lon="120.6"><time>2026-06-13T05:25:00Z</time></rtept>
  </rte>
</gpx>)")));
    ASSERT_EQ(track.records.size(), 2u);
    // 12.5 m/s times 3.6 gives 45 km/h.
    EXPECT_EQ(track.records[0].SpeedKmh(), 45);  // GPX 1.0's speed is in m/s
    // 05:25:00 minus 05:15:00 is 600 s. The second point has no speed element and is still kept.
    EXPECT_EQ(track.records[1].time - track.records[0].time, 600u);
}

// Real loggers and phones write points without a time (before the first fix, pause
// markers) or without a position: those are left out and counted, the others kept.
TEST(TrackInput, GpxPointsWithoutATimeOrPositionAreLeftOutAndCounted) {
    // The head is left open. Each case appends its points and then the closing tags when the file
    // is written.
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?><gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>)";
    const std::string timed = R"(<trkpt lat="50.5" lon="4.1"><time>2026-06-13T05:15:00Z</time></trkpt>)";
    const std::string later = R"(<trkpt lat="50.6" lon="4.2"><time>2026-06-13T05:16:00Z</time></trkpt>)";
    const std::string untimed = R"(<trkpt lat="50.5" lon="4.1"><ele>12</ele></trkpt>)";
    // A longitude of 999 is beyond any real longitude, so this point counts as having no usable
    // position even though it has a time.
    const std::string pause = R"(<trkpt lat="0" lon="999"><time>2026-06-13T05:15:30Z</time></trkpt>)";
    // An empty time element is counted apart from a missing one, as a time that could not be read.
    const std::string emptyTime = R"(<trkpt lat="50.5" lon="4.1"><time></time></trkpt>)";
    struct Case {
        std::string points;
        std::size_t kept;
        std::string note;
    } cases[] = {
        {timed + later, 2, ""},
        {untimed + timed + untimed + later + untimed, 2, "3 of 5 points had no time and were left out"},
        {timed + pause + later, 2, "1 of 3 points had no usable position and were left out"},
        {untimed + timed + pause + emptyTime + later, 2,
         "3 of 5 points were left out (1 no time, 1 a time that could not be read, 1 no usable position)"},
    };
    test::TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        const RaceTrack track = Track(ReadTrack(dir.Write("phone.gpx", head + c.points + "</trkseg></trk></gpx>")));
        ASSERT_EQ(track.records.size(), c.kept);
        // In every case the points kept are timed and later, so both times are fixed. 05:15:00Z is
        // 1781327700, and 05:16:00Z is 60 s on. The latitude check shows the pause point, timed
        // between them, did not slip in.
        EXPECT_EQ(track.records[0].time, 1781327700u);
        EXPECT_EQ(track.records[1].time, 1781327760u);
        EXPECT_NEAR(track.records[1].LatitudeDegrees(), 50.6, 1e-6);
        // The note is empty when nothing was left out, and otherwise gives the counts by reason.
        EXPECT_EQ(track.leftOut, c.note);
    }
}

// What RFC 3339 allows: any number of fraction digits, lower-case 't' and 'z'; a file
// declared in a single-byte code set other than Latin-1.
TEST(TrackInput, GpxTimesAreReadAsRfc3339AllowsThem) {
    // The name holds a single byte above 0x7F that is not valid UTF-8 on its own. The file only
    // parses if the declared single-byte encoding is honoured.
    const std::string head = R"(<?xml version="1.0" encoding="windows-1252"?><gpx version="1.0"><trk><name>Caf)"
                             "\xe9" R"(</name><trkseg>)";
    auto point = [](const char* time) { return std::string(R"(<trkpt lat="1" lon="2"><time>)") + time + "</time></trkpt>"; };
    test::TempFolder dir;
    // A twelve-digit fraction is accepted and rounded down to 05:15:00 (1781327700). Lower-case
    // 't' and 'z' with .6 rounds up to 1781327761. Surrounding spaces are trimmed, and
    // 07:17:00+02:00 is 05:17:00Z, 1781327820.
    const RaceTrack track = Track(ReadTrack(dir.Write(
        "rfc.gpx", head + point("2026-06-13T05:15:00.123456789012Z") + point("2026-06-13t05:16:00.6z") +
                       point(" 2026-06-13T07:17:00+02:00 ") + "</trkseg></trk></gpx>")));
    ASSERT_EQ(track.records.size(), 3u);
    EXPECT_EQ(track.records[0].time, 1781327700u);
    EXPECT_EQ(track.records[1].time, 1781327761u);
    EXPECT_EQ(track.records[2].time, 1781327820u);
    EXPECT_EQ(track.leftOut, "");
}

TEST(TrackInput, ArchiveGivesTheDownloadsRecords) {
    sim::FlightSpec flight;
    flight.seed = 7;
    flight.distanceKm = 40;
    // Some records are not fixes, so the comparison below also covers records whose kind is not a
    // fix.
    flight.nonFixPercent = 5;
    ArchivedDownload download;
    download.serial = L"WG1507A0042";
    download.downloadedUtc = 1781400000;
    download.timeZone = "Europe/Brussels";
    for (const auto& slot : sim::GenerateFlightLog(flight)) download.rawSlots.push_back(slot);

    test::TempFolder dir;
    const RaceTrack track = Track(ReadTrack(dir.Write("bird.wing", EncodeArchive(download))));
    // The reference is the archive's own decoding of the download. The reader must give the same
    // records field by field, in the same order.
    const CLogRecordList expected = RecordsOf(download);
    ASSERT_EQ(track.records.size(), expected.size());
    // Guards against a comparison that passes because both lists are nearly empty.
    ASSERT_GT(expected.size(), 50u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const CLogRecord &a = track.records[i], &b = expected[i];
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.time, b.time);
        EXPECT_EQ(a.latitude, b.latitude);
        EXPECT_EQ(a.longitude, b.longitude);
        EXPECT_EQ(a.debugStatus, b.debugStatus);
        EXPECT_EQ(a.speed, b.speed);
        EXPECT_EQ(a.altitude, b.altitude);
    }
    // The serial is stored as a wide string and comes back as a narrow one.
    EXPECT_EQ(track.serial, "WG1507A0042");
}

// Each message is checked only for the listed parts as substrings, so a message may carry more
// detail than the parts given.
TEST(TrackInput, FilesThatGiveNoTrackAreNamedWithTheReason) {
    const std::string head = R"(<?xml version="1.0"?><gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1">)";
    struct Case {
        const char* name;
        std::string text;  // empty: the file is not made
        std::vector<std::string> said;
    } cases[] = {
        {"gone.gpx", "", {"gone.gpx: missing"}},
        {"no-time.gpx",
         head + "<trk><trkseg>\n<trkpt lat=\"1\" lon=\"2\"><ele>5</ele></trkpt>\n"
                "<trkpt lat=\"1\" lon=\"2\"><ele>5</ele></trkpt>\n</trkseg></trk></gpx>",
         {"no-time.gpx: track point 1 (line 2): no time", "no track point can be used"}},
        {"old.gpx", head + "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>1969-07-20T20:17:40Z</time></trkpt></trkseg></trk></gpx>",
         {"old.gpx: track point 1", "a time before 1970 (\"1969-07-20T20:17:40Z\")"}},
        {"entities.gpx",
         "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
         "<gpx version=\"1.1\"><trk><name>&b;</name></trk></gpx>",
         {"entities.gpx: neither an archive nor a GPX file (it declares entities)"}},
        {"bad-time.gpx", head + "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>yesterday</time></trkpt></trkseg></trk></gpx>",
         {"bad-time.gpx: track point 1", "yesterday"}},
        {"off.gpx", head + "<rte><rtept lat=\"91\" lon=\"2\"><time>2026-06-13T05:15:00Z</time></rtept></rte></gpx>",
         {"off.gpx: route point 1", "off the globe"}},
        {"no-lat.gpx", head + "<trk><trkseg><trkpt lon=\"2\"><time>2026-06-13T05:15:00Z</time></trkpt></trkseg></trk></gpx>",
         {"no-lat.gpx: track point 1", "no lat and lon"}},
        {"empty.gpx", head + "<wpt lat=\"1\" lon=\"2\"/></gpx>", {"empty.gpx: no track or route points"}},
        {"v2.gpx", R"(<gpx version="2.0"><trk/></gpx>)", {"v2.gpx: GPX version 2.0"}},
        {"cut.gpx", head + "<trk><trkseg><trkpt lat=\"1\"", {"cut.gpx: neither an archive nor a GPX file", "line 1"}},
        {"kml.gpx", "<kml><Document/></kml>", {"kml.gpx: neither an archive nor a GPX file"}},
        {"deep.gpx", head + [] { std::string deep; for (int i = 0; i < 5000; ++i) deep += "<e>"; return deep; }(),
         {"deep.gpx: neither an archive nor a GPX file (nested deeper than 100 elements)"}},
        {"cut.wing", "WING-ARCHIVE 2\nserial: X\n", {"cut.wing: "}},
    };
    test::TempFolder dir;
    // A link that loops, and a file far larger than any track (sparse: it takes no disk).
    std::filesystem::create_symlink("loop-b.gpx", dir.Path() / "loop-a.gpx");
    std::filesystem::create_symlink("loop-a.gpx", dir.Path() / "loop-b.gpx");
    // 65 << 20 bytes is 65 MiB, one MiB over the 64 MiB limit named in the expected message.
    std::filesystem::resize_file(dir.Write("huge.gpx", head), std::uintmax_t{65} << 20);
    // These files already exist with empty text. They get their own loop because the loop below
    // treats empty text as a file to leave uncreated.
    const Case made[] = {{"loop-a.gpx", "", {"loop-a.gpx: a link that loops"}},
                         {"huge.gpx", "", {"huge.gpx: 65 MiB, larger than any track (at most 64 MiB)"}}};
    for (const auto& c : made) {
        SCOPED_TRACE(c.name);
        const auto read = ReadTrack(dir.Path() / c.name);
        // An ASSERT here ends the whole test, so a file that yields a track stops every later
        // case.
        ASSERT_TRUE(std::holds_alternative<std::string>(read));
        for (const auto& part : c.said) EXPECT_NE(std::get<std::string>(read).find(part), std::string::npos) << std::get<std::string>(read);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty text leaves the path uncreated, which is how the missing-file case arises.
        const auto path = c.text.empty() ? dir.Path() / c.name : dir.Write(c.name, c.text);
        const auto read = ReadTrack(path);
        ASSERT_TRUE(std::holds_alternative<std::string>(read));
        for (const auto& part : c.said) EXPECT_NE(std::get<std::string>(read).find(part), std::string::npos) << std::get<std::string>(read);
    }
}

}  // namespace
}  // namespace wing
