#pragma once

#include <string>

#include <QByteArray>
#include <QList>
#include <QListView>
#include <QPersistentModelIndex>

#include "tool_tip.h"

namespace kw {

// A file list as the user works it: extended selection, files dropped from a file manager, and
// the Delete key. It only reports what happened; the window hands it to the core. With the focus
// it draws the style's focus frame around its entries, an empty list too. Its current entry, the
// one the keyboard goes on from, is current only while the list has the focus: a screen reader
// would otherwise hear of a focused entry in a list the focus has left.
class FileListView : public QListView {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    // Shows the selection summary as the tooltip; a very long one is cut after its first names.
    void setSummary(const std::string& summary);
    static constexpr int kSummaryShown = kToolTipShown;
    // Whether files dragged from a file manager may be dropped on the list.
    void setTakesDrops(bool takes);
    // The entry the keyboard goes on from, whether the list has the focus or not; -1 for none.
    int currentRow() const;
    // Makes the entry current without selecting it.
    void setCurrentRow(int row);

signals:
    // The local paths of the files dropped, as the file system's bytes, in the order of the drag.
    void filesDropped(const QList<QByteArray>& paths);
    void deletePressed();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool dragHasFiles_ = false;
    // The current entry while the list is without the focus.
    QPersistentModelIndex currentAway_;
};

} // namespace kw
