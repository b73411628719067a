#include "raceview/race_map.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPolygonF>
#include <QToolTip>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <map>
#include <unordered_map>

#include "flightview/flight_map.h"
#include "flightview/picture.h"

namespace wing {
namespace {

// Points on the screen with those that would land within a pixel and a half of the last
// one kept left out (the final point is always kept): a day's fixes seen from afar are a
// few hundred pixels, not thousands, and a tail is a handful of strokes, not a stroke per fix.
template <typename Points, typename ToScreen>
QPolygonF Thinned(const Points& points, ToScreen toScreen) {
    QPolygonF line;
    QPointF last(-1e9, -1e9);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF at = toScreen(points[i]);
        if ((at - last).manhattanLength() < 1.5 && i + 1 != points.size()) continue;
        line.append(at);
        last = at;
    }
    return line;
}

QPolygonF Thinned(const MapViewport& view, const std::vector<WorldPoint>& points) {
    return Thinned(points, [&](const WorldPoint& w) {
        double x = 0, y = 0;
        view.WorldToScreen(w, x, y);
        return QPointF(x, y);
    });
}

QPolygonF Projected(const MapView& map, const std::vector<GeoPoint>& points) {
    return Thinned(points, [&](const GeoPoint& p) { return map.ScreenOf(p); });
}

QPointF OnScreen(const MapViewport& view, const WorldPoint& w) {
    double x = 0, y = 0;
    view.WorldToScreen(w, x, y);
    return {x, y};
}

std::vector<WorldPoint> World(const std::vector<GeoPoint>& points) {
    std::vector<WorldPoint> world;
    world.reserve(points.size());
    for (const GeoPoint& p : points) world.push_back(ToWorld(p));
    return world;
}

// The boxes already taken on the map, found by the cells of a coarse grid they cover: a
// label is placed only where it hits none, in a time that does not grow with the lofts.
class Taken {
public:
    bool Hits(const QRectF& box) const {
        bool hit = false;
        ForCells(box, [&](long long cell) {
            if (hit) return;
            const auto found = m_cells.find(cell);
            if (found == m_cells.end()) return;
            for (const QRectF& other : found->second)
                if (other.intersects(box)) hit = true;
        });
        return hit;
    }
    void Add(const QRectF& box) {
        if (box.isEmpty()) return;
        ForCells(box, [&](long long cell) { m_cells[cell].push_back(box); });
    }

private:
    static constexpr double kCell = 64;
    template <typename F>
    static void ForCells(const QRectF& box, F f) {
        const long long x0 = static_cast<long long>(std::floor(box.left() / kCell));
        const long long x1 = static_cast<long long>(std::floor(box.right() / kCell));
        const long long y0 = static_cast<long long>(std::floor(box.top() / kCell));
        const long long y1 = static_cast<long long>(std::floor(box.bottom() / kCell));
        for (long long y = y0; y <= y1; ++y)
            for (long long x = x0; x <= x1; ++x) f(y * 1000003 + x);
    }
    std::unordered_map<long long, std::vector<QRectF>> m_cells;
};

// A pin's head, above the point it stands on.
QRectF PinHead(const QPointF& at) { return {at.x() - 7, at.y() - 24, 14, 24}; }

// Past this many lofts in view there is no room for their names: only hovering tells them.
constexpr std::size_t kNamedLoftsAtMost = 200;
// The places a loft's label lists before it counts the rest.
constexpr std::size_t kPlacesAtMost = 6;

}  // namespace

std::vector<QColor> BirdColours(std::size_t n) {
    std::vector<QColor> colours;
    colours.reserve(n);
    // Hues a golden angle apart stay apart however many birds there are; every third one
    // darker, so neighbours differ in brightness as well.
    for (std::size_t i = 0; i < n; ++i) {
        const double hue = std::fmod(static_cast<double>(i) * 0.618033988749895, 1.0);
        colours.push_back(QColor::fromHsvF(static_cast<float>(hue), 0.85f, i % 3 == 2 ? 0.6f : 0.85f));
    }
    return colours;
}

RaceMap::RaceMap(TileSourceOptions tiles, unsigned langId, QWidget* parent) : MapView(std::move(tiles), langId, parent) {}

RaceMap::~RaceMap() = default;  // a layer still being drawn is waited for

void RaceMap::SetRace(const RaceReplay& replay, std::vector<RaceMapBird> birds) {
    m_job.reset();
    m_replay = &replay;
    m_birds = std::move(birds);
    auto input = std::make_shared<TrackInput>();
    m_lofts.clear();
    std::map<std::pair<double, double>, std::size_t> loftAt;
    for (std::size_t i = 0; i < m_birds.size(); ++i) {
        const RaceMapBird& bird = m_birds[i];
        input->tracks.push_back(World(bird.track));
        input->flagged.push_back(World(bird.flagged));
        input->rests.push_back(World(bird.rests));
        input->colours.push_back(bird.colour);
        if (!bird.loft) continue;
        // Birds of one loft share its pin and its label.
        const auto [found, added] = loftAt.try_emplace({bird.loft->lat, bird.loft->lon}, m_lofts.size());
        if (added) m_lofts.push_back(LoftPin{*bird.loft, {}, {}});
        LoftPin& pin = m_lofts[found->second];
        pin.birds.push_back(i);
        if (!bird.loftName.isEmpty() && !pin.name.split(QStringLiteral(", ")).contains(bird.loftName))
            pin.name += (pin.name.isEmpty() ? QString() : QStringLiteral(", ")) + bird.loftName;
    }
    m_input = std::move(input);
    // The race's box (the map's projection keeps the order of latitudes and of longitudes):
    // a fit on every resize looks at two corners, not at every fix of every bird.
    m_extent.clear();
    GeoPoint low = replay.ReleasePoint(), high = low;
    auto take = [&](const GeoPoint& p) {
        low = {std::min(low.lat, p.lat), std::min(low.lon, p.lon)};
        high = {std::max(high.lat, p.lat), std::max(high.lon, p.lon)};
    };
    for (const RaceMapBird& bird : m_birds) {
        for (const GeoPoint& p : bird.track) take(p);
        if (bird.loft) take(*bird.loft);
    }
    m_extent = {low, high};
    m_time = replay.Start();
    m_highlight.reset();
    m_legendFirst = 0;
    m_tracksKey.clear();
    m_legendKey.clear();
    SetUserMoved(false);
    FitToRace();
}

void RaceMap::FitToRace() {
    std::vector<GeoPoint> points = m_extent;
    if (points.empty()) points.push_back({0, 0});
    // The tracks stay right of the legend, unless it would take most of a narrow view.
    const double margin = 40;
    const double legendRight = LegendLayout().box.right() + 12;
    FitTo(points, margin, 15, legendRight - margin < width() / 3.0 ? std::max(0.0, legendRight - margin) : 0.0);
}

void RaceMap::SetReplayTime(double t) {
    m_time = t;
    if (m_follow) FollowLeader();
    update();
}

void RaceMap::SetFollowLeader(bool follow) {
    m_follow = follow;
    if (m_follow) FollowLeader();
    update();
}

void RaceMap::FollowLeader() {
    if (!m_replay) return;
    if (const auto leader = m_replay->LeaderAt(m_time)) SetView(m_replay->PositionAt(*leader, m_time), Viewport().Zoom());
}

void RaceMap::Dragged() {
    // The user wants to look elsewhere: the next frame must not take the view back.
    if (!m_follow) return;
    m_follow = false;
    Q_EMIT FollowStopped();
}

void RaceMap::Highlight(std::optional<std::size_t> bird) {
    if (bird && *bird >= m_birds.size()) bird.reset();
    if (bird == m_highlight) return;
    m_highlight = bird;
    m_tracksKey.clear();  // drawn again now, and a layer on its way is for the old highlight
    if (m_job) m_job->key.clear();
    if (bird) {  // its row in the legend comes into view
        const int row = static_cast<int>(*bird), rows = LegendRows(), first = LegendFirstRow();
        if (row < first) ScrollLegendTo(row);
        else if (row >= first + rows) ScrollLegendTo(row - rows + 1);
    }
    update();
}

QPointF RaceMap::MarkerAt(std::size_t bird) const {
    if (!m_replay || bird >= m_replay->BirdCount()) return {};
    return ScreenOf(m_replay->PositionAt(bird, m_time));
}

void RaceMap::DrawOverlay(QPainter& painter) const {
    DrawTracks(painter);
    DrawPins(painter);
    DrawMarkers(painter);
    DrawLabels(painter);
    DrawLegend(painter);
    DrawCaption(painter);
}

QString RaceMap::TrackKey() const {
    return QStringLiteral("%1 %2x%3 %4 %5")
        .arg(Viewport().Zoom(), 0, 'g', 17)
        .arg(width())
        .arg(height())
        .arg(devicePixelRatioF())
        .arg(m_highlight ? static_cast<long long>(*m_highlight) : -1);
}

void RaceMap::DrawTracks(QPainter& painter) const {
    if (!m_input) return;
    const MapViewport& view = Viewport();
    const qreal ratio = devicePixelRatioF();
    const QString key = TrackKey();
    const QSize margin = TrackMargin(size());
    // A layer the worker has drawn is taken once it is ready, if it is still for this view's
    // zoom and size; a drawing already behind the view is let go.
    if (m_job && m_job->image.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        QImage image = m_job->image.get();
        if (m_job->key == key) {
            m_tracks = std::move(image);
            m_tracksKey = key;
            m_tracksCentre = m_job->centre;
        }
        m_job.reset();
    }
    // Where the layer's centre lies now, relative to the view's centre: the pan since it was drawn.
    auto shiftNow = [&] {
        const QPointF at = OnScreen(view, m_tracksCentre);
        return QPointF(std::round((at.x() - view.Width() / 2) * ratio) / ratio,
                       std::round((at.y() - view.Height() / 2) * ratio) / ratio);
    };
    QPointF shift = shiftNow();
    auto beyond = [&](double share) {
        return std::abs(shift.x()) > margin.width() * share || std::abs(shift.y()) > margin.height() * share;
    };
    if (key != m_tracksKey || (beyond(1) && !m_follow)) {
        m_tracks = DrawLayer(*m_input, view, margin, ratio, m_highlight);
        m_tracksKey = key;
        m_tracksCentre = view.Centre();
        shift = {};
    } else if (!m_job && beyond(0.5)) {
        // Following, even a jump past the margin (another bird leads, the replay starts
        // again) keeps the frame waiting for nothing: the tracks out of the old layer fill
        // in a few frames later, as tiles do.
        StartLayer(margin, ratio);
    }
    painter.drawImage(QPointF(-margin.width(), -margin.height()) + shift, m_tracks);
}

// Half the view on every side: following a bird re-renders the tracks every few hundred
// pixels of its flight instead of every frame.
QSize RaceMap::TrackMargin(const QSize& view) { return {view.width() / 2, view.height() / 2}; }

void RaceMap::StartLayer(const QSize& margin, qreal ratio) const {
    m_job.emplace();
    m_job->key = TrackKey();
    m_job->centre = Viewport().Centre();
    m_job->image = std::async(std::launch::async, [input = m_input, view = Viewport(), margin, ratio, highlight = m_highlight] {
        return DrawLayer(*input, view, margin, ratio, highlight);
    });
}

QImage RaceMap::DrawLayer(const TrackInput& input, const MapViewport& view, QSize margin, qreal ratio,
                          std::optional<std::size_t> highlight) {
    QImage image((QSizeF(QSize(static_cast<int>(view.Width()), static_cast<int>(view.Height())) + 2 * margin) * ratio).toSize(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter layer(&image);
    layer.translate(margin.width(), margin.height());
    layer.setRenderHint(QPainter::Antialiasing);
    layer.setPen(Qt::NoPen);
    layer.setBrush(kFlaggedPoint);
    for (const auto& flagged : input.flagged)
        for (const WorldPoint& p : flagged) layer.drawEllipse(OnScreen(view, p), 2.5, 2.5);
    for (std::size_t i = 0; i < input.tracks.size(); ++i) {
        if (highlight == i) continue;
        QColor colour = input.colours[i];
        if (highlight) colour.setAlpha(90);  // the others step back behind the chosen bird
        layer.setPen(QPen(colour, 2, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        layer.drawPolyline(Thinned(view, input.tracks[i]));
    }
    if (highlight && *highlight < input.tracks.size()) {
        layer.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        const QPolygonF line = Thinned(view, input.tracks[*highlight]);
        layer.drawPolyline(line);
        layer.setPen(QPen(input.colours[*highlight], 4, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        layer.drawPolyline(line);
    }
    for (const auto& rests : input.rests)
        for (const WorldPoint& rest : rests) DrawRestRing(layer, OnScreen(view, rest));
    return image;
}

// A mark drawn once into a small picture and then copied to each place it stands: a
// national race's thousand lofts and markers are a thousand copies a frame, not a thousand
// antialiased shapes. `anchor` is where the place falls in the picture.
const QImage& RaceMap::Sprite(quint64 key, QSize size, QPointF anchor, const std::function<void(QPainter&, QPointF)>& draw) const {
    const qreal ratio = devicePixelRatioF();
    if (ratio != m_spriteRatio) {
        m_sprites.clear();
        m_spriteRatio = ratio;
    }
    auto [found, added] = m_sprites.try_emplace(key);
    if (added) {
        QImage& image = found->second;
        image = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, anchor);
    }
    return found->second;
}

// The sprite's corner for a place, on a whole device pixel so it is copied, not resampled.
QPointF RaceMap::SpriteCorner(const QPointF& at, QPointF anchor) const {
    const qreal ratio = devicePixelRatioF();
    return QPointF(std::round(at.x() * ratio) / ratio, std::round(at.y() * ratio) / ratio) - anchor;
}

void RaceMap::DrawPins(QPainter& painter) const {
    if (!m_replay) return;
    DrawPin(painter, ScreenOf(m_replay->ReleasePoint()), kReleasePin, QStringLiteral("R"));
    const QRectF room = QRectF(rect()).adjusted(-30, -10, 30, 40);
    const QPointF anchor(9, 26);
    const QImage& pin = Sprite(0, QSize(18, 28), anchor, [](QPainter& p, QPointF at) { DrawPin(p, at, kLoftPin, QString()); });
    for (const LoftPin& loft : m_lofts) {
        const QPointF at = ScreenOf(loft.at);
        if (room.contains(at)) painter.drawImage(SpriteCorner(at, anchor), pin);
    }
}

void RaceMap::DrawMarkers(QPainter& painter) const {
    if (!m_replay) return;
    painter.setRenderHint(QPainter::Antialiasing);
    const std::size_t n = std::min(m_birds.size(), m_replay->BirdCount());
    const QPointF anchor(10, 10);
    // A bird's marker: home, on its loft (whose label says its place), or flying.
    auto marker = [&](const QColor& colour, bool home) -> const QImage& {
        return Sprite((static_cast<quint64>(colour.rgba()) << 1) | (home ? 1 : 0) | (quint64{1} << 40), QSize(20, 20), anchor,
                      [&](QPainter& p, QPointF at) {
                          p.setPen(home ? QPen(Qt::black, 1) : QPen(Qt::white, 1.5));
                          p.setBrush(colour);
                          p.drawEllipse(at, home ? 7 : 6, home ? 7 : 6);
                      });
    };
    auto draw = [&](std::size_t i) {
        const RaceMapBird& bird = m_birds[i];
        const bool home = m_replay->ArrivedBy(i, m_time);
        // A bird that could not be judged has no place; one clocked without a logger has
        // none until its clock time puts it on its loft.
        if (bird.track.empty() && !(home && bird.loft)) return;
        const bool chosen = m_highlight == i;
        const QPointF at = MarkerAt(i);
        if (!home) {
            painter.setPen(QPen(bird.colour, chosen ? 5 : 4, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
            painter.drawPolyline(Projected(*this, m_replay->TailAt(i, m_time, kTailSeconds)));
        }
        if (!chosen) {
            painter.drawImage(SpriteCorner(at, anchor), marker(bird.colour, home));
            return;
        }
        painter.setPen(QPen(Qt::black, home ? 1 : 2));
        painter.setBrush(bird.colour);
        painter.drawEllipse(at, home ? 9 : 8, home ? 9 : 8);
    };
    for (std::size_t i = 0; i < n; ++i)
        if (m_highlight != i) draw(i);
    if (m_highlight && *m_highlight < n) draw(*m_highlight);  // on top of the others
}

QString RaceMap::PlacesAt(const LoftPin& pin) const {
    std::vector<int> places;
    for (std::size_t i : pin.birds)
        if (m_birds[i].rank > 0 && i < m_replay->BirdCount() && m_replay->ArrivedBy(i, m_time)) places.push_back(m_birds[i].rank);
    std::sort(places.begin(), places.end());
    QStringList parts;
    for (std::size_t k = 0; k < places.size() && k < kPlacesAtMost; ++k) parts << QString::number(places[k]);
    QString text = parts.join(QStringLiteral(", "));
    if (places.size() > kPlacesAtMost) text += QStringLiteral(" +%1").arg(places.size() - kPlacesAtMost);
    return text;
}

std::vector<RaceMapLabel> RaceMap::Labels() const {
    std::vector<RaceMapLabel> labels;
    if (!m_replay) return labels;
    QFont bold = font();
    bold.setBold(true);
    const QFontMetricsF boldMetrics(bold), metrics(font());
    const double high = metrics.height() + 2;
    const QRectF view(rect());
    // The legend, the caption and every pin in view are taken before any label is placed.
    Taken taken;
    taken.Add(LegendBox());
    taken.Add(CaptionBox());
    taken.Add(PinHead(ScreenOf(m_replay->ReleasePoint())));
    if (m_nameFont != font().key()) {  // the names' widths are measured once per font
        for (LoftPin& pin : m_lofts) pin.nameWidth = -1;
        m_nameFont = font().key();
    }
    std::vector<std::pair<LoftPin*, QPointF>> shown;
    for (LoftPin& pin : m_lofts) {
        const QPointF at = ScreenOf(pin.at);
        if (!view.adjusted(-30, -10, 30, 40).contains(at)) continue;
        shown.emplace_back(&pin, at);
        taken.Add(PinHead(at));
    }
    // Beside the pin's head on its right, else on its left, else above or below the head on
    // the right: the first place that is free. Where none is, the label is left out (no
    // label ever covers another) and hovering the pin tells it.
    auto beside = [&](const QPointF& at, double width, double top) {
        for (const QRectF& box : {QRectF(at.x() + 9, top, width, high), QRectF(at.x() - 9 - width, top, width, high),
                                  QRectF(at.x() + 4, top - high, width, high), QRectF(at.x() + 4, top + high, width, high)})
            if (!taken.Hits(box) && view.contains(box)) return box;
        return QRectF();
    };
    // The places first (who is home matters most); the owners or names then, where room is left.
    std::vector<double> nameTop(shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const auto& [pin, at] = shown[k];
        const double top = at.y() - 17 - high / 2;
        nameTop[k] = top;
        const QString places = PlacesAt(*pin);
        if (places.isEmpty()) continue;
        const QRectF box = beside(at, boldMetrics.horizontalAdvance(places) + 6, top);
        if (box.isEmpty()) continue;
        taken.Add(box);
        labels.push_back({places, box, true});
        nameTop[k] = box.bottom();
    }
    if (shown.size() > kNamedLoftsAtMost) return labels;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        LoftPin& pin = *shown[k].first;
        if (pin.name.isEmpty()) continue;
        if (pin.nameWidth < 0) pin.nameWidth = static_cast<int>(std::ceil(metrics.horizontalAdvance(pin.name))) + 6;
        const QRectF box = beside(shown[k].second, pin.nameWidth, nameTop[k]);
        if (box.isEmpty()) continue;
        taken.Add(box);
        labels.push_back({pin.name, box, false});
    }
    return labels;
}

void RaceMap::DrawLabels(QPainter& painter) const {
    QFont bold = font();
    bold.setBold(true);
    for (const RaceMapLabel& label : Labels()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 210));
        painter.drawRoundedRect(label.box, 3, 3);
        painter.setFont(label.places ? bold : font());
        painter.setPen(label.places ? QColor(Qt::black) : kLoftPin.darker());
        painter.drawText(label.box, Qt::AlignCenter, label.text);
    }
    painter.setFont(font());
}

const RaceMap::LoftPin* RaceMap::PinAt(const QPointF& at) const {
    const LoftPin* nearest = nullptr;
    double best = 12;
    for (const LoftPin& pin : m_lofts) {
        const QPointF foot = ScreenOf(pin.at);
        if (PinHead(foot).adjusted(-3, -3, 3, 3).contains(at)) return &pin;
        const double d = std::hypot(foot.x() - at.x(), foot.y() - at.y());
        if (d < best) {
            best = d;
            nearest = &pin;
        }
    }
    return nearest;
}

QString RaceMap::ToolTipAt(const QPointF& at) const {
    const LoftPin* pin = PinAt(at);
    if (pin == nullptr) return {};
    QStringList lines;
    if (!pin->name.isEmpty()) lines << pin->name;
    constexpr std::size_t kBirdsAtMost = 12;
    for (std::size_t k = 0; k < pin->birds.size() && k < kBirdsAtMost; ++k) lines << m_birds[pin->birds[k]].label;
    if (pin->birds.size() > kBirdsAtMost) lines << QStringLiteral("+%1").arg(pin->birds.size() - kBirdsAtMost);
    return lines.join(QLatin1Char('\n'));
}

bool RaceMap::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString tip = ToolTipAt(help->pos());
        if (!tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), tip, this);
            return true;
        }
    }
    return MapView::event(e);
}

QRectF RaceMap::CaptionBox() const {
    if (m_caption.isEmpty()) return {};
    QFont bold = font();
    bold.setBold(true);
    const QFontMetricsF metrics(bold);
    // Top right, under the offline note, and within the right half: clear of the legend.
    const double width = std::min(std::ceil(metrics.horizontalAdvance(m_caption)) + 12, this->width() / 2.0 - 16);
    return {this->width() - 8 - width, 24, width, metrics.height() + 6};
}

void RaceMap::DrawCaption(QPainter& painter) const {
    const QRectF box = CaptionBox();
    if (box.isEmpty()) return;
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
    painter.setBrush(QColor(255, 255, 255, 225));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(Qt::black);
    painter.drawText(box.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(bold).elidedText(m_caption, Qt::ElideRight, box.width() - 12));
    painter.setFont(font());
}

std::optional<ExportFailure> RaceMap::SavePicture(const std::filesystem::path& path, const QString& caption) {
    m_caption = caption;
    auto failure = SaveWidgetPicture(*this, path);
    m_caption.clear();
    update();
    return failure;
}

RaceMap::Legend RaceMap::LegendLayout() const {
    // Asked several times a frame: measured again only when the birds, the size, the font or
    // the fold change.
    const QString key = QStringLiteral("%1x%2 %3 %4").arg(width()).arg(height()).arg(font().key()).arg(m_legendOpen);
    if (key != m_legendKey) {
        m_legend = MeasureLegend();
        m_legendKey = key;
    }
    return m_legend;
}

namespace {

// The legend's head: open, which rows of how many birds; folded, the count.
QString LegendHead(bool open, int first, int rows, int birds) {
    if (!open) return QStringLiteral("\u25B8 %1").arg(birds);
    if (rows >= birds) return QStringLiteral("\u25BE %1").arg(birds);
    return QStringLiteral("\u25BE %1\u2013%2 / %3").arg(first + 1).arg(first + rows).arg(birds);
}

constexpr double kScrollBar = 8;

}  // namespace

RaceMap::Legend RaceMap::MeasureLegend() const {
    Legend legend;
    if (m_birds.empty()) return legend;
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);  // the chosen bird's label is bold: room for it in any row
    legend.line = metrics.height() + 2;
    const int birds = static_cast<int>(m_birds.size());
    // Never more than a quarter of the map: within half its width and half its height.
    const double maxWidth = width() / 2.0 - 8, maxHeight = height() / 2.0 - 8;
    const int fit = std::max(0, static_cast<int>((maxHeight - 8) / legend.line) - 1);
    legend.rows = m_legendOpen ? std::min({kLegendRowsAtMost, birds, fit}) : 0;
    const int headWidth = metrics.horizontalAdvance(LegendHead(m_legendOpen, birds, birds, birds));
    double width = headWidth + 12;
    if (m_legendOpen) {
        for (const RaceMapBird& bird : m_birds) legend.widest = std::max(legend.widest, metrics.horizontalAdvance(bird.label));
        width = std::max(width, legend.widest + 34 + (legend.rows < birds ? kScrollBar : 0));
    }
    width = std::min(width, maxWidth);
    legend.box = QRectF(8, 8, width, legend.line * (1 + legend.rows) + 8);
    legend.head = QRectF(8, 8, width, legend.line + 4);
    return legend;
}

QRectF RaceMap::LegendBox() const { return LegendLayout().box; }

QRectF RaceMap::LabelFreeArea() const { return LegendBox(); }

int RaceMap::LegendRows() const { return LegendLayout().rows; }

int RaceMap::LegendFirstRow() const {
    return std::clamp(m_legendFirst, 0, std::max(0, static_cast<int>(m_birds.size()) - LegendRows()));
}

void RaceMap::ScrollLegendTo(int first) {
    const int clamped = std::clamp(first, 0, std::max(0, static_cast<int>(m_birds.size()) - LegendRows()));
    if (clamped == m_legendFirst) return;
    m_legendFirst = clamped;
    update();
}

void RaceMap::SetLegendOpen(bool open) {
    if (open == m_legendOpen) return;
    m_legendOpen = open;
    update();
}

bool RaceMap::OverlayPress(const QPointF& at) {
    const Legend legend = LegendLayout();
    if (!legend.box.contains(at)) return false;
    if (legend.head.contains(at)) SetLegendOpen(!m_legendOpen);
    return true;
}

bool RaceMap::OverlayWheel(const QPointF& at, int angleDelta) {
    if (!LegendBox().contains(at)) return false;
    // Three rows a notch, as lists scroll.
    ScrollLegendTo(LegendFirstRow() - angleDelta / 40);
    return true;
}

void RaceMap::DrawLegend(QPainter& painter) const {
    const Legend legend = LegendLayout();
    if (legend.box.isEmpty()) return;
    const QRectF& box = legend.box;
    const int line = legend.line;
    const int birds = static_cast<int>(m_birds.size());
    const int first = LegendFirstRow();
    painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
    painter.setBrush(QColor(255, 255, 255, 215));
    painter.drawRoundedRect(box, 4, 4);
    painter.setFont(font());
    painter.setPen(QColor(60, 60, 60));
    painter.drawText(QRectF(box.left() + 6, box.top() + 4, box.width() - 12, line), Qt::AlignVCenter | Qt::AlignLeft,
                     LegendHead(m_legendOpen, first, legend.rows, birds));
    const double textWidth = box.width() - 28 - (legend.rows < birds ? kScrollBar : 0) - 4;
    for (int r = 0; r < legend.rows; ++r) {
        const std::size_t i = static_cast<std::size_t>(first + r);
        const RaceMapBird& bird = m_birds[i];
        const double y = box.top() + 4 + (r + 1) * line;
        painter.setPen(Qt::NoPen);
        painter.setBrush(bird.colour);
        painter.drawRoundedRect(QRectF(box.left() + 6, y + line / 2.0 - 5, 18, 10), 2, 2);
        QFont f = font();
        f.setBold(m_highlight == i);
        painter.setFont(f);
        painter.setPen(bird.track.empty() ? QColor(128, 128, 128) : QColor(Qt::black));
        const QString text = QFontMetrics(f).elidedText(bird.label, Qt::ElideRight, static_cast<int>(textWidth));
        painter.drawText(QRectF(box.left() + 28, y, textWidth + 2, line), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    painter.setFont(font());
    if (legend.rows > 0 && legend.rows < birds) {
        // Where the rows shown stand in the whole list.
        const QRectF track(box.right() - kScrollBar + 1, box.top() + 4 + line, kScrollBar - 4, legend.rows * line);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 30));
        painter.drawRoundedRect(track, 2, 2);
        const double share = static_cast<double>(legend.rows) / birds;
        const QRectF thumb(track.left(), track.top() + track.height() * first / birds, track.width(),
                           std::max(6.0, track.height() * share));
        painter.setBrush(QColor(0, 0, 0, 110));
        painter.drawRoundedRect(thumb, 2, 2);
    }
}

}  // namespace wing
