/*
 * Fills a list widget with file paths from a typed name, a "*" pattern or the browse dialog. The
 * list's lines are the only store, and Files reads the paths back from them. Typed names are
 * checked on disk first, while dialog picks and direct AddFiles calls go in unchecked.
 */
#include "forms/standins_attachments.h"

#include "core/lang.h"
#include "core/text.h"
#include "forms/status.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <glob.h>
#include <sys/stat.h>

namespace cl {

namespace {
// stat follows symbolic links, so a link to a regular file counts; a directory does not.
bool IsFile(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

DAttachmentsBox::DAttachmentsBox(QWidget* owner, StatusBar* status, QWidget*, QListWidget* list, QLineEdit* name,
                                 QPushButton* browse)
    : QObject(owner), owner_(owner), status_(status), list_(list), name_(name) {
    QObject::connect(browse, &QPushButton::clicked, this, [this] {
        std::vector<std::string> files;
        for (const QString& f : QFileDialog::getOpenFileNames(owner_)) files.push_back(f.toStdString());
        AddFiles(files);
    });
    list_->installEventFilter(this);
}

bool DAttachmentsBox::AddAttachment() {
    const std::string name = name_->text().toStdString();
    // An empty field counts as success, with nothing added or reported.
    if (name.empty()) return true;
    std::vector<std::string> found;
    // Only "*" leads to glob: "a?.txt" is looked up literally, while "*.txt" matching a.txt and a
    // directory d.txt adds a.txt alone.
    if (name.find('*') != std::string::npos) {
        glob_t g{};
        if (glob(name.c_str(), 0, nullptr, &g) == 0)
            for (size_t i = 0; i < g.gl_pathc; i++)
                if (IsFile(g.gl_pathv[i])) found.push_back(g.gl_pathv[i]);
        globfree(&g);
        if (found.empty()) {
            StatusText2(status_, alang_get("No matching file names"), true);
            return false;
        }
    } else {
        if (!IsFile(name)) {
            StatusText2(status_, LangAnsiStringf("Could not find attachment (%s)", name.c_str()), true);
            return false;
        }
        found.push_back(name);
    }
    // Cleared only on success, so a name that failed stays in the field for correction.
    name_->clear();
    AddFiles(found);
    return true;
}

void DAttachmentsBox::AddFiles(const std::vector<std::string>& files) {
    if (files.empty()) return;
    for (const std::string& f : files) list_->addItem(QString::fromStdString(f));
    if (OnChange) OnChange();
}

std::vector<std::string> DAttachmentsBox::Files() const {
    std::vector<std::string> files;
    for (int i = 0; i < list_->count(); i++) files.push_back(list_->item(i)->text().toStdString());
    return files;
}

bool DAttachmentsBox::eventFilter(QObject* watched, QEvent* e) {
    if (watched == list_ && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        // Deleting an item also takes it out of its list widget. OnChange runs even when nothing
        // was selected.
        qDeleteAll(list_->selectedItems());
        if (OnChange) OnChange();
        return true;
    }
    return QObject::eventFilter(watched, e);
}

}  // namespace cl
