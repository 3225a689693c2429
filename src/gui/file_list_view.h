#pragma once

#include <string>

#include <QByteArray>
#include <QList>
#include <QListView>

#include "tool_tip.h"

namespace kw {

// A file list as the user works it: extended selection, files dropped from a file manager, and
// the Delete key. It only reports what happened; the window hands it to the core.
class FileListView : public QListView {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    // Shows the selection summary as the tooltip; a very long one is cut after its first names.
    void setSummary(const std::string& summary);
    static constexpr int kSummaryShown = kToolTipShown;
    // Whether files dragged from a file manager may be dropped on the list.
    void setTakesDrops(bool takes);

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

private:
    bool dragHasFiles_ = false;
};

} // namespace kw
