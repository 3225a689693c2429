#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <QAbstractListModel>

#include "window/controls.h"

namespace kw {

// A read-only view of a core ListBox: 32,767 entries cost no widget each. An entry whose file is
// missing says so (kMissingRole, for the delegate to draw it so) with "File not found" as its
// tooltip and its description for a screen reader; only the entries the view asks for are
// checked, once per text until recheckFiles, so that a list command checks none but the entries
// it brings into view.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // True for an entry whose file is missing.
    static constexpr int kMissingRole = Qt::UserRole;

    FileListModel(const ListBox& list, std::function<bool(std::string_view)> isMissing, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Without the virtual calls of the general one: the view lays out every row through it.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Re-reads the entries when they changed since the last call; true when they did.
    bool refresh();
    // Forgets which files were found: each entry shown is checked again.
    void recheckFiles();

private:
    bool missing(int row) const;

    const ListBox& list_;
    std::function<bool(std::string_view)> isMissing_;
    uint64_t seenRevision_ = 0;
    // The count the view was last told, so that it never sees rows it has not been told of.
    int shownCount_ = 0;
    // Looked up by the entry's text as it lies in the list, without a copy.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
    };
    // Whether the file of an entry's text is missing, for the entries checked so far.
    mutable std::unordered_map<std::string, bool, TextHash, std::equal_to<>> missing_;
};

} // namespace kw
