#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

namespace kw {

// Draws each entry of a file list within the list's width, cut in the middle, so that long paths
// still show their file names; the full entry is in the project file and goes to the port unchanged.
// An entry whose file is missing is drawn in italics, in a colour apart from the present ones'.
class ElidedPathDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ElidedPathDelegate(QAbstractItemView* view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QAbstractItemView* view_;
};

} // namespace kw
