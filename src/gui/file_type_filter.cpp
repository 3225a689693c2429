/*
 * Decides row by row which entries of a file system model are shown, trying the name first and the
 * execute permission only when the name does not match and the types include programs.
 */
#include "file_type_filter.h"

#include <QFile>
#include <QFileSystemModel>

#include "platform/posix_platform.h"

namespace kw {

FileTypeFilter::FileTypeFilter(QObject* parent) : QSortFilterProxyModel(parent)
{}

void FileTypeFilter::setTypes(const FileTypes& types)
{
    types_ = types;
    // Rows already accepted or rejected were judged by the old types and must be judged again.
    invalidateFilter();
}

void FileTypeFilter::sort(int column, Qt::SortOrder order)
{
    // The source model sorts itself; this proxy adds no order of its own.
    if (sourceModel())
        sourceModel()->sort(column, order);
}

bool FileTypeFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (types_.everyFile())
        return true;
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files)
        return true;
    const QModelIndex index = files->index(sourceRow, 0, sourceParent);
    if (files->isDir(index))
        return true;
    if (types_.matchesName(QFile::encodeName(files->fileName(index)).toStdString()))
        return true;
    return types_.programs() && userMayExecute(QFile::encodeName(files->filePath(index)).toStdString());
}

} // namespace kw
