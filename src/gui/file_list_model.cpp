#include "file_list_model.h"

namespace kw {

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : list_.ListCount();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= list_.ListCount())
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
    beginResetModel();
    endResetModel();
    return true;
}

} // namespace kw
