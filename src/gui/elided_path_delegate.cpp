#include "elided_path_delegate.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QScrollBar>
#include <QStyle>

#include "file_list_model.h"
#include "missing_look.h"

namespace kw {

ElidedPathDelegate::ElidedPathDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view)
{
    view->setTextElideMode(Qt::ElideMiddle);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QSize ElidedPathDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // No wider than the list with its vertical scroll bar shown, whether it is shown yet or not (the
    // view keeps the first size it is told): the view lays each entry out at that width and the
    // style elides its text.
    const int scrollBar = view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_->verticalScrollBar());
    size.setWidth(std::min(size.width(), std::max(1, view_->contentsRect().width() - scrollBar)));
    return size;
}

void ElidedPathDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!index.data(FileListModel::kMissingRole).toBool())
        return;
    option->palette = missingFilePalette(option->palette);
    option->font = missingFileFont(option->font);
    option->fontMetrics = QFontMetrics(option->font);
}

} // namespace kw
