// The package's file browser: a list of one folder's files and sub-folders
// with a size, a modified date and time and the owner's extra columns; back,
// forward and up through the owner's buttons, a top folder, entering and
// opening by double click, renaming in place, a name filter, and selection
// and focus kept across rescans. A watcher on the folder makes the view
// rescan itself a second after something in it changes.
#pragma once

#include "DComponents/IListView.h"

#include <QIcon>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QFileSystemWatcher;
class QLineEdit;

namespace cl {

struct FileEntry {
    std::string name;  // the bare name, as the file system holds it
    std::int64_t size = 0;
    bool folder = false;
    std::int64_t time = 0;  // last write, seconds since 1970
    bool operator==(const FileEntry&) const = default;
};

struct StringIntPair {
    std::string text;
    int value = 0;
};

// Watches one folder (and the entries last listed in it) and tells its
// owner of every change, on the GUI thread.
class DiskWatcher {
public:
    DiskWatcher(const std::string& folder, std::function<void()> on_change);
    ~DiskWatcher();
    void SetEntries(const std::vector<std::string>& paths);
    const std::string Folder;

private:
    std::unique_ptr<QFileSystemWatcher> watcher_;
    std::function<void()> on_change_;
};

class IExplorer : public IListView {
    Q_OBJECT
public:
    explicit IExplorer(QWidget* parent = nullptr);
    ~IExplorer() override;

    std::vector<StringIntPair> IconCache;
    std::vector<QIcon> Icons;  // the image list that icon indexes point into
    std::unique_ptr<DiskWatcher> Watcher;
    QTimer* ScanTimer = nullptr;
    bool Filling = false;
    int LastFoundIndex = 0;
    int ExtraColumns = 0;
    std::vector<std::string> BackList, ForwardList;
    QAbstractButton *BackButton = nullptr, *ForwardButton = nullptr, *UpButton = nullptr;
    QLineEdit* FolderEdit = nullptr;
    std::function<void(const std::string& name)> OnSelectFile;
    std::function<bool(const std::string& name)> OnFilter;
    void (*QKFunc)(const char* file, int line) = nullptr;
    void (*FmsgFunc)(const char* file, int line, const char* text) = nullptr;
    std::function<std::string(const std::string& name, int extra_column)> OnExtraColumnText;
    std::vector<FileEntry> Files;
    std::string Folder, TopFolder, SubFolder;
    int FolderImageIndex = 0;

    void SetFolder(const std::string& path);
    void SetTopFolder(const std::string& path);
    void Clear();
    void SetButtons(QAbstractButton* back, QAbstractButton* forward, QAbstractButton* up, QLineEdit* edit);
    void EnabledCheck();
    void BackClick();
    void ForwardClick();
    void UpClick();
    void BackAdd(const std::string& path) { BackList.push_back(path); }
    void ForwardAdd(const std::string& path) { ForwardList.push_back(path); }
    void ScanSoon();
    void ScanFolder(bool fresh);
    void FillListView(const std::string& focus_name, int focus_index, bool select,
                      const std::vector<std::string>& names);
    int GetFocusedIndex() const;
    std::string GetFocusedFile() const;
    std::vector<std::string> GetSelectedFiles() const;
    void SetSelectedFiles(const std::vector<std::string>& names);
    int FindItemIndex(const std::string& name);
    std::string GetFileAt(const QPoint& at) const;
    void RedrawItem(const std::string& name);
    void SetExtraColumnText(const std::string& name, int e, const std::string& text);
    void EditItem(const std::string& name);
    int MyShellExecute(const std::string& path, bool open_as);
    void DblClickIndex(int i);
    void ListDblClick();
    void ListChange();
    // The accepted edit of a caption: renames the file, or puts the old name back.
    void IOnEdited(QTreeWidgetItem* item, QString& text);
    void OnTimer();
    void DirChange();
    void CompareFN(QTreeWidgetItem* item1, QTreeWidgetItem* item2, int data, int& compare);
    int GetImageIndex(const std::string& path);
    static std::string DateTimeText(std::int64_t t);
    // "1 KB" for anything under 2 KB, thousands separated by ",".
    static std::string SizeText(std::int64_t size);
    // Renames inside the folder without replacing; refuses names holding "/" or "..".
    static bool RenameNoReplace(const std::string& folder, const std::string& from, const std::string& to);
    void QK(const char* file, int line) const;
    void Fmsg_fn(const char* file, int line, const char* text) const;

private:
    const FileEntry* EntryOf(const QTreeWidgetItem* item) const;
    std::string PathOf(const std::string& name) const;
    int IconIndex(const QIcon& icon);
    // Back or forward: the newest folder of one list, the current one onto the other.
    void HistoryStep(std::vector<std::string>& from, std::vector<std::string>& to);
};

}  // namespace cl
