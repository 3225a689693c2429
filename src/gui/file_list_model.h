#pragma once

#include <QAbstractListModel>

#include "window/controls.h"

namespace kw {

// A read-only view of a core ListBox: 32,767 entries cost no widget each.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FileListModel(const ListBox& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Re-reads the entries when they changed since the last call; true when they did.
    bool refresh();

private:
    const ListBox& list_;
    uint64_t seenRevision_ = 0;
    // The count the view was last told, so that it never sees rows it has not been told of.
    int shownCount_ = 0;
};

} // namespace kw
