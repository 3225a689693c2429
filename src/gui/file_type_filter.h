#pragma once

#include <QList>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStringList>

namespace kw {

// The files a file dialog lists under one name filter, with the meaning its patterns have where the
// filters were written: letter case ignored, "*.*" every file with or without a dot, and "*.exe"
// the programs, that is files the user may execute as well as names ending in ".exe". Folders are
// always listed. It sits between the dialog's file system model (told to filter nothing) and its
// views, and leaves the order to that model, which keeps folders first.
class FileTypeFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit FileTypeFilter(QObject* parent = nullptr);

    // The patterns of the chosen name filter; none lists every file.
    void setPatterns(const QStringList& patterns);

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool everyFile_ = true;
    bool programs_ = false;
    QList<QRegularExpression> wildcards_;
};

} // namespace kw
