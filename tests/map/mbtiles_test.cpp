/*
 * These tests cover reading raster tiles from MBTiles SQLite files. Each test writes a fixture
 * database into its own temporary folder, then opens it with MbTilesFile::Open, which returns
 * either the open file or a reason string. The tests then query Tile, Info and Covers on the
 * result. They check the XYZ-to-TMS row flip, the size bound on tile blobs, coverage by bounds and
 * zoom range, the reasons a file is refused, and that reading leaves the file on disk untouched.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "map/mbtiles.h"
#include "map/mbtiles_fixture.h"
#include "map/web_mercator.h"

namespace wing {
namespace {

namespace fs = std::filesystem;

class MbTiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's with a unique name and creates the folder, so each test's
        // f.mbtiles stays apart from every other test's and TearDown can delete the whole folder.
        char tmpl[] = "/tmp/wing-mbtiles-XXXXXX";
        m_dir = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Writes the fixture and opens it. A refusal is reported as a test failure with its reason and
    // yields nullptr, so callers ASSERT on the pointer before using it.
    std::unique_ptr<MbTilesFile> Open(const test::MbTilesFixture& fixture) {
        const fs::path path = m_dir / "f.mbtiles";
        fixture.Write(path);
        auto opened = MbTilesFile::Open(path);
        if (auto* problem = std::get_if<std::string>(&opened)) ADD_FAILURE() << *problem;
        return std::holds_alternative<std::string>(opened) ? nullptr : std::move(std::get<0>(opened));
    }
    // The reverse of Open: returns the refusal reason, or an empty string when the file opened.
    // Both helpers write to the same path and overwrite the fixture written before.
    std::string Problem(const test::MbTilesFixture& fixture) {
        // Fresh metadata is written for each case, so the read that follows sees only that case's
        // keys.
        const fs::path path = m_dir / "f.mbtiles";
        fixture.Write(path);
        auto opened = MbTilesFile::Open(path);
        return std::holds_alternative<std::string>(opened) ? std::get<std::string>(opened) : std::string();
    }

    fs::path m_dir;
};

TEST_F(MbTiles, TheTileOfAnXyzNumberIsTheOneStoredUnderItsTmsRow) {
    test::MbTilesFixture fixture;
    fixture.metadata = {{"format", "png"}, {"minzoom", "0"}, {"maxzoom", "7"}};
    // A tile and its mirror row hold different bytes, so a missing flip reads the wrong one.
    fixture.tiles = {{{7, 63, 42}, "london"}, {{7, 63, TmsRow({7, 63, 42})}, "mirror"}, {{0, 0, 0}, "world"}};
    auto file = Open(fixture);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Tile({7, 63, 42}), "london");
    // At zoom 7 rows run from 0 to 127, and row 42 mirrors row 127 - 42 = 85. Each XYZ number must
    // return its own tile, so reading without the flip would swap the two answers.
    EXPECT_EQ(file->Tile({7, 63, 85}), "mirror");
    EXPECT_EQ(file->Tile({0, 0, 0}), "world");
    EXPECT_EQ(file->Tile({7, 64, 42}), std::nullopt);
    // Row 200 lies past 127, the last row at zoom 7, so nothing is found.
    EXPECT_EQ(file->Tile({7, 200, 42}), std::nullopt);
    EXPECT_EQ(file->Info().format, "png");
}

// A tile over the bound is refused unread (a 400 MB blob would be held whole in memory);
// one at the bound is read.
TEST_F(MbTiles, ATileOverTheBoundIsNotRead) {
    test::MbTilesFixture fixture;
    // A tile of exactly kMaxBlobBytes is read whole; one byte more is refused.
    const std::string atBound(MbTilesFile::kMaxBlobBytes, 'a');
    fixture.tiles = {{{3, 1, 1}, atBound}, {{3, 2, 2}, std::string(MbTilesFile::kMaxBlobBytes + 1, 'b')}};
    auto file = Open(fixture);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Tile({3, 1, 1}), atBound);
    // busy starts out true so that the check proves Tile wrote false into it when refusing the
    // oversized tile.
    bool busy = true;
    EXPECT_EQ(file->Tile({3, 2, 2}, &busy), std::nullopt);
    EXPECT_FALSE(busy);
}

TEST_F(MbTiles, BoundsAndZoomRangeDecideWhatTheFileCovers) {
    test::MbTilesFixture fixture;
    // Around Taichung, z 8-12.
    fixture.metadata = {{"format", "jpg"}, {"bounds", "120.4,23.9,121.0,24.4"}, {"minzoom", "8"}, {"maxzoom", "12"}};
    auto file = Open(fixture);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Info().minZoom, 8);
    EXPECT_EQ(file->Info().maxZoom, 12);
    EXPECT_DOUBLE_EQ(file->Info().bounds.west, 120.4);
    const GeoPoint inside{24.15, 120.65};
    // Covering needs both a zoom within minzoom..maxzoom and a tile that overlaps the bounds. The
    // same inside point fails at zooms 7 and 13.
    EXPECT_TRUE(file->Covers(TileAt(inside, 8)));
    EXPECT_TRUE(file->Covers(TileAt(inside, 12)));
    EXPECT_FALSE(file->Covers(TileAt(inside, 7)));
    EXPECT_FALSE(file->Covers(TileAt(inside, 13)));
    EXPECT_FALSE(file->Covers(TileAt({25.1, 121.5}, 10))) << "Taipei lies north-east of the bounds";
    EXPECT_FALSE(file->Covers(TileAt({24.15, 119.9}, 12)));
    // At zoom 8 columns and rows end at 255, so 300 and 900 lie outside the map altogether.
    EXPECT_FALSE(file->Covers({8, 300, 900}));
}

TEST_F(MbTiles, FilesThatCannotServeRasterTilesAreRefusedWithTheirReason) {
    struct Case {
        std::map<std::string, std::string> metadata;
        bool tilesTable;
        const char* said;
    };
    // Each case must be refused with a reason naming the key at fault. The cases are a vector
    // format, west past east, three numbers, unreadable numbers, a fractional or too-high zoom,
    // zooms out of order, and no tiles table.
    for (const Case& c : {Case{{{"format", "pbf"}}, true, "pbf"},
                          Case{{{"bounds", "121,24,120,25"}}, true, "bounds"},
                          Case{{{"bounds", "120,24,121"}}, true, "bounds"},
                          Case{{{"bounds", "a,b,c,d"}}, true, "bounds"},
                          Case{{{"minzoom", "3.5"}}, true, "minzoom"},
                          Case{{{"maxzoom", "22"}}, true, "maxzoom"},
                          Case{{{"minzoom", "9"}, {"maxzoom", "4"}}, true, "minzoom"},
                          Case{{{"format", "png"}}, false, "tiles"}}) {
        test::MbTilesFixture fixture;
        fixture.metadata = c.metadata;
        fixture.withTilesTable = c.tilesTable;
        EXPECT_NE(Problem(fixture).find(c.said), std::string::npos) << c.said << ": " << Problem(fixture);
    }
    std::ofstream(m_dir / "text.mbtiles") << "not a database at all, just some text\n";
    auto notSqlite = MbTilesFile::Open(m_dir / "text.mbtiles");
    // A file that is not SQLite is refused with a reason and does not throw.
    EXPECT_TRUE(std::holds_alternative<std::string>(notSqlite));
    // A name that is not there is said, and no empty database is left in its place.
    auto missing = MbTilesFile::Open(m_dir / "missing.mbtiles");
    EXPECT_TRUE(std::holds_alternative<std::string>(missing));
    EXPECT_FALSE(fs::exists(m_dir / "missing.mbtiles"));
}

TEST_F(MbTiles, ReadingLeavesTheFileAsItWas) {
    test::MbTilesFixture fixture;
    fixture.tiles = {{{3, 1, 2}, std::string("\x89PNG\0\x01", 6)}};
    const fs::path path = m_dir / "f.mbtiles";
    fixture.Write(path);
    auto bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const std::string before = bytes();
    // Only read permission is left, so opening and reading must work without write access. The
    // byte comparison and the checks for journal and WAL files then show that nothing was written.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    {
        auto opened = MbTilesFile::Open(path);
        ASSERT_FALSE(std::holds_alternative<std::string>(opened)) << std::get<std::string>(opened);
        auto& file = std::get<0>(opened);
        EXPECT_EQ(file->Tile({3, 1, 2}), std::string("\x89PNG\0\x01", 6)) << "binary bytes whole, NUL included";
        // With no metadata at all, the format is empty and the zoom range reaches up to
        // kMaxTileZoom.
        EXPECT_EQ(file->Info().format, "");
        EXPECT_EQ(file->Info().maxZoom, kMaxTileZoom);
    }
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(fs::exists(m_dir / "f.mbtiles-journal"));
    EXPECT_FALSE(fs::exists(m_dir / "f.mbtiles-wal"));
}

}  // namespace
}  // namespace wing
