#pragma once

#include <string>

#include <QByteArray>
#include <QList>
#include <QListView>

namespace kw {

// A file list as the user works it: extended selection, files dropped from a file manager, and
// the Delete key. It only reports what happened; the window hands it to the core.
class FileListView : public QListView {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    // Shows the selection summary as the tooltip. A very long one is cut after its first names:
    // laying out the summary of 32,767 files would freeze the window for a second at each hover.
    void setSummary(const std::string& summary);
    static constexpr int kSummaryShown = 1000;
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
