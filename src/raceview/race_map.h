#pragma once
// The race over the map: each bird's track in its own colour with a legend of ring and
// name, flagged points greyed as in the flight window, the release and the lofts as pins,
// the rests as rings, and at the replay time a marker per bird with a short tail; an
// arrived bird's marker rests on its loft, and each loft carries one label with the places
// of its birds home by then ("1, 4, 7") and, where there is room, its owner or name (on
// hover always). The legend is a short list that scrolls and folds to its head, within a
// quarter of the map. The map follows the leading bird until the user drags it elsewhere.

#include <QColor>
#include <QImage>
#include <QString>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "export/file_output.h"
#include "framework/map_view.h"
#include "race/replay.h"

namespace wing {

// What the map draws of one bird (by the judgement's bird index).
struct RaceMapBird {
    QString label;  // ring and name, for the legend
    QColor colour;
    int rank = 0;
    std::vector<GeoPoint> track;    // its good fixes
    std::vector<GeoPoint> flagged;  // points the analysis left out
    std::vector<GeoPoint> rests;
    std::optional<GeoPoint> loft;
    QString loftName;  // the loft's owner or name, shown at its pin
};

// A text the map draws beside a pin, where it is drawn.
struct RaceMapLabel {
    QString text;
    QRectF box;
    bool places = false;  // the places of a loft's birds (else the loft's owner or name)
};

class RaceMap : public MapView {
    Q_OBJECT
public:
    RaceMap(TileSourceOptions tiles, unsigned langId, QWidget* parent = nullptr);
    ~RaceMap() override;

    // The replay is kept by reference: it outlives the map.
    void SetRace(const RaceReplay& replay, std::vector<RaceMapBird> birds);
    void SetReplayTime(double t);
    double ReplayTime() const { return m_time; }
    void SetFollowLeader(bool follow);
    bool FollowsLeader() const { return m_follow; }
    void Highlight(std::optional<std::size_t> bird);
    std::optional<std::size_t> Highlighted() const { return m_highlight; }
    void FitToRace();
    // Where bird i's marker is drawn at the replay time (its loft once it arrived).
    QPointF MarkerAt(std::size_t bird) const;
    QSize sizeHint() const override { return {640, 480}; }

    // The legend: its box on the map (empty without birds), folded to its head or open, and
    // the first bird of its rows.
    QRectF LegendBox() const;
    void SetLegendOpen(bool open);
    bool LegendOpen() const { return m_legendOpen; }
    int LegendFirstRow() const;
    int LegendRows() const;
    // The labels beside the lofts at the replay time, as they are drawn.
    std::vector<RaceMapLabel> Labels() const;
    // What hovering at `at` tells: the loft there, its owner or name and its birds.
    QString ToolTipAt(const QPointF& at) const;
    // The map as a picture (.png, .svg) with `caption` (the race and the replay time) on it.
    std::optional<ExportFailure> SavePicture(const std::filesystem::path& path, const QString& caption);

    static constexpr double kTailSeconds = 10 * 60;
    static constexpr int kLegendRowsAtMost = 10;

Q_SIGNALS:
    // Following the leader ended because the user dragged the map.
    void FollowStopped();

protected:
    void DrawOverlay(QPainter& painter) const override;
    void FitRequested() override { FitToRace(); }
    QRectF LabelFreeArea() const override;
    bool OverlayPress(const QPointF& at) override;
    bool OverlayWheel(const QPointF& at, int angleDelta) override;
    void Dragged() override;
    bool event(QEvent* e) override;

private:
    // What the tracks' layer is drawn from, shared with a worker that draws it off the UI
    // thread: never changed once made.
    struct TrackInput {
        std::vector<std::vector<WorldPoint>> tracks, flagged, rests;
        std::vector<QColor> colours;
    };
    struct LoftPin {
        GeoPoint at;
        QString name;
        std::vector<std::size_t> birds;
        int nameWidth = -1;  // measured once per font
    };
    struct LayerJob {
        QString key;
        WorldPoint centre;
        std::future<QImage> image;
    };
    void DrawTracks(QPainter& painter) const;
    QString TrackKey() const;
    static QSize TrackMargin(const QSize& view);
    static QImage DrawLayer(const TrackInput& input, const MapViewport& view, QSize margin, qreal ratio,
                            std::optional<std::size_t> highlight);
    void StartLayer(const QSize& margin, qreal ratio) const;
    const QImage& Sprite(quint64 key, QSize size, QPointF anchor,
                         const std::function<void(QPainter&, QPointF)>& draw) const;
    QPointF SpriteCorner(const QPointF& at, QPointF anchor) const;
    void DrawPins(QPainter& painter) const;
    void DrawMarkers(QPainter& painter) const;
    void DrawLabels(QPainter& painter) const;
    void DrawCaption(QPainter& painter) const;
    QRectF CaptionBox() const;
    QString PlacesAt(const LoftPin& pin) const;
    const LoftPin* PinAt(const QPointF& at) const;
    struct Legend {
        QRectF box, head;
        int line = 0;
        int rows = 0;
        int widest = 0;
    };
    Legend LegendLayout() const;
    Legend MeasureLegend() const;
    void ScrollLegendTo(int first);
    void DrawLegend(QPainter& painter) const;
    void FollowLeader();

    const RaceReplay* m_replay = nullptr;
    std::vector<RaceMapBird> m_birds;
    std::shared_ptr<const TrackInput> m_input;  // each track projected once
    std::vector<GeoPoint> m_extent;  // two corners of the race's box
    mutable std::vector<LoftPin> m_lofts;
    mutable QString m_nameFont;  // the font the lofts' names were measured in
    double m_time = 0;
    bool m_follow = false;
    std::optional<std::size_t> m_highlight;
    bool m_legendOpen = true;
    int m_legendFirst = 0;
    QString m_caption;
    // The tracks change only with the view: drawn once per zoom and size, with a margin
    // around the view, then reused each frame, shifted while the view only pans within it.
    // Once the view has moved half the margin, the layer for the new place is drawn on a
    // worker, so a followed bird never waits for it.
    mutable QImage m_tracks;
    mutable QString m_tracksKey;
    mutable WorldPoint m_tracksCentre;  // the view's centre when the layer was drawn
    mutable std::optional<LayerJob> m_job;
    mutable std::unordered_map<quint64, QImage> m_sprites;  // pins and markers, drawn once
    mutable qreal m_spriteRatio = 0;
    mutable Legend m_legend;
    mutable QString m_legendKey;  // the size, font and fold it was measured for
};

// Colours far apart from each other for n birds.
std::vector<QColor> BirdColours(std::size_t n);

}  // namespace wing
