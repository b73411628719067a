// The map's tiles from a server on loopback and from MBTiles files: what is asked, how
// often, with what, and what comes back where.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "framework/map_view.h"
#include "framework/qt_test_env.h"
#include "framework/tile_source.h"
#include "map/mbtiles_fixture.h"
#include "map/web_mercator.h"
#include "support/tile_server.h"


namespace wing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PumpUntil;
using test::TileRgb;
using test::TileServer;

// A 5 x 4 block of tiles around Taichung at zoom 10.
std::vector<TileId> Block(int z = 10, int columns = 5, int rows = 4) {
    const TileId corner = TileAt({24.15, 120.65}, z);
    std::vector<TileId> tiles;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) tiles.push_back({z, corner.x + x, corner.y + y});
    return tiles;
}

// Waits until every tile is in memory, retries included.
bool AllIn(TileSource& source, const std::vector<TileId>& tiles, std::chrono::milliseconds within = 20s) {
    source.Want(tiles);
    return PumpUntil([&] { return std::all_of(tiles.begin(), tiles.end(), [&](auto& t) { return source.Tile(t); }); },
                     within);
}

class MapTiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/wing-tiles-XXXXXX";
        m_dir = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    TileSourceOptions Options(const QString& urlTemplate) const {
        TileSourceOptions options;
        options.map.tileUrl = urlTemplate.toStdString();
        options.map.offline = 0;
        options.cacheFolder = m_dir / "cache";
        return options;
    }
    // Asks for the tiles and waits until each has arrived or will not come.
    static bool Load(TileSource& source, const std::vector<TileId>& tiles) {
        source.Want(tiles);
        return PumpUntil([&] { return std::all_of(tiles.begin(), tiles.end(), [&](auto& t) { return source.Settled(t); }); },
                         20s);
    }
    // The colour of a tile (0 when it is not there).
    static QRgb Centre(const QImage* image) { return image ? image->pixel(image->width() / 4, image->height() / 2) : 0; }

    fs::path m_dir;
};

TEST_F(MapTiles, DownloadsNameTheProgramRunTwoAtATheMostAndLandWhereTheyBelong) {
    TileServer server;
    TileSource source(Options(server.UrlTemplate()));
    const auto tiles = Block();
    ASSERT_TRUE(Load(source, tiles));
    EXPECT_EQ(server.requests, static_cast<int>(tiles.size()));
    EXPECT_LE(server.maxUnderWay, 2);
    EXPECT_LE(server.maxOpen, 2);
    EXPECT_EQ(server.maxUnderWay, 2) << "the two downloads do run side by side";
    for (const std::string& agent : server.userAgents) EXPECT_EQ(agent, "wing-utility/" + std::string(WING_VERSION));
    for (const TileId& tile : tiles) {
        const QImage* image = source.Tile(tile);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(Centre(image), TileRgb(tile)) << tile.x << "/" << tile.y;
    }
    EXPECT_FALSE(source.Failed());
}

// Two map windows (a race window and a flight window opened from it) share the two
// downloads: the limit is the program's.
TEST_F(MapTiles, TwoAtATheMostForTheWholeProgramHoweverManyViews) {
    TileServer server;
    server.delayMs = 40;
    TileSource race(Options(server.UrlTemplate())), flight(Options(server.UrlTemplate()));
    const auto one = Block(10, 4, 3), other = Block(12, 4, 3);
    race.Want(one);
    flight.Want(other);
    ASSERT_TRUE(AllIn(race, one));
    ASSERT_TRUE(AllIn(flight, other));
    EXPECT_EQ(server.requests, static_cast<int>(one.size() + other.size()));
    EXPECT_EQ(server.maxUnderWay, 2);
    EXPECT_LE(server.maxOpen, 2);
    int firstOfOther = -1, lastOfOne = -1;
    for (int i = 0; i < static_cast<int>(server.asked.size()); ++i) {
        if (server.asked[i].z == 12 && firstOfOther < 0) firstOfOther = i;
        if (server.asked[i].z == 10) lastOfOne = i;
    }
    EXPECT_LT(firstOfOther, lastOfOne) << "the two views are served in turn, neither waits for the other";
}

TEST_F(MapTiles, OnlyTheTilesStillWantedAreFetched) {
    TileServer server;
    server.delayMs = 50;
    TileSource source(Options(server.UrlTemplate()));
    source.Want(Block(10, 8, 8));
    // The view moves on at once: of the first 64 only those already under way are fetched.
    const auto now = Block(12, 2, 2);
    ASSERT_TRUE(Load(source, now));
    test::PumpFor(200ms);
    int old = 0;
    for (const TileId& t : server.asked) old += t.z == 10;
    EXPECT_LE(old, 2);
    EXPECT_EQ(server.requests, old + 4);
}

TEST_F(MapTiles, ASecondViewOfTheSameAreaComesFromTheDiskCacheWithNoRequest) {
    TileServer server;
    const auto tiles = Block();
    {
        TileSource first(Options(server.UrlTemplate()));
        ASSERT_TRUE(Load(first, tiles));
    }
    ASSERT_EQ(server.requests, static_cast<int>(tiles.size()));
    EXPECT_FALSE(fs::is_empty(m_dir / "cache"));
    TileSource second(Options(server.UrlTemplate()));
    ASSERT_TRUE(Load(second, tiles));
    EXPECT_EQ(server.requests, static_cast<int>(tiles.size()));
    for (const TileId& tile : tiles) EXPECT_EQ(Centre(second.Tile(tile)), TileRgb(tile));
}

TEST_F(MapTiles, StaleTilesAreRevalidatedA304KeepsTheCachedOneANewVersionReplacesIt) {
    TileServer server;
    server.cacheControl = "no-cache";
    const auto tiles = Block(10, 2, 2);
    {
        TileSource first(Options(server.UrlTemplate()));
        ASSERT_TRUE(Load(first, tiles));
    }
    {
        TileSource again(Options(server.UrlTemplate()));
        ASSERT_TRUE(Load(again, tiles));
        EXPECT_EQ(server.requests, 8);
        EXPECT_EQ(server.notModified, 4);
        for (const TileId& tile : tiles) EXPECT_EQ(Centre(again.Tile(tile)), TileRgb(tile));
    }
    server.version = 1;
    TileSource changed(Options(server.UrlTemplate()));
    ASSERT_TRUE(Load(changed, tiles));
    EXPECT_EQ(server.notModified, 4);
    for (const TileId& tile : tiles) EXPECT_EQ(Centre(changed.Tile(tile)), TileRgb(tile, 1));
}

TEST_F(MapTiles, TheDiskCacheKeepsToItsCapDroppingTheOldestFirst) {
    TileServer server;
    server.noisy = true;  // about 190 kB a tile
    auto options = Options(server.UrlTemplate());
    options.map.cacheMiB = 1;
    const auto tiles = Block(10, 5, 4);
    {
        TileSource source(options);
        // One at a time, so "oldest" is well defined.
        for (const TileId& tile : tiles) ASSERT_TRUE(Load(source, {tile}));
    }
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(m_dir / "cache"))
        if (entry.is_regular_file()) bytes += entry.file_size();
    EXPECT_LE(bytes, 1u << 20);
    EXPECT_GT(bytes, 1u << 19) << "what fits is kept";
    const int before = server.requests;
    TileSource again(options);
    ASSERT_TRUE(Load(again, {tiles.back()}));
    EXPECT_EQ(server.requests, before) << "the newest tile is still on disk";
    ASSERT_TRUE(Load(again, {tiles.front()}));
    EXPECT_EQ(server.requests, before + 1) << "the oldest was dropped";
}

TEST_F(MapTiles, TheMemoryCacheKeepsToItsCap) {
    TileServer server;
    auto options = Options(server.UrlTemplate());
    options.memoryBytes = 8 * kTilePixels * kTilePixels * 4;
    TileSource source(options);
    const auto tiles = Block(10, 6, 5);
    for (std::size_t i = 0; i < tiles.size(); i += 3) {
        ASSERT_TRUE(Load(source, {tiles.begin() + i, tiles.begin() + i + 3}));
        EXPECT_LE(source.MemoryBytes(), options.memoryBytes);
    }
    EXPECT_NE(source.Tile(tiles.back()), nullptr);
}

TEST_F(MapTiles, ARefusingOrHangingServerIsSaidOnce) {
    for (bool hang : {false, true}) {
        TileServer server;
        server.mode = TileServer::Mode::Hang;
        auto options = Options(hang ? server.UrlTemplate() : TileServer::RefusingTemplate());
        options.transferTimeoutMs = 300;
        TileSource source(options);
        QSignalSpy failed(&source, &TileSource::SourceFailed);
        const auto tiles = Block(10, 3, 2);
        ASSERT_TRUE(Load(source, tiles)) << hang;
        test::PumpFor(50ms);
        EXPECT_TRUE(source.Failed());
        EXPECT_EQ(failed.count(), 1) << "said once for six tiles";
        for (const TileId& tile : tiles) EXPECT_EQ(source.Tile(tile), nullptr);
        // A failed tile is not asked for again at every repaint.
        const int asked = server.requests;
        source.Want(tiles);
        test::PumpFor(100ms);
        EXPECT_EQ(server.requests, asked);
    }
}

// A template typed into the file by hand that the settings window would refuse asks the
// server for nothing: {z} twice would name a tile the server never meant.
TEST_F(MapTiles, ATemplateThatCannotNameATileAsksNothingAndIsSaid) {
    TileServer server;
    QString bad = server.UrlTemplate();
    bad.replace(QStringLiteral("{z}"), QStringLiteral("{z}/{z}"));
    TileSource source(Options(bad));
    QSignalSpy failed(&source, &TileSource::SourceFailed);
    const auto tiles = Block(10, 2, 2);
    ASSERT_TRUE(Load(source, tiles));
    test::PumpFor(50ms);
    EXPECT_TRUE(source.Failed());
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(server.requests, 0);
}

TEST_F(MapTiles, MbTilesFilesComeFirstAndOfflineOnlyMakesNoRequest) {
    TileServer server;
    const auto tiles = Block(10, 3, 3);
    // The first file holds the top row, the second the middle one with the top row in
    // another colour (the first file wins); nothing holds the bottom row.
    test::MbTilesFixture first, second;
    first.metadata = {{"format", "png"}, {"minzoom", "10"}, {"maxzoom", "10"}};
    second.metadata = first.metadata;
    for (int i = 0; i < 3; ++i) {
        first.tiles[tiles[i]] = test::TilePng(tiles[i]).toStdString();
        second.tiles[tiles[i]] = test::TilePng(tiles[i], 2).toStdString();
        second.tiles[tiles[3 + i]] = test::TilePng(tiles[3 + i], 1).toStdString();
    }
    first.Write(m_dir / "first.mbtiles");
    second.Write(m_dir / "second.mbtiles");
    for (int offline : {1, 0}) {
        fs::remove_all(m_dir / "cache");
        server.requests = 0;
        auto options = Options(server.UrlTemplate());
        options.map.offline = offline;
        options.map.mbtiles = {m_dir / "first.mbtiles", m_dir / "second.mbtiles"};
        TileSource source(options);
        ASSERT_TRUE(Load(source, tiles));
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(source.Tile(tiles[i]), nullptr);
            EXPECT_EQ(Centre(source.Tile(tiles[i])), TileRgb(tiles[i]));
            ASSERT_NE(source.Tile(tiles[3 + i]), nullptr);
            EXPECT_EQ(Centre(source.Tile(tiles[3 + i])), TileRgb(tiles[3 + i], 1));
            const QImage* bottom = source.Tile(tiles[6 + i]);
            EXPECT_EQ(bottom != nullptr, offline == 0) << "only the network holds the bottom row";
            if (bottom != nullptr) {
                EXPECT_EQ(Centre(bottom), TileRgb(tiles[6 + i]));
            }
        }
        EXPECT_EQ(server.requests, offline ? 0 : 3) << offline;
        EXPECT_FALSE(source.Failed());
    }
}

TEST_F(MapTiles, AFileThatCannotServeTilesIsSaidAndTheOthersStillServe) {
    test::MbTilesFixture good;
    const auto tiles = Block(10, 1, 1);
    good.tiles[tiles[0]] = test::TilePng(tiles[0]).toStdString();
    good.Write(m_dir / "good.mbtiles");
    std::ofstream(m_dir / "bad.mbtiles") << "text";
    TileSourceOptions options;
    options.map.mbtiles = {m_dir / "missing.mbtiles", m_dir / "bad.mbtiles", m_dir / "good.mbtiles"};
    TileSource source(options);
    ASSERT_TRUE(Load(source, tiles));
    EXPECT_NE(source.Tile(tiles[0]), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return source.Failed(); }, 5s));
    EXPECT_TRUE(source.Failure().contains("missing.mbtiles")) << source.Failure().toStdString();
}

// --- a server that misbehaves as real ones do --------------------------------------------

// A server that says it is busy is left alone for the time it asks (Retry-After), else for a
// few seconds; then the tile it refused comes.
TEST_F(MapTiles, ABusyServerIsLeftAloneForTheTimeItAsks) {
    struct Case {
        QByteArray status, headers;
        qint64 quietMs;  // no request in this long after the refusal
    } cases[] = {
        {"429 Too Many Requests", "Retry-After: 2\r\n", 2000},
        {"429 Too Many Requests", "", 1000},
        {"503 Service Unavailable", "", 1000},
    };
    for (const Case& c : cases) {
        TileServer server;
        server.delayMs = 5;
        const auto tiles = Block(10, 3, 2);
        qint64 refusedAt = -1;
        server.answer = [&](const TileId& tile, int n) -> std::optional<QByteArray> {
            if (tile != tiles[0] || n > 1) return std::nullopt;
            refusedAt = server.NowMs();
            return TileServer::Answer(c.status, c.headers);
        };
        auto options = Options(server.UrlTemplate());
        options.retryMs = 1000;
        TileSource source(options);
        ASSERT_TRUE(AllIn(source, tiles)) << c.status.toStdString();
        ASSERT_GE(refusedAt, 0);
        int soon = 0;
        for (qint64 at : server.askedAtMs) soon += at > refusedAt + 50 && at < refusedAt + c.quietMs;
        EXPECT_EQ(soon, 0) << c.status.toStdString() << c.headers.toStdString();
        EXPECT_EQ(server.AskedFor(tiles[0]), 2);
        EXPECT_EQ(server.requests, static_cast<int>(tiles.size()) + 1);
        EXPECT_FALSE(source.Unreachable());
    }
}

// One failed tile is a hole for a while, said as a tile missing and not as the map offline,
// and is asked again; a server that cannot be reached is offline.
TEST_F(MapTiles, AFailedTileIsMissingForAWhileThenAskedAgain) {
    TileServer server;
    const auto tiles = Block(10, 3, 2);
    server.answer = [&](const TileId& tile, int n) -> std::optional<QByteArray> {
        if (tile == tiles[4] && n == 1) return TileServer::Answer("500 Internal Server Error");
        return std::nullopt;
    };
    auto options = Options(server.UrlTemplate());
    options.retryMs = 500;
    TileSource source(options);
    ASSERT_TRUE(Load(source, tiles));
    ASSERT_TRUE(PumpUntil([&] { return source.Missing(tiles[4]); }, 5s));
    EXPECT_FALSE(source.Unreachable());
    EXPECT_EQ(source.Tile(tiles[4]), nullptr);
    ASSERT_TRUE(AllIn(source, tiles, 5s));
    EXPECT_EQ(Centre(source.Tile(tiles[4])), TileRgb(tiles[4]));
    EXPECT_FALSE(source.Missing(tiles[4]));
    EXPECT_EQ(server.requests, static_cast<int>(tiles.size()) + 1);

    TileSource refused(Options(TileServer::RefusingTemplate()));
    ASSERT_TRUE(Load(refused, tiles));
    EXPECT_TRUE(PumpUntil([&] { return refused.Unreachable(); }, 5s));
}

// A portal's page served as 200, or half a PNG, is not a tile: it is not kept, and the next
// window asks for the real one; a cached tile that no longer decodes is fetched again.
TEST_F(MapTiles, OnlyImagesAreCachedAndABrokenCachedTileIsFetchedAgain) {
    const auto tiles = Block(10, 2, 2);
    for (const char* what : {"portal", "truncated"}) {
        fs::remove_all(m_dir / "cache");
        TileServer server;
        server.answer = [&](const TileId& tile, int n) -> std::optional<QByteArray> {
            if (n > 1) return std::nullopt;
            const QByteArray body = std::string(what) == "portal"
                                        ? QByteArray("<html><body>Welcome to the hotel Wi-Fi</body></html>")
                                        : test::TilePng(tile).left(test::TilePng(tile).size() / 2);
            return TileServer::Answer("200 OK", "Cache-Control: max-age=86400\r\nContent-Type: text/html\r\n", body);
        };
        {
            TileSource first(Options(server.UrlTemplate()));
            ASSERT_TRUE(Load(first, tiles)) << what;
            for (const TileId& tile : tiles) EXPECT_EQ(first.Tile(tile), nullptr) << what;
        }
        TileSource second(Options(server.UrlTemplate()));
        ASSERT_TRUE(AllIn(second, tiles, 5s)) << what;
        EXPECT_EQ(server.requests, 2 * static_cast<int>(tiles.size())) << what;
        for (const TileId& tile : tiles) EXPECT_EQ(Centre(second.Tile(tile)), TileRgb(tile)) << what;
    }
    // The good tiles are now on disk; cut each cached file short.
    TileServer server;
    {
        TileSource first(Options(server.UrlTemplate()));
        ASSERT_TRUE(AllIn(first, tiles));
    }
    int cut = 0;
    for (const auto& entry : fs::recursive_directory_iterator(m_dir / "cache"))
        if (entry.is_regular_file() && entry.file_size() > 400) {
            fs::resize_file(entry.path(), entry.file_size() - 100);
            ++cut;
        }
    ASSERT_GE(cut, static_cast<int>(tiles.size()));
    TileSource again(Options(server.UrlTemplate()));
    ASSERT_TRUE(AllIn(again, tiles, 5s));
    for (const TileId& tile : tiles) EXPECT_EQ(Centre(again.Tile(tile)), TileRgb(tile));
    EXPECT_EQ(server.requests, 2 * static_cast<int>(tiles.size()));
}

// Two tiles trickling at a byte a second do not hold the downloads for good: they are given
// up after a slow window, and once out of view at once.
TEST_F(MapTiles, ATrickleIsGivenUpAndTilesOutOfViewAreCancelled) {
    for (bool pan : {false, true}) {
        TileServer server;
        server.trickleMs = 1000;
        server.delayMs = 0;
        auto options = Options(server.UrlTemplate());
        options.slowWindowMs = pan ? 60000 : 400;
        options.retryMs = 60000;
        TileSource source(options);
        const auto first = Block(10, 2, 1);
        source.Want(first);
        ASSERT_TRUE(PumpUntil([&] { return server.requests == 2; }, 5s));
        if (!pan) {
            ASSERT_TRUE(PumpUntil([&] { return source.Missing(first[0]) && source.Missing(first[1]); }, 5s));
            EXPECT_TRUE(PumpUntil([&] { return server.Open() == 0; }, 5s)) << "the stalled connections are closed";
            continue;
        }
        // The view moves on: its new tiles come at once, at full speed.
        server.trickleMs = 0;
        const auto now = Block(12, 2, 1);
        ASSERT_TRUE(AllIn(source, now, 5s));
        EXPECT_LE(server.requests, 4);
        EXPECT_LE(server.maxOpen, 4);
    }
}

// A window larger than the memory cache keeps its view and ring in memory: standing still, it
// asks for each tile once.
TEST_F(MapTiles, AViewLargerThanTheMemoryCacheAsksForEachTileOnce) {
    TileServer server;
    server.delayMs = 1;
    auto options = Options(server.UrlTemplate());
    options.memoryBytes = 8 * kTilePixels * kTilePixels * 4;
    TileSource source(options);
    const auto tiles = Block(10, 8, 6);
    for (int repaint = 0; repaint < 60; ++repaint) {
        source.Want(tiles);
        test::PumpFor(20ms);
    }
    ASSERT_TRUE(AllIn(source, tiles));
    EXPECT_EQ(server.requests, static_cast<int>(tiles.size()));
    for (const TileId& tile : tiles) EXPECT_EQ(Centre(source.Tile(tile)), TileRgb(tile));
}

// A tile past the bounds is refused: over 1 MiB, over 4096 pixels a side, or behind a
// redirect loop (followed a few times, not fifty).
TEST_F(MapTiles, ATileBeyondTheBoundsIsRefused) {
    struct Case {
        const char* what;
        std::function<std::optional<QByteArray>(const TileId&, int)> answer;
        int mostRequests;  // for the one tile
    } cases[] = {
        {"2 MiB", [](const TileId&, int) -> std::optional<QByteArray> {
             return TileServer::Answer("200 OK", "Content-Type: image/png\r\n", QByteArray(2 << 20, 'x'));
         }, 1},
        {"5000 pixels", [](const TileId&, int) -> std::optional<QByteArray> {
             QImage huge(5000, 5000, QImage::Format_RGB32);
             huge.fill(Qt::red);
             QByteArray bytes;
             QBuffer buffer(&bytes);
             buffer.open(QIODevice::WriteOnly);
             huge.save(&buffer, "PNG");
             return TileServer::Answer("200 OK", "Content-Type: image/png\r\n", bytes);
         }, 1},
        {"redirect loop", [](const TileId& tile, int) -> std::optional<QByteArray> {
             return TileServer::Answer("302 Found", QStringLiteral("Location: /%1/%2/%3.png\r\n")
                                                        .arg(tile.z).arg(tile.x).arg(tile.y).toUtf8());
         }, 1 + kMaxRedirects},
    };
    for (const Case& c : cases) {
        TileServer server;
        server.answer = c.answer;
        auto options = Options(server.UrlTemplate());
        options.retryMs = 60000;
        TileSource source(options);
        const auto tiles = Block(10, 1, 1);
        ASSERT_TRUE(Load(source, tiles)) << c.what;
        EXPECT_EQ(source.Tile(tiles[0]), nullptr) << c.what;
        EXPECT_TRUE(source.Missing(tiles[0])) << c.what;
        EXPECT_LE(server.requests, c.mostRequests) << c.what;
        EXPECT_LE(source.MemoryBytes(), options.memoryBytes) << c.what;
    }
}

// A file its writer holds (a transaction open) is waited for a little, then asked again
// later: its tiles come once the writer lets go.
TEST_F(MapTiles, AnMbTilesFileHeldByItsWriterIsAskedAgainLater) {
    const auto tiles = Block(10, 2, 1);
    test::MbTilesFixture file;
    for (const TileId& tile : tiles) file.tiles[tile] = test::TilePng(tile).toStdString();
    file.Write(m_dir / "building.mbtiles");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open((m_dir / "building.mbtiles").c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    TileSourceOptions options;
    options.map.mbtiles = {m_dir / "building.mbtiles"};
    options.retryMs = 300;
    TileSource source(options);
    source.Want(tiles);
    test::PumpFor(800ms);
    EXPECT_EQ(source.Tile(tiles[0]), nullptr);
    EXPECT_FALSE(source.Missing(tiles[0])) << "a busy file is no failure";
    EXPECT_FALSE(source.FileFailed());
    ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    ASSERT_TRUE(AllIn(source, tiles, 5s));
    for (const TileId& tile : tiles) EXPECT_EQ(Centre(source.Tile(tile)), TileRgb(tile));
}

}  // namespace
}  // namespace wing
