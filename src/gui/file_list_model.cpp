#include "file_list_model.h"

namespace kw {

FileListModel::FileListModel(const ListBox& list, QObject* parent)
    : QAbstractListModel(parent), list_(list), seenRevision_(list.contentRevision()), shownCount_(list.ListCount())
{
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shownCount_;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= list_.ListCount() || index.row() >= shownCount_)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLocal8Bit(list_.List(index.row()));
    return {};
}

bool FileListModel::refresh()
{
    if (seenRevision_ == list_.contentRevision())
        return false;
    seenRevision_ = list_.contentRevision();
    if (shownCount_ == list_.ListCount()) {
        // Moves keep the count: the rows stay, so do the scroll position and the current row.
        if (shownCount_ > 0)
            emit dataChanged(index(0), index(shownCount_ - 1), {Qt::DisplayRole});
        return true;
    }
    beginResetModel();
    shownCount_ = list_.ListCount();
    endResetModel();
    return true;
}

} // namespace kw
