#include "file_list_view.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QUrl>

#include "elided_path_delegate.h"
#include "tool_tip.h"

namespace kw {
namespace {

bool hasLocalFile(const QMimeData* mime)
{
    if (mime == nullptr || !mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

// The paths' own bytes, from the URLs' percent-encoding: a name that isn't UTF-8 would come out of
// toLocalFile with U+FFFD in place of its bytes, naming a file that does not exist.
QList<QByteArray> localFiles(const QMimeData* mime)
{
    QList<QByteArray> paths;
    if (mime == nullptr || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        if (url.host().isEmpty())
            paths << QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        else
            paths << url.toLocalFile().toLocal8Bit();
    }
    return paths;
}

// Only ever a copy: a file manager that is told "move" would delete the files it dragged.
bool acceptCopy(QDropEvent* event, bool hasFiles)
{
    if (!hasFiles) {
        event->ignore();
        return false;
    }
    if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
    } else if (event->possibleActions() & Qt::LinkAction) {
        event->setDropAction(Qt::LinkAction);
    } else {
        event->ignore();
        return false;
    }
    event->accept();
    return true;
}

} // namespace

FileListView::FileListView(QWidget* parent) : QListView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    // Rows are laid out a batch at a time between events, so that a long list opens as fast as a short one.
    setLayoutMode(QListView::Batched);
    setBatchSize(1024);
    setItemDelegate(new ElidedPathDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
    setTakesDrops(true);
}

void FileListView::setTakesDrops(bool takes)
{
    setAcceptDrops(takes);
    viewport()->setAcceptDrops(takes);
}

void FileListView::setSummary(const std::string& summary)
{
    const QString text = shownToolTip(summary);
    if (toolTip() != text)
        setToolTip(text);
}

void FileListView::dragEnterEvent(QDragEnterEvent* event)
{
    // Read once per drag: a long list of files is not parsed again at every mouse move.
    dragHasFiles_ = hasLocalFile(event->mimeData());
    acceptCopy(event, dragHasFiles_);
}

void FileListView::dragMoveEvent(QDragMoveEvent* event)
{
    acceptCopy(event, dragHasFiles_);
}

void FileListView::dragLeaveEvent(QDragLeaveEvent* event)
{
    dragHasFiles_ = false;
    event->accept();
}

void FileListView::dropEvent(QDropEvent* event)
{
    dragHasFiles_ = false;
    const QList<QByteArray> paths = localFiles(event->mimeData());
    if (acceptCopy(event, !paths.isEmpty()))
        emit filesDropped(paths);
}

void FileListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        emit deletePressed();
        return;
    }
    QListView::keyPressEvent(event);
}

int FileListView::currentRow() const
{
    const QModelIndex current = hasFocus() ? currentIndex() : QModelIndex(currentAway_);
    return current.isValid() ? current.row() : -1;
}

void FileListView::setCurrentRow(int row)
{
    const QModelIndex index = model() != nullptr ? model()->index(row, 0) : QModelIndex();
    if (hasFocus() && selectionModel() != nullptr)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    else
        currentAway_ = index;
}

void FileListView::focusInEvent(QFocusEvent* event)
{
    // Before the view's own focus-in, which would make the first entry current when none is.
    if (currentAway_.isValid() && selectionModel() != nullptr)
        selectionModel()->setCurrentIndex(currentAway_, QItemSelectionModel::NoUpdate);
    currentAway_ = QPersistentModelIndex();
    QListView::focusInEvent(event);
}

void FileListView::focusOutEvent(QFocusEvent* event)
{
    currentAway_ = currentIndex();
    if (selectionModel() != nullptr)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    QListView::focusOutEvent(event);
}

void FileListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(viewport());
    // Clipped to what is repainted, a one-row repaint (a click) skips the rest of the frame:
    // stroked whole, it cost a click six times what the click itself does.
    painter.setClipRegion(event->region());
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = viewport()->rect();
    option.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

} // namespace kw
