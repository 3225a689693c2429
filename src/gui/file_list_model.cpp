/*
 * Serves rows straight from a ListBox, converting an entry's text only when the view asks for it.
 * The view is told a stored row count, which refresh brings up to date once the list's revision
 * has changed. Results of the missing-file check are cached by text until recheckFiles drops them.
 */
#include "file_list_model.h"

namespace kw {

FileListModel::FileListModel(const ListBox& list, std::function<bool(std::string_view)> isMissing, QObject* parent)
    : QAbstractListModel(parent),
      list_(list),
      isMissing_(std::move(isMissing)),
      seenRevision_(list.contentRevision()),
      shownCount_(list.ListCount())
{}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shownCount_;
}

QModelIndex FileListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= shownCount_)
        return {};
    return createIndex(row, column);
}

bool FileListModel::missing(int row) const
{
    if (!isMissing_)
        return false;
    const std::string_view text = list_.List(row);
    const auto known = missing_.find(text);
    if (known != missing_.end())
        return known->second;
    const bool missing = isMissing_(text);
    // Keyed by text, not by row, so the result still holds after entries move, and duplicates
    // share it.
    missing_.emplace(text, missing);
    return missing;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    // The list can shrink before refresh runs: with 5 rows shown and 3 entries left, rows 3 and 4
    // give an empty value.
    if (!index.isValid() || index.row() >= list_.ListCount() || index.row() >= shownCount_)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const std::string_view text = list_.List(index.row());
        return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
    }
    case kMissingRole:
        return missing(index.row());
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        if (missing(index.row()))
            return QStringLiteral("File not found");
        return {};
    default:
        return {};
    }
}

bool FileListModel::refresh()
{
    if (seenRevision_ == list_.contentRevision())
        return false;
    seenRevision_ = list_.contentRevision();
    if (shownCount_ == list_.ListCount()) {
        // Moves keep the count: the rows stay, so do the scroll position and the current row.
        if (shownCount_ > 0)
            emit dataChanged(index(0), index(shownCount_ - 1),
                             {Qt::DisplayRole, kMissingRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
        return true;
    }
    // A reset makes the view drop its selection and current row. The count changes between the two
    // calls, so the view never reads a new count unannounced.
    beginResetModel();
    shownCount_ = list_.ListCount();
    endResetModel();
    return true;
}

void FileListModel::recheckFiles()
{
    missing_.clear();
    if (shownCount_ > 0)
        emit dataChanged(index(0), index(shownCount_ - 1),
                         {kMissingRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

} // namespace kw
