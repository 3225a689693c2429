#pragma once

#include <QSortFilterProxyModel>

#include "window/file_types.h"

namespace kw {

// The files a file dialog lists under one name filter, as the core's FileTypes reads its patterns.
// Folders are always listed. It sits between the dialog's file system model (told to filter
// nothing) and its views, and leaves the order to that model, which keeps folders first.
class FileTypeFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit FileTypeFilter(QObject* parent = nullptr);

    // The types of the chosen name filter.
    void setTypes(const FileTypes& types);

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    FileTypes types_ {{}};
};

} // namespace kw
