#pragma once

#include <QListView>
#include <QStringList>

namespace kw {

// A file list as the user works it: extended selection, files dropped from a file manager, and
// the Delete key. It only reports what happened; the window hands it to the core.
class FileListView : public QListView {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

signals:
    // The local paths of the files dropped, in the order of the drag.
    void filesDropped(const QStringList& paths);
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
