#include "DComponents/IExplorer.h"

#include "core/shell_exec.h"
#include "forms/qtext.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QFile>
#include <QFileIconProvider>
#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#define EXPLORER_TRACE(name) Fmsg_fn(__FILE__, __LINE__, "IExplorer::" name)
#define EXPLORER_STEP() QK(__FILE__, __LINE__)

namespace cl {

namespace {

// More watches than this are not asked for: the folder itself still reports
// entries coming and going.
constexpr size_t kMostWatchedEntries = 1000;

// File names are the file system's bytes, decoded as Qt names files.
QString NameText(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }
std::string NameBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

}  // namespace

DiskWatcher::DiskWatcher(const std::string& folder, std::function<void()> on_change)
    : Folder(folder), watcher_(std::make_unique<QFileSystemWatcher>()), on_change_(std::move(on_change)) {
    // A folder that cannot be watched is shown all the same, without rescans.
    watcher_->addPath(QFile::decodeName(QByteArray::fromStdString(folder)));
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, [this](const QString&) { on_change_(); });
    QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, [this](const QString&) { on_change_(); });
}

DiskWatcher::~DiskWatcher() = default;

void DiskWatcher::SetEntries(const std::vector<std::string>& paths) {
    QStringList wanted;
    for (size_t i = 0; i < paths.size() && i < kMostWatchedEntries; i++) wanted << NameText(paths[i]);
    const QStringList now = watcher_->files() + watcher_->directories();
    const QString folder = NameText(Folder);
    QStringList gone, added;
    for (const QString& p : now)
        if (p != folder && !wanted.contains(p)) gone << p;
    for (const QString& p : wanted)
        if (!now.contains(p)) added << p;
    if (!gone.isEmpty()) watcher_->removePaths(gone);
    if (!added.isEmpty()) watcher_->addPaths(added);
}

IExplorer::IExplorer(QWidget* parent) : IListView(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    QFileIconProvider icons;
    FolderImageIndex = IconIndex(icons.icon(QFileIconProvider::Folder));
    if (!OnEdited) OnEdited = [this](QTreeWidgetItem* item, QString& text) { IOnEdited(item, text); };
    OnCompare = [this](QTreeWidgetItem* a, QTreeWidgetItem* b, int data, int& compare) { CompareFN(a, b, data, compare); };
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { ListDblClick(); });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { ListChange(); });
    ScanTimer = new QTimer(this);
    ScanTimer->setSingleShot(true);
    ScanTimer->setInterval(1000);
    connect(ScanTimer, &QTimer::timeout, this, [this] { OnTimer(); });
}

IExplorer::~IExplorer() {
    Watcher.reset();
    ScanTimer->stop();
}

void IExplorer::QK(const char* file, int line) const {
    if (QKFunc) QKFunc(file, line);
}

void IExplorer::Fmsg_fn(const char* file, int line, const char* text) const {
    if (FmsgFunc) FmsgFunc(file, line, text);
}

std::string IExplorer::PathOf(const std::string& name) const {
    return !Folder.empty() && Folder.back() == '/' ? Folder + name : Folder + "/" + name;
}

const FileEntry* IExplorer::EntryOf(const QTreeWidgetItem* item) const {
    const int i = item ? ItemData(item) : -1;
    return i >= 0 && i < static_cast<int>(Files.size()) ? &Files[size_t(i)] : nullptr;
}

int IExplorer::IconIndex(const QIcon& icon) {
    Icons.push_back(icon);
    return static_cast<int>(Icons.size()) - 1;
}

void IExplorer::SetFolder(const std::string& path) {
    EXPLORER_TRACE("SetFolder");
    if (FolderEdit) FolderEdit->setText(NameText(path));
    Folder = path;
    SubFolder.clear();
    if (Folder.size() >= TopFolder.size() + 1) SubFolder = Folder.substr(std::min(Folder.size(), TopFolder.size() + 1));
    if (OnSelectFile) OnSelectFile("");
    EnabledCheck();
    EXPLORER_STEP();
    Watcher.reset();
    if (!Folder.empty()) Watcher = std::make_unique<DiskWatcher>(Folder, [this] { DirChange(); });
    ScanFolder(true);
}

void IExplorer::SetTopFolder(const std::string& path) {
    EXPLORER_TRACE("SetTopFolder");
    TopFolder = path;
}

void IExplorer::Clear() {
    EXPLORER_TRACE("Clear");
    BackList.clear();
    ForwardList.clear();
    TopFolder.clear();
    SetFolder("");
}

void IExplorer::SetButtons(QAbstractButton* back, QAbstractButton* forward, QAbstractButton* up, QLineEdit* edit) {
    EXPLORER_TRACE("SetButtons");
    BackButton = back;
    ForwardButton = forward;
    UpButton = up;
    FolderEdit = edit;
    if (back) connect(back, &QAbstractButton::clicked, this, [this] { BackClick(); });
    if (forward) connect(forward, &QAbstractButton::clicked, this, [this] { ForwardClick(); });
    if (up) connect(up, &QAbstractButton::clicked, this, [this] { UpClick(); });
    EnabledCheck();
}

void IExplorer::EnabledCheck() {
    EXPLORER_TRACE("EnabledCheck");
    if (BackButton) BackButton->setEnabled(!BackList.empty());
    if (ForwardButton) ForwardButton->setEnabled(!ForwardList.empty());
    if (UpButton) UpButton->setEnabled(TopFolder.size() < Folder.size());
}

void IExplorer::BackClick() {
    EXPLORER_TRACE("BackClick");
    HistoryStep(BackList, ForwardList);
}

void IExplorer::ForwardClick() {
    EXPLORER_TRACE("ForwardClick");
    HistoryStep(ForwardList, BackList);
}

void IExplorer::HistoryStep(std::vector<std::string>& from, std::vector<std::string>& to) {
    if (from.empty()) return;
    const std::string folder = from.back();
    from.pop_back();
    to.push_back(Folder);
    SetFolder(folder);
}

void IExplorer::UpClick() {
    EXPLORER_TRACE("UpClick");
    const size_t p = Folder.find_last_of("\\/");
    if (p == std::string::npos || Folder.size() <= 1) return;
    BackAdd(Folder);
    // Up from a folder just under the root goes to the root itself.
    SetFolder(p == 0 ? Folder.substr(0, 1) : Folder.substr(0, p));
}

void IExplorer::ScanSoon() {
    EXPLORER_TRACE("ScanSoon");
    ScanTimer->stop();
    ScanTimer->start(1);
}

void IExplorer::ScanFolder(bool fresh) {
    EXPLORER_TRACE("ScanFolder");
    ScanTimer->stop();
    std::string focus_name;
    int focus_index = -1;
    bool keep_selected = false;
    std::vector<std::string> names;
    if (!fresh) {
        focus_name = GetFocusedFile();
        focus_index = GetFocusedIndex();
        names = GetSelectedFiles();
        keep_selected = currentItem() && currentItem()->isSelected();
    }
    EXPLORER_STEP();
    if (Folder.empty()) {
        Files.clear();
        FillListView("", -1, false, names);
        return;
    }
    std::vector<FileEntry> found;
    if (DIR* dir = opendir(Folder.c_str())) {
        found.reserve(100);
        while (const dirent* d = readdir(dir)) {
            const std::string name = d->d_name;
            if (name == "." || name == "..") continue;
            if (OnFilter && !OnFilter(name)) continue;
            struct stat st {};
            if (fstatat(dirfd(dir), d->d_name, &st, 0) != 0 &&
                fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            found.push_back({name, static_cast<std::int64_t>(st.st_size), S_ISDIR(st.st_mode),
                             static_cast<std::int64_t>(st.st_mtime)});
        }
        closedir(dir);
    }
    EXPLORER_STEP();
    if (Watcher) {
        std::vector<std::string> paths;
        for (const FileEntry& e : found) paths.push_back(PathOf(e.name));
        Watcher->SetEntries(paths);
    }
    if (found == Files) return;
    Files = std::move(found);
    FillListView(focus_name, focus_index, keep_selected, names);
}

void IExplorer::FillListView(const std::string& focus_name, int focus_index, bool select,
                             const std::vector<std::string>& names) {
    EXPLORER_TRACE("FillListView");
    Filling = true;
    setUpdatesEnabled(false);
    clear();
    QTreeWidgetItem* focus = nullptr;
    for (size_t i = 0; i < Files.size(); i++) {
        const FileEntry& e = Files[i];
        QStringList sub{e.folder ? QString() : QStr(SizeText(e.size)),
                        QStr(DateTimeText(e.time))};
        for (int x = 0; x < ExtraColumns; x++)
            sub << (OnExtraColumnText ? QStr(OnExtraColumnText(e.name, x)) : QString());
        QTreeWidgetItem* item = AddItem(NameText(e.name), sub, static_cast<int>(i));
        const int image = e.folder ? FolderImageIndex : GetImageIndex(PathOf(e.name));
        if (image >= 0 && image < static_cast<int>(Icons.size())) item->setIcon(0, Icons[size_t(image)]);
        if (e.name == focus_name) focus = item;
    }
    CustomSort();
    Filling = false;
    setUpdatesEnabled(true);
    EXPLORER_STEP();
    for (int i = 0; i < ItemCount(); i++) {
        const FileEntry* e = EntryOf(Item(i));
        if (e && std::find(names.begin(), names.end(), e->name) != names.end()) Item(i)->setSelected(true);
    }
    if (!focus) {
        if (focus_index >= ItemCount()) focus_index = ItemCount() - 1;
        if (focus_index >= 0) focus = Item(focus_index);
    }
    if (focus) {
        selectionModel()->setCurrentIndex(indexFromItem(focus), QItemSelectionModel::NoUpdate);
        if (select) focus->setSelected(true);
    }
}

int IExplorer::GetFocusedIndex() const { return IndexOf(currentItem()); }

std::string IExplorer::GetFocusedFile() const {
    const FileEntry* e = EntryOf(currentItem());
    return e ? e->name : std::string();
}

std::vector<std::string> IExplorer::GetSelectedFiles() const {
    std::vector<std::string> names;
    for (int i = 0; i < ItemCount(); i++)
        if (const FileEntry* e = EntryOf(Item(i)); e && Item(i)->isSelected()) names.push_back(e->name);
    return names;
}

void IExplorer::SetSelectedFiles(const std::vector<std::string>& names) {
    EXPLORER_TRACE("SetSelectedFiles");
    for (int i = 0; i < ItemCount(); i++)
        if (const FileEntry* e = EntryOf(Item(i)))
            Item(i)->setSelected(std::find(names.begin(), names.end(), e->name) != names.end());
}

int IExplorer::FindItemIndex(const std::string& name) {
    auto shows = [&](int i) {
        const FileEntry* e = EntryOf(Item(i));
        return e && e->name == name;
    };
    if (LastFoundIndex >= 0 && LastFoundIndex < ItemCount() && shows(LastFoundIndex)) return LastFoundIndex;
    for (int i = 0; i < ItemCount(); i++)
        if (shows(i)) return LastFoundIndex = i;
    return -1;
}

std::string IExplorer::GetFileAt(const QPoint& at) const {
    const FileEntry* e = EntryOf(itemAt(at));
    return e ? e->name : std::string();
}

void IExplorer::RedrawItem(const std::string& name) {
    const int i = FindItemIndex(name);
    if (i >= 0) viewport()->update(visualItemRect(Item(i)));
}

void IExplorer::SetExtraColumnText(const std::string& name, int e, const std::string& text) {
    EXPLORER_TRACE("SetExtraColumnText");
    const int i = FindItemIndex(name);
    if (i < 0 || e < 0 || e >= SubItemCount(Item(i)) - 2) return;
    Item(i)->setText(e + 3, QStr(text));
    RedrawItem(name);
}

void IExplorer::EditItem(const std::string& name) {
    EXPLORER_TRACE("EditItem");
    const int i = FindItemIndex(name);
    if (i < 0) return;
    setFocus();
    editItem(Item(i), 0);
}

int IExplorer::MyShellExecute(const std::string& path, bool open_as) {
    EXPLORER_TRACE("MyShellExecute");
    // The system's opener has no choose-a-program dialog to ask for.
    if (open_as) return 0;
    return platform::shell().open(path) ? 1 : 0;
}

void IExplorer::DblClickIndex(int i) {
    EXPLORER_TRACE("DblClickIndex");
    if (i < 0 || i >= static_cast<int>(Files.size())) return;
    const FileEntry e = Files[size_t(i)];
    const std::string path = PathOf(e.name);
    if (e.folder) {
        BackAdd(Folder);
        SetFolder(path);
    } else {
        MyShellExecute(path, false);
    }
}

void IExplorer::ListDblClick() {
    EXPLORER_TRACE("ListDblClick");
    for (int i = 0; i < ItemCount(); i++)
        if (Item(i)->isSelected() && EntryOf(Item(i))) {
            DblClickIndex(ItemData(Item(i)));
            return;
        }
}

void IExplorer::ListChange() {
    if (Filling) return;
    EXPLORER_TRACE("ListChange");
    if (!OnSelectFile) return;
    const std::vector<std::string> selected = GetSelectedFiles();
    OnSelectFile(selected.empty() ? std::string() : selected.front());
}

bool IExplorer::RenameNoReplace(const std::string& folder, const std::string& from, const std::string& to) {
    auto bad = [](const std::string& n) {
        return n.empty() || n.find('/') != std::string::npos || n.find("..") != std::string::npos ||
               n.find('\0') != std::string::npos || n == ".";
    };
    if (bad(from) || bad(to)) return false;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    int rc = renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE);
    // A file system without the flag: a hard link cannot replace either.
    if (rc != 0 && errno == EINVAL && linkat(dir, from.c_str(), dir, to.c_str(), 0) == 0) {
        rc = unlinkat(dir, from.c_str(), 0);
        if (rc != 0) unlinkat(dir, to.c_str(), 0);
    }
    ::close(dir);
    return rc == 0;
}

void IExplorer::IOnEdited(QTreeWidgetItem* item, QString& text) {
    EXPLORER_TRACE("IOnEdited");
    const FileEntry* e = EntryOf(item);
    if (!e) return;
    const std::string to = NameBytes(text);
    if (!RenameNoReplace(Folder, e->name, to)) {
        text = NameText(e->name);
        return;
    }
    Files[size_t(ItemData(item))].name = to;
    ScanSoon();
}

void IExplorer::OnTimer() {
    EXPLORER_TRACE("OnTimer");
    ScanTimer->stop();
    if (LabelEditing) {
        ScanTimer->start(1000);
        return;
    }
    ScanFolder(false);
}

void IExplorer::DirChange() {
    if (ScanTimer->isActive()) return;
    ScanTimer->start(1000);
}

void IExplorer::CompareFN(QTreeWidgetItem* item1, QTreeWidgetItem* item2, int, int& compare) {
    compare = 0;
    const FileEntry *e1 = EntryOf(item1), *e2 = EntryOf(item2);
    if (!e1 || !e2) return;
    const int d = SortColumnUp ? -1 : 1;
    auto sign = [](std::int64_t a, std::int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); };
    switch (SortColumn) {
    case 0:
        if (e1->folder != e2->folder)
            compare = e2->folder ? -d : d;
        else
            compare = d * UpperCompare(e2->name, e1->name);
        break;
    case 1: compare = d * sign(e2->size, e1->size); break;
    case 2: compare = d * sign(e2->time, e1->time); break;
    default: break;
    }
}

int IExplorer::GetImageIndex(const std::string& path) {
    const std::string ending = path.size() <= 3 ? std::string(".") : path.substr(path.size() - 4);
    for (const StringIntPair& p : IconCache)
        if (p.text == ending) return p.value;
    // By the name alone: the file is not read.
    static const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(NameText(path), QMimeDatabase::MatchExtension);
    QFileIconProvider provider;
    const QIcon icon =
        QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), provider.icon(QFileIconProvider::File)));
    const int index = IconIndex(icon);
    IconCache.push_back({ending, index});
    return index;
}

std::string IExplorer::DateTimeText(std::int64_t t) {
    const std::time_t when = static_cast<std::time_t>(t);
    std::tm local{};
    if (!localtime_r(&when, &local)) return "";
    const QDateTime at(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                       QTime(local.tm_hour, local.tm_min, local.tm_sec));
    if (!at.isValid()) return "";
    const QLocale locale;
    QString time_format = locale.timeFormat(QLocale::LongFormat);
    // The long time without its zone name.
    time_format.remove(QStringLiteral(" t")).remove(QStringLiteral("t "));
    return StdStr(locale.toString(at.date(), QLocale::ShortFormat) + " " + locale.toString(at.time(), time_format));
}

std::string IExplorer::SizeText(std::int64_t size) {
    const std::int64_t k = std::max<std::int64_t>(1, size / 1024);
    std::string digits = std::to_string(k), text;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text + " KB";
}

}  // namespace cl
