#pragma once

#include <QComboBox>

namespace kw {

// A name cut to the width with "…" at its end: for a right-to-left name in a left-to-right window
// (or the other way round) at its left, where that name ends, by a mark of the name's own direction
// after the "…".
QString elidedAtEnd(const QFontMetrics& metrics, const QString& name, int width, Qt::LayoutDirection direction);

// The project drop-down: a name too long for the box is cut at its end with an ellipsis (the whole
// name in the tooltip), and the open list is as wide as its longest name, within the screen.
class ProjectComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ProjectComboBox(QWidget* parent = nullptr);

    void showPopup() override;
    // The current name as the closed box draws it.
    QString shownText() const;
    // The whole name as the tooltip when the box shows it cut; called again after filling it unheard.
    void updateToolTip();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace kw
