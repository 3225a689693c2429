#include "file_type_filter.h"

#include <unistd.h>

#include <QFile>
#include <QFileSystemModel>

namespace kw {

FileTypeFilter::FileTypeFilter(QObject* parent) : QSortFilterProxyModel(parent) {}

void FileTypeFilter::setPatterns(const QStringList& patterns)
{
    everyFile_ = true;
    programs_ = false;
    wildcards_.clear();
    for (const QString& pattern : patterns) {
        if (pattern.isEmpty())
            continue;
        everyFile_ = false;
        if (pattern == QStringLiteral("*.*") || pattern == QStringLiteral("*")) {
            everyFile_ = true;
            break;
        }
        if (pattern.compare(QStringLiteral("*.exe"), Qt::CaseInsensitive) == 0)
            programs_ = true;
        wildcards_ << QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
    }
    invalidateFilter();
}

void FileTypeFilter::sort(int column, Qt::SortOrder order)
{
    if (sourceModel())
        sourceModel()->sort(column, order);
}

bool FileTypeFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (everyFile_)
        return true;
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files)
        return true;
    const QModelIndex index = files->index(sourceRow, 0, sourceParent);
    if (files->isDir(index))
        return true;
    const QString name = files->fileName(index);
    for (const QRegularExpression& wildcard : wildcards_) {
        if (wildcard.match(name).hasMatch())
            return true;
    }
    return programs_ && ::access(QFile::encodeName(files->filePath(index)).constData(), X_OK) == 0;
}

} // namespace kw
