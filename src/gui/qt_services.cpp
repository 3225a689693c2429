#include "qt_services.h"

#include <unistd.h>

#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QTextEdit>
#include <QTreeView>
#include <QUrl>

#include "file_type_filter.h"

#include "window/dialog_rules.h"
#include "base/errors.h"
#include "platform/own_lines.h"
#include "window/file_types.h"

namespace kw {

QStringList nameFiltersOf(const std::string& filter)
{
    QStringList filters;
    for (const FilterEntry& entry : filterEntries(filter)) {
        QStringList patterns;
        for (const std::string& pattern : entry.patterns)
            patterns << QString::fromLocal8Bit(pattern);
        filters << QString::fromLocal8Bit(entry.description) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

namespace {

// Qt's own file dialog keeps its history, last folder and view in the user's QtProject.conf and
// reads them back; this program keeps nothing outside its own folder. Qt's settings therefore lead
// below a device file, where nothing can be read and no file or folder created.
void keepQtSettingsNowhere()
{
    static const bool done = [] {
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
        }
        return true;
    }();
    static_cast<void>(done);
}

QLineEdit* nameBoxOf(QFileDialog& dialog)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// The text the dialog puts into its name box for the list's selection: the chosen files' names, each
// in quotes when there are several; folders are left out.
QString selectionText(const QItemSelectionModel& selection, const QFileSystemModel& files, const FileTypeFilter& shown)
{
    QStringList names;
    for (const QModelIndex& row : selection.selectedRows()) {
        if (!files.isDir(shown.mapToSource(row)))
            names << row.data().toString();
    }
    if (names.size() > 1) {
        for (QString& name : names)
            name = QLatin1Char('"') + name + QLatin1Char('"');
    }
    return names.join(QLatin1Char(' '));
}

// Qt's dialog answers with its list's selection and reads the name box into it at each change, but
// it compares the list's rows, mapped by the file type proxy, with its model's: each key typed
// toggled the names before it. It also read back the text it made of a selection, where a name
// holding '"' left an empty piece that named the folder, which Open then entered. The selection
// follows the typed names instead, in their order; a name the list does not show selects nothing,
// so that the dialog reads its name box itself (and refuses a missing file).
void selectTypedNames(QFileDialog& dialog, FileTypeFilter& shown)
{
    QLineEdit* nameBox = nameBoxOf(dialog);
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!nameBox || !list)
        return;
    if (dialog.metaObject()->indexOfSlot("_q_autoCompleteFileName(QString)") >= 0)
        QObject::disconnect(nameBox, SIGNAL(textChanged(QString)), &dialog, SLOT(_q_autoCompleteFileName(QString)));
    QObject::connect(nameBox, &QLineEdit::textChanged, &dialog, [&dialog, &shown, list](const QString& text) {
        auto* files = qobject_cast<QFileSystemModel*>(shown.sourceModel());
        QItemSelectionModel* selection = list->selectionModel();
        if (!files || !selection || text == selectionText(*selection, *files, shown))
            return;
        QItemSelection typed;
        for (const std::string& name : typedFileNames(text.toLocal8Bit().toStdString())) {
            const QString path = dialog.directory().absoluteFilePath(QString::fromLocal8Bit(name));
            const QModelIndex row = shown.mapFromSource(files->index(path));
            if (!row.isValid()) {
                selection->clearSelection();
                return;
            }
            typed.select(row, row);
        }
        if (typed.isEmpty())
            selection->clearSelection();
        else
            selection->select(typed, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
}

// The dialog's answer in the order of its name box, which holds the names as they were typed or
// chosen: once a folder's files have all come in, the list sorts them, and its selection follows
// the rows, whatever order the names were given in.
QStringList inNameBoxOrder(QFileDialog& dialog, const QStringList& files)
{
    QLineEdit* nameBox = nameBoxOf(dialog);
    if (!nameBox || files.size() < 2)
        return files;
    const QSet<QString> given(files.begin(), files.end());
    QSet<QString> taken;
    QStringList ordered;
    for (const std::string& name : typedFileNames(nameBox->text().toLocal8Bit().toStdString())) {
        const QString path = dialog.directory().absoluteFilePath(QString::fromLocal8Bit(name));
        if (!given.contains(path) || taken.contains(path))
            return files;
        taken.insert(path);
        ordered << path;
    }
    return ordered.size() == files.size() ? ordered : files;
}

} // namespace

QString messageText(const std::string& prompt)
{
    QString text = QString::fromLocal8Bit(prompt);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void QtServices::prepare()
{
    if (beforeModal)
        beforeModal();
}

template <class Show>
auto QtServices::whileOpen(Show show)
{
    ++dialogsOpen_;
    struct Closed {
        int& open;
        ~Closed() { --open; }
    } closed {dialogsOpen_};
    return show();
}

bool QtServices::showFileDialog(CommonDialog& dialog, bool save, const DialogStart& start)
{
    prepare();
    const bool confirmed = !abandoned_ && whileOpen([&] { return execFileDialog(dialog, save, start); });
    if (abandoned_)
        endAbandonedCommand();
    return confirmed;
}

bool QtServices::ShowOpen(CommonDialog& dialog, const DialogStart& start)
{
    return showFileDialog(dialog, false, start);
}

bool QtServices::ShowSave(CommonDialog& dialog, const DialogStart& start)
{
    return showFileDialog(dialog, true, start);
}

int QtServices::MsgBox(const std::string& prompt, int style, const std::string& title)
{
    return MsgBoxWithDetails(prompt, style, title, {});
}

int QtServices::MsgBoxWithDetails(const std::string& prompt, int style, const std::string& title,
                                  const std::string& details)
{
    prepare();
    const int answer = abandoned_ ? vbOK : whileOpen([&] { return execMessageBox(prompt, style, title, details); });
    if (!abandoned_)
        return answer;
    const AbandonedMessage abandoned = abandonedMessage(style);
    if (abandoned.toBeTold)
        heldLines_.push_back(title + ": " + messageText(prompt).toLocal8Bit().toStdString());
    return abandoned.answer;
}

QtServices::~QtServices()
{
    writeHeldLines();
}

void QtServices::writeHeldLines()
{
    for (const std::string& line : std::exchange(heldLines_, {}))
        writeOwnLine(STDERR_FILENO, line);
}

std::optional<std::string> QtServices::InputBox(const std::string& prompt, const std::string& title)
{
    prepare();
    std::optional<std::string> text =
        abandoned_ ? std::nullopt : whileOpen([&] { return execInputBox(prompt, title); });
    if (abandoned_)
        endAbandonedCommand();
    return text;
}

void QtServices::abandonDialogs()
{
    abandoned_ = true;
    // Each closes its own event loop; the answers above are the core's for an abandoned dialog.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isModal() && dialog->isVisible())
            dialog->reject();
    }
}

bool QtServices::execFileDialog(CommonDialog& dialog, bool save, const DialogStart& start)
{
    keepQtSettingsNowhere();
    QFileDialog fileDialog(window_, QString::fromLocal8Bit(dialog.DialogTitle));
    fileDialog.setObjectName(QStringLiteral("loader"));
    fileDialog.setOption(QFileDialog::DontUseNativeDialog);
    fileDialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    const bool mustExist = !save && (dialog.Flags & cdlFileMustExist);
    fileDialog.setFileMode(!mustExist           ? QFileDialog::AnyFile
                           : start.severalFiles ? QFileDialog::ExistingFiles
                                                : QFileDialog::ExistingFile);
    if (save && (dialog.Flags & cdlOverwritePrompt) == 0)
        fileDialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A name typed without a dot gets the extension before the replace question is asked: Qt's
    // dialog completes by the core's rule, so the question names the file the core then writes.
    fileDialog.setDefaultSuffix(QString::fromLocal8Bit(std::string(addedExtension(dialog, save))));

    // Qt's model would read "*.*" as "has a dot" and know no programs: it is told to filter nothing,
    // and the proxy lists the files the chosen filter's patterns stand for.
    auto* types = new FileTypeFilter(&fileDialog);
    fileDialog.setProxyModel(types);
    // The detail view, given the proxy, would sort by its header's default, names descending.
    if (auto* details = fileDialog.findChild<QTreeView*>())
        details->sortByColumn(0, Qt::AscendingOrder);
    selectTypedNames(fileDialog, *types);
    const QStringList filters = nameFiltersOf(dialog.Filter);
    const std::vector<FilterEntry> entries = filterEntries(dialog.Filter);
    const auto useFilter = [&](const QString& chosen) {
        if (auto* files = qobject_cast<QFileSystemModel*>(types->sourceModel()))
            files->setNameFilters({});
        const qsizetype index = filters.indexOf(chosen);
        types->setTypes(
            FileTypes(index >= 0 ? entries[static_cast<size_t>(index)].patterns : std::vector<std::string> {}));
    };
    // The user's choice of filter reaches the model before this signal does.
    QObject::connect(&fileDialog, &QFileDialog::filterSelected, types, useFilter);
    if (!filters.isEmpty()) {
        fileDialog.setNameFilters(filters);
        const int index = dialog.FilterIndex >= 1 && dialog.FilterIndex <= filters.size() ? dialog.FilterIndex : 1;
        fileDialog.selectNameFilter(filters[index - 1]);
    }
    useFilter(fileDialog.selectedNameFilter());

    // The core's folders after the dialog's own places, each once.
    QList<QUrl> places = fileDialog.sidebarUrls();
    for (const std::string& folder : start.places) {
        const QUrl place = QUrl::fromLocalFile(QString::fromLocal8Bit(folder));
        if (!places.contains(place))
            places << place;
    }
    fileDialog.setSidebarUrls(places);
    fileDialog.setDirectory(start.folder.empty() ? QDir::currentPath() : QString::fromLocal8Bit(start.folder));
    // A name offered with its folder stays so in the name box (selectFile would show it bare), so that
    // it still names that file after the user browses elsewhere.
    const QString offered = QString::fromLocal8Bit(start.name);
    if (QLineEdit* nameBox = nameBoxOf(fileDialog); nameBox && offered.contains(QLatin1Char('/')))
        nameBox->setText(offered);
    else if (!offered.isEmpty())
        fileDialog.selectFile(offered);

    if (fileDialog.exec() != QDialog::Accepted || fileDialog.selectedFiles().isEmpty())
        return false;
    dialog.FileNames.clear();
    for (const QString& file : inNameBoxOrder(fileDialog, fileDialog.selectedFiles()))
        dialog.FileNames.push_back(file.toLocal8Bit().toStdString());
    dialog.FileName = dialog.FileNames.front();
    const int chosenFilter = static_cast<int>(filters.indexOf(fileDialog.selectedNameFilter()));
    if (chosenFilter >= 0)
        dialog.FilterIndex = chosenFilter + 1;
    return true;
}

int QtServices::execMessageBox(const std::string& prompt, int style, const std::string& title,
                               const std::string& details)
{
    QMessageBox box(window_);
    box.setObjectName(QStringLiteral("MsgBox"));
    box.setWindowTitle(QString::fromLocal8Bit(title));
    // Shown as written, never as markup: a message can carry a port's own lines or a file's name.
    box.setTextFormat(Qt::PlainText);
    box.setText(messageText(prompt));
    if (!details.empty()) {
        box.setDetailedText(messageText(details));
        // A port's last lines matter most: the details open at their end, where the text edit shows
        // its cursor when first shown.
        if (auto* text = box.findChild<QTextEdit*>())
            text->moveCursor(QTextCursor::End);
    }
    switch (style & kMsgBoxIcon) {
    case vbCritical:
        box.setIcon(QMessageBox::Critical);
        break;
    case vbQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case vbExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case vbInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    if ((style & kMsgBoxButtons) == vbYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? vbYes : vbNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return vbOK;
}

std::optional<std::string> QtServices::execInputBox(const std::string& prompt, const std::string& title)
{
    QInputDialog input(window_);
    input.setObjectName(QStringLiteral("InputBox"));
    input.setWindowTitle(QString::fromLocal8Bit(title));
    input.setLabelText(messageText(prompt));
    input.setInputMode(QInputDialog::TextInput);
    if (input.exec() != QDialog::Accepted)
        return std::nullopt;
    return input.textValue().toLocal8Bit().toStdString();
}

void QtServices::SetClipboardText(const std::string& text)
{
    QGuiApplication::clipboard()->setText(QString::fromLocal8Bit(text));
}

void QtServices::CloseWindow()
{
    if (window_)
        window_->close();
}

} // namespace kw
