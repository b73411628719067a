#include "raceview/result_sheet_pdf.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/text.h"
#include "resources/string_table.h"

namespace wing {
namespace {

// Sizes in points; the writer draws in its own units (see Layout::pt).
constexpr double kMarginMm = 8;
constexpr double kBodyPt = 7;
constexpr double kTitlePt = 10;
constexpr double kPadX = 2.5;   // each side of a cell's text
constexpr double kPadY = 1.1;   // above and below it
constexpr double kGap = 4;      // between the head and the table
constexpr int kMaxTitleLines = 4;

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// One TrueType family draws every character of the sheet, Latin and Chinese, so that the
// PDF's text reads back as written. Qt maps each embedded glyph back to the lowest code
// point that shows it: with an OpenType CJK family the digits of a ring shaped in a Latin
// run came back as nothing, and 比 as the radical ⽐, which no search finds.
QString Family(unsigned langId) {
    return langId == LANG_ZH_TW ? QStringLiteral("AR PL UMing TW") : QStringLiteral("AR PL UMing CN");
}

// One table on the sheet: the columns it shows (indices into the leading columns, then the
// flight line's), their widths, the height of its titles.
struct Table {
    std::vector<std::size_t> columns;
    std::vector<double> widths;
    double titleHeight = 0;
    QString caption;
    int rowsPerPage = 1;
    int pages = 1;
};

struct Layout {
    const RaceSheet& sheet;
    QPdfWriter& writer;
    double pt = 1;  // device units per point
    QFont body, bold, titleFont;
    std::unique_ptr<QFontMetricsF> bodyMetrics, boldMetrics, titleMetrics;
    QRectF page;  // the printable area, in device units from its top left
    std::vector<QString> headLines;
    double headHeight = 0, rowHeight = 0, footHeight = 0;
    // A cell's text and its width, measured once.
    std::vector<std::vector<QString>> text;
    std::vector<std::vector<double>> width;
    std::vector<double> contentWidth;  // per column, over every bird
    std::vector<Table> tables;

    Layout(const RaceSheet& s, QPdfWriter& w) : sheet(s), writer(w) {}

    const RaceSheet::Column& ColumnAt(std::size_t c) const {
        return c < sheet.leading.size() ? sheet.leading[c] : sheet.flightLine[c - sheet.leading.size()];
    }
    std::size_t ColumnCount() const { return sheet.leading.size() + sheet.flightLine.size(); }
    bool Spanned(const RaceSheet::Row& row, std::size_t c) const { return !row.problem.empty() && c >= kSheetProblemFrom; }

    void Fonts() {
        pt = writer.resolution() / 72.0;
        body = QFont(Family(sheet.langId));
        body.setPointSizeF(kBodyPt);
        // No ligatures: "flown" stays five letters a search can find.
        body.setStyleStrategy(QFont::PreferNoShaping);
        bold = body;
        bold.setBold(true);
        titleFont = bold;
        titleFont.setPointSizeF(kTitlePt);
        bodyMetrics = std::make_unique<QFontMetricsF>(body, &writer);
        boldMetrics = std::make_unique<QFontMetricsF>(bold, &writer);
        titleMetrics = std::make_unique<QFontMetricsF>(titleFont, &writer);
        page = QRectF(QPointF(0, 0), writer.pageLayout().paintRectPixels(writer.resolution()).size());
        rowHeight = bodyMetrics->height() + 2 * kPadY * pt;
        footHeight = bodyMetrics->height() + kPadY * pt;
    }

    // The head's items flowed into lines as wide as the page, never broken inside one.
    void Head() {
        QString line;
        for (const std::string& item : sheet.head) {
            const QString next = line.isEmpty() ? Q(item) : line + QStringLiteral("   ") + Q(item);
            if (!line.isEmpty() && bodyMetrics->horizontalAdvance(next) > page.width()) {
                headLines.push_back(line);
                line = Q(item);
            } else {
                line = next;
            }
        }
        if (!line.isEmpty()) headLines.push_back(line);
        headHeight = titleMetrics->height() + static_cast<double>(headLines.size()) * bodyMetrics->lineSpacing() + kGap * pt;
    }

    void Measure() {
        const std::size_t n = ColumnCount();
        contentWidth.assign(n, 0);
        text.reserve(sheet.rows.size());
        width.reserve(sheet.rows.size());
        // Many cells repeat (times, lists, empty ones): each text is measured once.
        std::unordered_map<std::string, double> measured;
        for (const RaceSheet::Row& row : sheet.rows) {
            std::vector<QString> texts(n);
            std::vector<double> widths(n, 0);
            for (std::size_t c = 0; c < n; ++c) {
                if (Spanned(row, c) || row.cells[c].empty()) continue;
                texts[c] = Q(row.cells[c]);
                auto [at, fresh] = measured.try_emplace(row.cells[c], 0);
                if (fresh) at->second = bodyMetrics->horizontalAdvance(texts[c]);
                widths[c] = at->second;
                contentWidth[c] = std::max(contentWidth[c], widths[c]);
            }
            text.push_back(std::move(texts));
            width.push_back(std::move(widths));
        }
    }

    // A column as wide as its widest cell, and at least its title's widest part that cannot
    // be broken (a word; one Chinese character); a title that would take more than four
    // lines widens the column instead.
    double ColumnWidth(std::size_t c) const {
        const QString title = Q(ColumnAt(c).title);
        double word = 0;
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, title);
        for (qsizetype from = 0, to = breaks.toNextBoundary(); to != -1; from = to, to = breaks.toNextBoundary())
            word = std::max(word, boldMetrics->horizontalAdvance(title.mid(from, to - from).trimmed()));
        double w = std::max(contentWidth[c], word);
        while (TitleLines(title, w) > kMaxTitleLines) w *= 1.1;
        return w + 2 * kPadX * pt;
    }

    int TitleLines(const QString& title, double w) const {
        const QRectF box = boldMetrics->boundingRect(QRectF(0, 0, w, 1e9), Qt::TextWordWrap, title);
        return std::max(1, static_cast<int>(std::lround(box.height() / boldMetrics->lineSpacing())));
    }

    // The leading columns and as many of the flight line's as fit beside them; the rest in
    // further tables, each led by the rank and the ring.
    void Tables() {
        std::vector<double> widths(ColumnCount());
        for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = ColumnWidth(c);
        Table first;
        double used = 0;
        for (std::size_t c = 0; c < sheet.leading.size(); ++c) {
            first.columns.push_back(c);
            used += widths[c];
        }
        std::size_t next = sheet.leading.size();
        for (; next < widths.size() && used + widths[next] <= page.width(); ++next) {
            first.columns.push_back(next);
            used += widths[next];
        }
        tables.push_back(first);
        while (next < widths.size()) {
            Table more;
            more.caption = Q(sheet.flightLineTitle);
            used = 0;
            for (std::size_t c = 0; c < kSheetKeyColumns; ++c) {
                more.columns.push_back(c);
                used += widths[c];
            }
            // At least one column a table, however narrow the paper.
            do {
                more.columns.push_back(next);
                used += widths[next];
                ++next;
            } while (next < widths.size() && used + widths[next] <= page.width());
            tables.push_back(more);
        }
        for (Table& t : tables) {
            double lines = 1;
            for (std::size_t c : t.columns) {
                t.widths.push_back(widths[c]);
                lines = std::max<double>(lines, TitleLines(Q(ColumnAt(c).title), widths[c] - 2 * kPadX * pt));
            }
            t.titleHeight = lines * boldMetrics->lineSpacing() + 2 * kPadY * pt;
            if (!t.caption.isEmpty()) t.titleHeight += boldMetrics->lineSpacing();
            const double room = page.height() - headHeight - t.titleHeight - footHeight;
            t.rowsPerPage = std::max(1, static_cast<int>(std::floor(room / rowHeight)));
            const int rows = static_cast<int>(sheet.rows.size());
            t.pages = std::max(1, (rows + t.rowsPerPage - 1) / t.rowsPerPage);
        }
    }

    int Pages() const {
        int pages = 0;
        for (const Table& t : tables) pages += t.pages;
        return pages;
    }
};

const QColor kRule(0x99, 0x99, 0x99);
const QColor kShade(0xf2, 0xf2, 0xf2);
const QColor kProblem(0x99, 0x00, 0x00);

void DrawHead(QPainter& painter, const Layout& l) {
    painter.setFont(l.titleFont);
    painter.setPen(Qt::black);
    double y = l.titleMetrics->ascent();
    painter.drawText(QPointF(0, y), Q(l.sheet.title));
    y += l.titleMetrics->descent();
    painter.setFont(l.body);
    for (const QString& line : l.headLines) {
        painter.drawText(QPointF(0, y + l.bodyMetrics->ascent()), line);
        y += l.bodyMetrics->lineSpacing();
    }
}

void DrawFoot(QPainter& painter, const Layout& l, int page, int pages) {
    painter.setFont(l.body);
    painter.setPen(Qt::black);
    const QString text = Q(SheetPageText(l.sheet, page, pages));
    const double y = l.page.height() - l.bodyMetrics->descent();
    painter.drawText(QPointF(l.page.width() - l.bodyMetrics->horizontalAdvance(text), y), text);
}

// The table's titles at `top`; the y below them.
double DrawTitles(QPainter& painter, const Layout& l, const Table& t, double top) {
    const double pad = kPadX * l.pt;
    painter.setFont(l.bold);
    painter.setPen(Qt::black);
    double y = top;
    if (!t.caption.isEmpty()) {
        painter.drawText(QPointF(0, y + l.boldMetrics->ascent()), t.caption);
        y += l.boldMetrics->lineSpacing();
    }
    const double height = top + t.titleHeight - y;
    double x = 0;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const QRectF cell(x, y, t.widths[i], height);
        painter.fillRect(cell, kShade);
        painter.setPen(kRule);
        painter.drawRect(cell);
        painter.setPen(Qt::black);
        const bool number = l.ColumnAt(t.columns[i]).number;
        painter.drawText(cell.adjusted(pad, kPadY * l.pt, -pad, -kPadY * l.pt),
                         Qt::TextWordWrap | Qt::AlignBottom | (number ? Qt::AlignRight : Qt::AlignLeft),
                         Q(l.ColumnAt(t.columns[i]).title));
        x += t.widths[i];
    }
    return y + height;
}

void DrawRow(QPainter& painter, const Layout& l, const Table& t, std::size_t r, double top) {
    const RaceSheet::Row& row = l.sheet.rows[r];
    const double pad = kPadX * l.pt;
    const double baseline = top + kPadY * l.pt + l.bodyMetrics->ascent();
    double total = 0;
    for (double w : t.widths) total += w;
    if (r % 2 == 1) painter.fillRect(QRectF(0, top, total, l.rowHeight), kShade);
    painter.setPen(kRule);
    painter.drawLine(QPointF(0, top + l.rowHeight), QPointF(total, top + l.rowHeight));
    double x = 0;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const std::size_t c = t.columns[i];
        painter.setPen(kRule);
        painter.drawLine(QPointF(x, top), QPointF(x, top + l.rowHeight));
        if (l.Spanned(row, c)) {
            // The reason in place of the figures, cut to the room they leave.
            const double room = total - x - 2 * pad;
            painter.setPen(kProblem);
            painter.drawText(QPointF(x + pad, baseline), l.bodyMetrics->elidedText(Q(row.problem), Qt::ElideRight, room));
            x = total;
            break;
        }
        const QString& text = l.text[r][c];
        if (!text.isEmpty()) {
            painter.setPen(row.problem.empty() ? QColor(Qt::black) : kProblem);
            const bool number = l.ColumnAt(c).number;
            const double left = number ? x + t.widths[i] - pad - l.width[r][c] : x + pad;
            painter.drawText(QPointF(left, baseline), text);
        }
        x += t.widths[i];
    }
    painter.setPen(kRule);
    painter.drawLine(QPointF(x, top), QPointF(x, top + l.rowHeight));
}

}  // namespace

SheetPdf SheetsPdf(const std::vector<RaceSheet>& sheets, SheetPaper paper) {
    SheetPdf out;
    if (sheets.empty()) return out;
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(720);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     paper == SheetPaper::Across ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter));
    writer.setTitle(Q(sheets.front().title));
    writer.setCreator(QStringLiteral("wing-utility"));

    // Every sheet laid out first: the pages are numbered over the whole document.
    std::vector<std::unique_ptr<Layout>> layouts;
    for (const RaceSheet& sheet : sheets) {
        auto& l = *layouts.emplace_back(std::make_unique<Layout>(sheet, writer));
        l.Fonts();
        l.Head();
        l.Measure();
        l.Tables();
        out.pages += l.Pages();
    }

    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing, false);
    int page = 0;
    for (const auto& layout : layouts) {
        const Layout& l = *layout;
        for (const Table& t : l.tables) {
            for (int p = 0; p < t.pages; ++p) {
                if (page++ > 0) writer.newPage();
                DrawHead(painter, l);
                double y = DrawTitles(painter, l, t, l.headHeight);
                const std::size_t first = static_cast<std::size_t>(p) * static_cast<std::size_t>(t.rowsPerPage);
                const std::size_t last = std::min(l.sheet.rows.size(), first + static_cast<std::size_t>(t.rowsPerPage));
                for (std::size_t r = first; r < last; ++r, y += l.rowHeight) DrawRow(painter, l, t, r, y);
                DrawFoot(painter, l, page, out.pages);
            }
        }
    }
    painter.end();
    return out;
}

SheetPdf ResultSheetPdf(const RaceJudgement& judgement, unsigned langId, SheetPaper paper) {
    return SheetsPdf({RaceResultSheet(judgement, langId)}, paper);
}

std::optional<ExportFailure> SaveSheetsPdf(const std::vector<RaceSheet>& sheets, const std::filesystem::path& path,
                                           SheetPaper paper) {
    const SheetPdf pdf = SheetsPdf(sheets, paper);
    if (pdf.bytes.isEmpty()) return ExportFailure{FromLocale8(path.string()), L"nothing was drawn"};
    return WriteResultFile(path, std::string_view(pdf.bytes.constData(), static_cast<std::size_t>(pdf.bytes.size())));
}

std::optional<ExportFailure> SaveResultSheetPdf(const RaceJudgement& judgement, unsigned langId,
                                                const std::filesystem::path& path, SheetPaper paper) {
    return SaveSheetsPdf({RaceResultSheet(judgement, langId)}, path, paper);
}

std::optional<ExportFailure> SaveResultSheetHtml(const RaceJudgement& judgement, unsigned langId,
                                                 const std::filesystem::path& path, SheetPaper paper) {
    return WriteResultFile(path, RaceResultHtml(judgement, langId, paper));
}

}  // namespace wing
