#include "framework/tile_source.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <deque>
#include <memory>
#include <set>

#include "map/mbtiles.h"
#include "map/tile_url.h"

namespace wing {

std::filesystem::path TileCacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::filesystem::path base;
    if (cache != nullptr && cache[0] == '/')
        base = cache;
    else if (const char* home = std::getenv("HOME"); home != nullptr)
        base = std::filesystem::path(home) / ".cache";
    else
        base = "/tmp";
    return base / "wing-utility" / "tiles";
}

QString TileUserAgent() { return QStringLiteral("wing-utility/" WING_VERSION_TEXT); }

MapConfig NoNetworkMap() {
    MapConfig map;
    map.offline = 1;
    return map;
}

namespace {

// The image in the bytes when they hold one within the bounds; null otherwise (an HTML page,
// a truncated file, a picture too large to decode).
QImage DecodeTile(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxTileBytes) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Told by the header where the format says it, so a huge picture is never decoded.
    auto tooLarge = [](QSize size) { return size.width() > kMaxTileSide || size.height() > kMaxTileSide; };
    if (const QSize size = reader.size(); size.isValid() && tooLarge(size)) return {};
    QImage image;
    if (!reader.read(&image) || tooLarge(image.size())) return {};
    return image;
}

// Retry-After in seconds or as an HTTP date; -1 when absent or unreadable.
int RetryAfterMs(const QNetworkReply* reply) {
    const QByteArray value = reply->rawHeader("Retry-After").trimmed();
    if (value.isEmpty()) return -1;
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    if (ok) return seconds < 0 ? -1 : static_cast<int>(std::min<qint64>(seconds, 24 * 3600) * 1000);
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(value), Qt::RFC2822Date);
    if (!when.isValid()) return -1;
    return static_cast<int>(std::clamp<qint64>(QDateTime::currentDateTimeUtc().msecsTo(when), 0, 24 * 3600 * 1000));
}

}  // namespace

class TileLoader;

// One for the program while any map view lives, on the tiles' thread: the network access and
// disk cache every view's downloads go through, their two slots (the tile servers ask it of
// every client, not of every window) and the pause a busy server asks for.
class TileNetwork : public QObject {
public:
    TileNetwork() {
        m_resume = new QTimer(this);
        m_resume->setSingleShot(true);
        connect(m_resume, &QTimer::timeout, this, [this] { Pump(); });
    }

    QNetworkAccessManager* Access(const TileSourceOptions& options) {
        const auto folder = options.cacheFolder.empty() ? TileCacheFolder() : options.cacheFolder;
        QNetworkAccessManager*& access = m_access[folder.string()];
        if (access == nullptr) {
            access = new QNetworkAccessManager(this);
            auto* cache = new QNetworkDiskCache(access);
            cache->setCacheDirectory(QString::fromStdString(folder.string()));
            cache->setMaximumCacheSize(static_cast<qint64>(options.map.cacheMiB) << 20);
            access->setCache(cache);
        }
        return access;
    }

    // The loader has tiles waiting for a slot; served in turn with the others.
    void Queue(TileLoader* loader) {
        if (std::find(m_waiting.begin(), m_waiting.end(), loader) == m_waiting.end()) m_waiting.push_back(loader);
        Pump();
    }
    void Forget(TileLoader* loader) { std::erase(m_waiting, loader); }
    void Ended() {
        --m_running;
        Pump();
    }
    // The server is left alone for what it asks, else for a wait that doubles each time;
    // the wait, in ms.
    int BackOff(int retryAfterMs, int firstMs) {
        m_backOffMs = retryAfterMs >= 0 ? retryAfterMs : std::clamp<qint64>(m_backOffMs * 2, firstMs, kLongestBackOffMs);
        m_pausedUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_backOffMs);
        return static_cast<int>(m_backOffMs);
    }
    void Served() { m_backOffMs = 0; }

private:
    static constexpr int kMaxDownloads = 2;
    static constexpr int kLongestBackOffMs = 600000;

    void Pump();

    std::map<std::string, QNetworkAccessManager*> m_access;  // by cache folder: one in the program
    std::deque<TileLoader*> m_waiting;
    int m_running = 0;
    std::chrono::steady_clock::time_point m_pausedUntil;
    qint64 m_backOffMs = 0;
    QTimer* m_resume = nullptr;
};

// The thread all map views' loaders share, with its network; it ends with the last view.
struct TileThread {
    QThread thread;
    TileNetwork* network = new TileNetwork;

    TileThread() {
        network->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, network, &QObject::deleteLater);
        thread.setObjectName(QStringLiteral("map tiles"));
        thread.start();
    }
    ~TileThread() {
        thread.quit();
        thread.wait();
    }

    // Made and released on the UI thread only.
    static std::shared_ptr<TileThread> Shared() {
        static std::weak_ptr<TileThread> shared;
        auto thread = shared.lock();
        if (!thread) shared = thread = std::make_shared<TileThread>();
        return thread;
    }
};

// One per source, on the shared thread: every file read, download, cache lookup and decoding
// happens there, never on the thread that draws.
class TileLoader : public QObject {
public:
    TileLoader(const TileSourceOptions& options, TileSource* owner, TileNetwork* network)
        : m_options(options), m_owner(owner), m_net(network) {}

    ~TileLoader() override {
        // Its downloads go with it, their slots freed.
        m_net->Forget(this);
        for (auto& [tile, reply] : m_inFlight) {
            reply->disconnect();
            delete reply;
            m_net->Ended();
        }
    }

    bool HasQueue() const { return !m_queue.empty(); }

    // Starts the next tile's download; false when none went out.
    bool StartNext() {
        while (!m_queue.empty()) {
            const TileId tile = m_queue.front();
            m_queue.pop_front();
            if (Download(tile, QNetworkRequest::PreferNetwork)) return true;
        }
        return false;
    }

    void Fetch(const std::vector<TileId>& wanted) {
        OpenFiles();
        for (std::size_t i = 0; i < m_files.size(); ++i)
            if (m_busyFiles[i]) OpenFile(i);
        m_busyNow = false;
        m_queue.clear();
        // A download for a tile gone out of view only holds a slot.
        const std::set<TileId> still(wanted.begin(), wanted.end());
        for (auto& [tile, reply] : std::map(m_inFlight))
            if (!still.contains(tile)) Abort(reply, Ending::Cancelled);
        for (const TileId& tile : wanted) {
            if (m_inFlight.contains(tile)) continue;
            bool busy = false;
            if (auto image = FromFiles(tile, busy)) {
                Deliver(tile, std::move(*image), TileOutcome::Got);
                continue;
            }
            if (busy) {
                Deliver(tile, QImage(), TileOutcome::Busy);
                continue;
            }
            if (m_options.map.offline != 0) {
                Deliver(tile, QImage(), TileOutcome::Absent);
                continue;
            }
            m_queue.push_back(tile);
        }
        Pump();
    }

private:
    // A download bringing less than this in a slow window has stalled.
    static constexpr qint64 kSlowestBytes = 1024;

    enum class Ending { None, Cancelled, Slow, TooLarge };

    void OpenFiles() {
        if (m_filesOpened) return;
        m_filesOpened = true;
        for (std::size_t i = 0; i < m_options.map.mbtiles.size(); ++i) {
            m_files.emplace_back();
            m_busyFiles.push_back(false);
            OpenFile(m_files.size() - 1);
        }
    }

    // A file its writer holds is tried again with the next tiles it may hold, not dropped.
    void OpenFile(std::size_t i) {
        const auto& path = m_options.map.mbtiles[i];
        bool busy = false;
        auto opened = MbTilesFile::Open(path, &busy);
        m_busyFiles[i] = busy;
        if (auto* problem = std::get_if<std::string>(&opened)) {
            if (!busy) Failure(QString::fromStdString(path.string() + ": " + *problem), true);
        } else {
            m_files[i] = std::move(std::get<0>(opened));
        }
    }

    std::optional<QImage> FromFiles(const TileId& tile, bool& busy) {
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            // One busy timeout waited per round, not one per tile.
            if (m_busyFiles[i] || m_busyNow) {
                busy = true;
                return std::nullopt;
            }
            auto& file = m_files[i];
            if (!file || !file->Covers(tile)) continue;
            bool locked = false;
            if (auto bytes = file->Tile(tile, &locked)) {
                QImage image = DecodeTile(QByteArray::fromRawData(bytes->data(), static_cast<qsizetype>(bytes->size())));
                if (!image.isNull()) return image;
            }
            // A file its writer holds may have the tile: the files after it do not answer for it.
            if (locked) {
                busy = m_busyNow = true;
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    void Pump() {
        if (!m_queue.empty()) m_net->Queue(this);
    }

    bool Download(const TileId& tile, QNetworkRequest::CacheLoadControl cacheControl) {
        // A template the settings window would refuse (typed into the file by hand) asks
        // nothing of any server: it is said once, as any failing source is.
        if (const std::string problem = TileUrlProblem(m_options.map.tileUrl); !problem.empty()) {
            Failure(QString::fromStdString(problem));
            Deliver(tile, QImage(), TileOutcome::Absent);
            return false;
        }
        if (!m_access) m_access = m_net->Access(m_options);
        const QUrl url(QString::fromStdString(ExpandTileUrl(m_options.map.tileUrl, tile)));
        if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) {
            Failure(QStringLiteral("not a tile address: ") + url.toString());
            Deliver(tile, QImage(), TileOutcome::Absent);
            return false;
        }
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, TileUserAgent());
        // The HTTP cache decides: a fresh tile from disk with no request, a stale one
        // revalidated (If-None-Match / If-Modified-Since), a new one downloaded.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cacheControl);
        request.setTransferTimeout(m_options.transferTimeoutMs);
        request.setMaximumRedirectsAllowed(kMaxRedirects);
        QNetworkReply* reply = m_access->get(request);
        m_inFlight[tile] = reply;
        WatchProgress(reply);
        connect(reply, &QNetworkReply::finished, this, [this, reply, tile, cacheControl] {
            reply->deleteLater();
            if (auto it = m_inFlight.find(tile); it != m_inFlight.end() && it->second == reply) m_inFlight.erase(it);
            // A tile fetched again past the disk cache keeps the slot.
            if (!Finished(reply, tile, cacheControl)) m_net->Ended();
            Pump();
        });
        return true;
    }

    // A tile larger than the bound is refused as soon as that shows; a download that
    // trickles (less than 1 KiB in a slow window) is given up, whatever its total time.
    void WatchProgress(QNetworkReply* reply) {
        auto* watch = new QTimer(reply);
        auto received = std::make_shared<qint64>(0);
        auto atLastLook = std::make_shared<qint64>(0);
        connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply, received](qint64 got, qint64 total) {
            *received = got;
            if (got > kMaxTileBytes || total > kMaxTileBytes) Abort(reply, Ending::TooLarge);
        });
        connect(watch, &QTimer::timeout, reply, [this, reply, received, atLastLook] {
            if (*received - *atLastLook < kSlowestBytes) Abort(reply, Ending::Slow);
            *atLastLook = *received;
        });
        watch->start(m_options.slowWindowMs);
    }

    void Abort(QNetworkReply* reply, Ending why) {
        if (reply->isFinished()) return;
        reply->setProperty("ending", static_cast<int>(why));
        reply->abort();
    }

    bool Finished(QNetworkReply* reply, const TileId& tile, QNetworkRequest::CacheLoadControl cacheControl) {
        const auto ending = static_cast<Ending>(reply->property("ending").toInt());
        if (ending == Ending::Cancelled) return false;  // asked again when it is back in view
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (ending == Ending::TooLarge) {
            Refused(tile, QStringLiteral("a tile over 1 MiB: ") + reply->url().toString());
            return false;
        }
        if (ending == Ending::Slow) {
            Refused(tile, QStringLiteral("too slow: ") + reply->url().toString(), status == 0);
            return false;
        }
        if (status == 429 || status == 503) {
            const int wait = m_net->BackOff(RetryAfterMs(reply), m_options.retryMs);
            Refused(tile, reply->errorString(), false, wait);
            return false;
        }
        if (reply->error() == QNetworkReply::ContentNotFoundError || status == 404) {
            // A tile the server does not have is no failure.
            Deliver(tile, QImage(), TileOutcome::Absent);
            return false;
        }
        if (reply->error() != QNetworkReply::NoError) {
            Refused(tile, reply->errorString(), status == 0);
            return false;
        }
        QImage image = DecodeTile(reply->read(kMaxTileBytes + 1));
        if (image.isNull()) {
            // A portal's page or a half file is no tile: it leaves the disk cache, and when it
            // came from there, the server is asked for the real one.
            m_access->cache()->remove(reply->url());
            if (reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool() &&
                cacheControl != QNetworkRequest::AlwaysNetwork) {
                return Download(tile, QNetworkRequest::AlwaysNetwork);
            }
            Refused(tile, QStringLiteral("not an image: ") + reply->url().toString());
            return false;
        }
        m_net->Served();
        Deliver(tile, std::move(image), TileOutcome::Got);
        return false;
    }

    void Refused(const TileId& tile, const QString& why, bool unreachable = false, int notBeforeMs = 0) {
        Failure(why);
        Deliver(tile, QImage(), unreachable ? TileOutcome::Unreachable : TileOutcome::Failed, notBeforeMs);
    }

    void Deliver(const TileId& tile, QImage image, TileOutcome outcome, int notBeforeMs = 0) {
        // Drawn often: in the format the painter takes without converting it each time.
        if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied &&
            image.format() != QImage::Format_RGB32)
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32);
        QMetaObject::invokeMethod(m_owner, [owner = m_owner, tile, image = std::move(image), outcome, notBeforeMs]() mutable {
            owner->Arrived(tile, std::move(image), outcome, notBeforeMs);
        }, Qt::QueuedConnection);
    }

    void Failure(const QString& why, bool file = false) {
        QMetaObject::invokeMethod(m_owner, [owner = m_owner, why, file] { owner->Fail(why, file); }, Qt::QueuedConnection);
    }

    TileSourceOptions m_options;
    TileSource* m_owner;  // outlives this object: it stops the thread before it goes
    std::vector<std::unique_ptr<MbTilesFile>> m_files;  // null: not to be read (said) or busy
    std::vector<bool> m_busyFiles;
    bool m_busyNow = false;  // a file was found held this round
    bool m_filesOpened = false;
    TileNetwork* m_net;
    QNetworkAccessManager* m_access = nullptr;  // the network's, made at the first download
    std::deque<TileId> m_queue;
    std::map<TileId, QNetworkReply*> m_inFlight;
};

void TileNetwork::Pump() {
    const auto now = std::chrono::steady_clock::now();
    if (now < m_pausedUntil) {
        m_resume->start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(m_pausedUntil - now).count()));
        return;
    }
    while (m_running < kMaxDownloads && !m_waiting.empty()) {
        TileLoader* loader = m_waiting.front();
        m_waiting.pop_front();
        if (loader->StartNext()) ++m_running;
        if (loader->HasQueue()) m_waiting.push_back(loader);
    }
}

TileSource::TileSource(TileSourceOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {
    m_memory.setMaxCost(m_options.memoryBytes);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { RetryDue(); });
    m_thread = TileThread::Shared();
    m_loader = new TileLoader(m_options, this, m_thread->network);
    m_loader->moveToThread(&m_thread->thread);
}

TileSource::~TileSource() {
    // The loader goes on its thread, its downloads under way dropped; the thread goes with
    // the last source.
    QMetaObject::invokeMethod(m_loader, [loader = m_loader] { delete loader; }, Qt::BlockingQueuedConnection);
}

const QImage* TileSource::Tile(const TileId& tile) const { return m_memory.object(TileKey(tile)); }

bool TileSource::Settled(const TileId& tile) const {
    const auto key = TileKey(tile);
    if (m_memory.contains(key) || m_missing.contains(key)) return true;
    const auto retry = m_retry.find(key);
    return retry != m_retry.end() && retry->second.due > Clock::now();
}

bool TileSource::Missing(const TileId& tile) const {
    const auto retry = m_retry.find(TileKey(tile));
    return retry != m_retry.end() && retry->second.failed;
}

void TileSource::Want(const std::vector<TileId>& tiles) {
    m_wanted = tiles;
    // The view and its ring always fit, whatever the window's size: a view that evicted
    // its own tiles would fetch them again and again.
    m_memory.setMaxCost(std::max<qsizetype>(m_options.memoryBytes, qsizetype(tiles.size()) * m_largestTile));
    Ask(tiles);
}

void TileSource::Ask(const std::vector<TileId>& tiles) {
    std::vector<TileId> ask;
    for (const TileId& tile : tiles)
        if (!Settled(tile)) ask.push_back(tile);
    if (ask == m_lastAsked) return;
    m_lastAsked = ask;
    if (ask.empty()) return;
    QMetaObject::invokeMethod(m_loader, [loader = m_loader, ask] { loader->Fetch(ask); }, Qt::QueuedConnection);
}

void TileSource::RetryDue() {
    // The tiles due are asked again with the rest of the view; the next retry is timed.
    m_lastAsked.clear();
    Ask(m_wanted);
    const auto now = Clock::now();
    auto next = Clock::time_point::max();
    for (const auto& [key, retry] : m_retry)
        if (retry.due > now) next = std::min(next, retry.due);
    if (next != Clock::time_point::max())
        m_retryTimer.start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count()));
    Q_EMIT TileArrived();
}

void TileSource::Arrived(TileId tile, QImage image, TileOutcome outcome, int notBeforeMs) {
    const auto key = TileKey(tile);
    switch (outcome) {
        case TileOutcome::Got: {
            m_retry.erase(key);
            m_unreachable = false;
            const qsizetype cost = image.sizeInBytes();
            m_largestTile = std::max(m_largestTile, cost);
            m_memory.setMaxCost(std::max(m_memory.maxCost(), qsizetype(m_wanted.size()) * m_largestTile));
            m_memory.insert(key, new QImage(std::move(image)), cost);
            break;
        }
        case TileOutcome::Absent: m_missing.insert(key); break;
        case TileOutcome::Failed:
        case TileOutcome::Unreachable:
        case TileOutcome::Busy: {
            // Asked again later, each time after a longer wait (a few seconds doubling to
            // ten minutes), never before the server's own word.
            Retry& retry = m_retry[key];
            const qint64 wait = std::min<qint64>(qint64(m_options.retryMs) << std::min(retry.attempts, 10), 600000);
            retry.due = Clock::now() + std::chrono::milliseconds(std::max<qint64>(wait, notBeforeMs));
            ++retry.attempts;
            retry.failed = outcome != TileOutcome::Busy;
            if (outcome != TileOutcome::Busy) m_unreachable = outcome == TileOutcome::Unreachable;
            const auto now = Clock::now();
            if (!m_retryTimer.isActive() || m_retryTimer.remainingTime() > (retry.due - now) / std::chrono::milliseconds(1))
                m_retryTimer.start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(retry.due - now).count()));
            break;
        }
    }
    Q_EMIT TileArrived();
}

void TileSource::Fail(const QString& why, bool file) {
    m_fileFailed = m_fileFailed || file;
    if (!m_failure.isEmpty()) return;
    m_failure = why;
    Q_EMIT SourceFailed();
}

}  // namespace wing
