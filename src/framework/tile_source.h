#pragma once
// Map tiles for the map views, never waited for. A loader on the tiles' thread (one for the
// program) reads the MBTiles files (first, in the order given) and downloads the rest from
// the XYZ source through Qt Network with an HTTP disk cache, every view's downloads sharing
// one network access and its two slots; the view asks for what it shows and is told when a
// tile arrives.
// The tiles already decoded stay in a memory cache with a cap that grows to hold the view
// and its ring. A tile that failed is asked again later; a server that says it is busy
// (429, 503) is left alone for the time it asks, or longer each time when it does not say.

#include <QCache>
#include <QTimer>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "map/tiles.h"
#include "settings/config.h"

namespace wing {

class TileLoader;
struct TileThread;

// A map source that makes no request at all and has no files: what a view gets when it is
// given no settings (tests among them).
MapConfig NoNetworkMap();

struct TileSourceOptions {
    MapConfig map = NoNetworkMap();     // the settings' [Map]
    std::filesystem::path cacheFolder;  // empty: TileCacheFolder()
    qsizetype memoryBytes = 64 << 20;   // the decoded tiles kept in memory
    int transferTimeoutMs = 20000;      // a download that stalls this long has failed
    int slowWindowMs = 10000;           // a download that brings less than 1 KiB in this long has failed
    int retryMs = 4000;                 // the first wait before a failed tile is asked again
};

// The bounds on one tile, from the server or a file: larger ones are refused unread or
// undecoded.
inline constexpr qint64 kMaxTileBytes = 1 << 20;
inline constexpr int kMaxTileSide = 4096;
inline constexpr int kMaxRedirects = 3;

// How one tile's fetch ended, for the source.
enum class TileOutcome {
    Got,          // the image
    Absent,       // not to be had: outside the files, offline, not on the server (404)
    Failed,       // the server answered but gave no tile: asked again later
    Unreachable,  // no answer from the server: asked again later, the map is offline
    Busy,         // a file locked by its writer: asked again later, nothing said
};

// $XDG_CACHE_HOME/wing-utility/tiles (~/.cache when the variable is not set).
std::filesystem::path TileCacheFolder();

// "wing-utility/<version>": the User-Agent of every download.
QString TileUserAgent();

class TileSource : public QObject {
    Q_OBJECT
public:
    explicit TileSource(TileSourceOptions options, QObject* parent = nullptr);
    ~TileSource() override;

    // The tile when it is in memory; null otherwise.
    const QImage* Tile(const TileId& tile) const;
    // True when the tile is in memory or known not to be had for now (outside the files,
    // offline, refused): nothing more will come for it until its retry is due.
    bool Settled(const TileId& tile) const;
    // True when the tile failed and waits for its retry.
    bool Missing(const TileId& tile) const;
    // The tiles the view wants, most wanted first (the view and one ring around it). Tiles
    // not yet started that are no longer listed are dropped; nothing else is fetched.
    void Want(const std::vector<TileId>& tiles);

    int MaxZoom() const { return m_options.map.maxZoom; }
    QString Attribution() const { return QString::fromStdString(m_options.map.attribution); }
    // True once a file or the server has failed; the reason, for the view's tooltip.
    bool Failed() const { return !m_failure.isEmpty(); }
    // True while the server cannot be reached (refused, unknown, no answer): the last
    // download that ended did not reach it.
    bool Unreachable() const { return m_unreachable; }
    // True when an MBTiles file given cannot serve tiles.
    bool FileFailed() const { return m_fileFailed; }
    const QString& Failure() const { return m_failure; }
    qsizetype MemoryBytes() const { return m_memory.totalCost(); }

Q_SIGNALS:
    void TileArrived();  // or a tile's or the server's state changed
    void SourceFailed();  // once

private:
    friend class TileLoader;
    void Arrived(TileId tile, QImage image, TileOutcome outcome, int notBeforeMs);
    void Fail(const QString& why, bool file);
    void Ask(const std::vector<TileId>& tiles);
    void RetryDue();

    using Clock = std::chrono::steady_clock;
    struct Retry {
        Clock::time_point due;
        int attempts = 0;
        bool failed = true;  // false: a busy file, no failure to speak of
    };

    TileSourceOptions m_options;
    QCache<std::uint64_t, QImage> m_memory;
    std::unordered_set<std::uint64_t> m_missing;  // asked for and not to be had
    std::unordered_map<std::uint64_t, Retry> m_retry;  // failed, asked again when due
    std::vector<TileId> m_wanted;
    std::vector<TileId> m_lastAsked;
    qsizetype m_largestTile = qsizetype(kTilePixels) * kTilePixels * 4;
    QTimer m_retryTimer;
    QString m_failure;
    bool m_unreachable = false;
    bool m_fileFailed = false;
    std::shared_ptr<TileThread> m_thread;  // shared by every source in the program
    TileLoader* m_loader = nullptr;
};

}  // namespace wing
