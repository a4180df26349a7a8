#include "flow_label.h"

#include "text_fit.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace vx {

namespace {

// Room kept between the text and a control in its gap.
constexpr int kGapMargin = 2;

// A stretch of one line that text may take, or the place of a control.
struct Slot {
    QRect rect;
    int box = -1; // >= 0: the control with this number stands here
};

// How much of `text` fits into `width`: up to the last place where a line may break
// (between Chinese characters, after a blank or a comma, never inside a Latin word),
// or, when `must_take` is set and no such place fits, as many characters as fit.
qsizetype fitting_prefix(const QFontMetrics& fm, const QString& text, int width, bool must_take) {
    if (fm.horizontalAdvance(text) <= width) return text.size();
    qsizetype chars = 0;
    while (chars < text.size() && fm.horizontalAdvance(text.left(chars + 1)) <= width)
        ++chars;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    finder.setPosition(chars);
    if (finder.isAtBoundary() && chars > 0) return chars;
    const qsizetype boundary = finder.toPreviousBoundary();
    if (boundary > 0) return boundary;
    return must_take ? chars : 0;
}

} // namespace

FlowLabel::FlowLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void FlowLabel::set_boxes(const QList<QWidget*>& boxes) {
    boxes_.clear();
    for (QWidget* box : boxes)
        boxes_ << box;
    update();
}

void FlowLabel::set_line_count(int lines) {
    lines_ = std::max(1, lines);
    update();
}

void FlowLabel::set_elided_tail(bool elided) {
    elided_tail_ = elided;
    update();
}

FlowLabel::Layout FlowLabel::text_layout() const {
    QFont font = this->font();
    const int pitch = height() / lines_;
    int size = std::min(pixel_size_of(font), pitch);
    Layout layout;
    for (;; --size) {
        font.setPixelSize(size);
        layout = Layout{};
        layout.fits = lay_out(font, layout);
        if (layout.fits || size <= kSmallestPixelSize) return layout;
    }
}

bool FlowLabel::lay_out(const QFont& font, Layout& out) const {
    out.font = font;
    const QFontMetrics fm(font);
    const int pitch = height() / lines_;

    // Each control belongs to the line it overlaps most, and splits that line.
    QList<QList<Slot>> line_boxes(lines_);
    for (int b = 0; b < boxes_.size(); ++b) {
        if (!boxes_[b]) continue;
        const QRect box = boxes_[b]->geometry().translated(-pos());
        int best = -1, best_overlap = 0;
        for (int l = 0; l < lines_; ++l) {
            const int overlap =
                std::min(box.bottom() + 1, (l + 1) * pitch) - std::max(box.top(), l * pitch);
            if (overlap > best_overlap) best = l, best_overlap = overlap;
        }
        if (best >= 0)
            line_boxes[best] << Slot{
                QRect(box.left() - kGapMargin, best * pitch, box.width() + 2 * kGapMargin, pitch),
                b};
    }
    QList<Slot> stretches;
    for (int l = 0; l < lines_; ++l) {
        std::sort(line_boxes[l].begin(), line_boxes[l].end(),
                  [](const Slot& a, const Slot& b) { return a.rect.left() < b.rect.left(); });
        int x = 0;
        for (const Slot& box : line_boxes[l]) {
            if (box.rect.left() > x)
                stretches << Slot{QRect(x, l * pitch, box.rect.left() - x, pitch)};
            stretches << box;
            x = std::max(x, box.rect.right() + 1);
        }
        if (x < width()) stretches << Slot{QRect(x, l * pitch, width() - x, pitch)};
    }

    const QStringList pieces = text().split(QRegularExpression(QStringLiteral(" {2,}")));
    qsizetype piece = 0;
    QString rest = pieces.value(0);
    bool line_start = true;
    int line_of_last = -1;
    for (const Slot& slot : stretches) {
        const int line = slot.rect.top() / std::max(pitch, 1);
        if (line != line_of_last) line_start = true, line_of_last = line;
        if (slot.box >= 0) {
            // The text before this control must be done by now.
            if (slot.box == piece && piece + 1 < pieces.size()) {
                if (!rest.isEmpty()) return false;
                rest = pieces[++piece];
            }
            line_start = false;
            continue;
        }
        if (rest.isEmpty()) continue;
        if (line_start)
            while (rest.startsWith(QLatin1Char(' ')))
                rest.remove(0, 1);
        const qsizetype taken = fitting_prefix(fm, rest, slot.rect.width(), line_start);
        line_start = false;
        if (taken == 0) continue;
        const QString shown = rest.left(taken);
        out.fragments << Fragment{
            QRect(slot.rect.left(), slot.rect.top(), fm.horizontalAdvance(shown), pitch), shown};
        rest = rest.mid(taken);
    }
    if (rest.isEmpty() && piece + 1 >= pieces.size()) return true;
    if (!elided_tail_ || piece + 1 < pieces.size() || out.fragments.isEmpty()) return false;

    // The tail goes on beyond the last line: its last fragment ends in "…".
    Fragment& last = out.fragments.last();
    const int room = width() - last.rect.left();
    last.text = fm.elidedText(last.text + rest, Qt::ElideRight, room);
    last.rect.setWidth(fm.horizontalAdvance(last.text));
    out.whole = false;
    return true;
}

void FlowLabel::paintEvent(QPaintEvent*) {
    const Layout layout = text_layout();
    setToolTip(layout.whole ? QString() : text());
    QPainter painter(this);
    painter.setFont(layout.font);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    for (const Fragment& f : layout.fragments)
        painter.drawText(f.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, f.text);
}

} // namespace vx
