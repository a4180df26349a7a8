#pragma once
// A label whose text has gaps (runs of two or more blanks) where other controls stand,
// such as "第 [编辑框] 列为关键列，[选择框] 该列中...": the text before a gap ends left of
// its control and the text after it starts right of it, whatever the font's widths. The
// text flows over a fixed number of lines; the font is made smaller until it fits. With
// an elided tail, the last part may end in "…" instead (the whole text is the tooltip).

#include <QLabel>
#include <QList>
#include <QPointer>

namespace vx {

class FlowLabel : public QLabel {
    Q_OBJECT
public:
    explicit FlowLabel(const QString& text, QWidget* parent = nullptr);

    // The controls standing in the gaps, in text order; siblings of the label.
    void set_boxes(const QList<QWidget*>& boxes);
    void set_line_count(int lines);
    // The text after the last gap may be cut with "…" rather than shrinking the font.
    void set_elided_tail(bool elided);

    struct Fragment {
        QRect rect; // in the label's coordinates
        QString text;
    };
    struct Layout {
        QFont font;
        QList<Fragment> fragments;
        bool whole = true; // every character shown
        bool fits = true;  // every part before a control ends before it
    };
    Layout text_layout() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool lay_out(const QFont& font, Layout& out) const;

    QList<QPointer<QWidget>> boxes_;
    int lines_ = 1;
    bool elided_tail_ = false;
};

} // namespace vx
