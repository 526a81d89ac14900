/*
 * Runs the modal open, save, folder, colour and print dialogs and hands their results back as
 * plain strings and values. Each first puts its question to AskModalHook, and an answer from there
 * replaces the Qt dialog. File filters are built as NUL-separated label and pattern pairs in a
 * temporary buffer, then rewritten in Qt's form. While a question is open, an OwnerRecord keeps
 * the owner in a shared list, which IsFormDialog searches.
 */
#include "forms/dialogs.h"

#include "DComponents/drawing.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "forms/modal.h"
#include "forms/qtext.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>

namespace cl {

namespace {

std::vector<const QWidget*>& dialog_owners() {
    static std::vector<const QWidget*> owners;
    return owners;
}

// The owner is in the list exactly while its dialog shows.
class OwnerRecord {
public:
    explicit OwnerRecord(const QWidget* owner) : owner_(owner) {
        // A null owner is not recorded, so IsFormDialog answers 0 for null.
        if (owner_) dialog_owners().push_back(owner_);
    }
    ~OwnerRecord() {
        if (!owner_) return;
        auto& o = dialog_owners();
        o.erase(std::remove(o.begin(), o.end(), owner_), o.end());
    }
    // A copy's destructor would take the owner off the list while the dialog is still showing.
    OwnerRecord(const OwnerRecord&) = delete;
    OwnerRecord& operator=(const OwnerRecord&) = delete;

private:
    const QWidget* owner_;
};

// Kept for the life of the process, so custom colours mixed in one colour dialog are offered in
// the next.
TColor custom_colours[16] = {};

const char* filter_list(std::initializer_list<std::pair<const char*, const char*>> entries) {
    // The list lives in a buffer from NextTempBuffer, so callers do not free it and should convert
    // or copy it promptly.
    char* start = NextTempBuffer();
    char* pos = start;
    *pos = '\0';
    for (const auto& [label, pattern] : entries) add_filter(start, pos, alang_get(label).c_str(), pattern);
    return start;
}

}  // namespace

// Appends one pair at pos and moves pos to the closing NUL, which the next pair overwrites. "Text
// Files" and "*.txt" take 11 + 6 bytes, so pos advances by 17. The list thus always ends in an
// empty label, the mark FilterListToQt stops at.
void add_filter(char* start, char*& pos, const char* label, const char* pattern) {
    size_t l = std::strlen(label), p = std::strlen(pattern);
    // A pair that would bring the list to 1000 bytes is left out whole, so a label never stands
    // without its pattern.
    if (static_cast<size_t>(pos - start) + l + p + 4 >= 1000) return;
    std::memcpy(pos, label, l + 1);
    pos += l + 1;
    std::memcpy(pos, pattern, p + 1);
    pos += p + 1;
    *pos = '\0';
}

const char* open_filters() {
    return filter_list({{"All Files", "*"},
                        {"Text Files", "*.txt"},
                        {"Html Files", "*.html;*.htm"},
                        {"Image Files", "*.gif;*.jpg;*.bmp"}});
}
// The order matters: QFileDialog starts with the first filter in the list.
const char* sound_filters() { return filter_list({{"Sound Files", "*.wav"}, {"All Files", "*"}}); }
const char* image_filters() { return filter_list({{"Image Files", "*.jpg;*.gif;*.bmp"}, {"All Files", "*"}}); }

QString FilterListToQt(const char* list) {
    QStringList entries;
    for (const char* p = list; *p;) {
        std::string label = p;
        p += label.size() + 1;
        std::string pattern = p;
        p += pattern.size() + 1;
        // Qt separates patterns by spaces, so "Html Files" with "*.html;*.htm" becomes "Html Files
        // (*.html *.htm)".
        std::replace(pattern.begin(), pattern.end(), ';', ' ');
        entries << QStr(label + " (" + pattern + ")");
    }
    return entries.join(";;");
}

// Splits a NUL-separated answer, ending at the first empty name. With several names the first is
// the folder: "C:\dir", "a.txt", "b.txt" gives "C:\dir\a.txt" and "C:\dir\b.txt". A single name is
// already the whole path, even when multiple is set.
std::vector<std::string> OpenDialogPaths(const std::string& buffer, bool multiple) {
    std::vector<std::string> names;
    for (size_t pos = 0; pos < buffer.size() && buffer[pos] != '\0';) {
        size_t end = buffer.find('\0', pos);
        // The last name may come without its closing NUL.
        if (end == std::string::npos) end = buffer.size();
        names.push_back(buffer.substr(pos, end - pos));
        pos = end + 1;
    }
    if (names.empty()) return {};
    if (!multiple || names.size() == 1) return {names[0]};
    std::string folder = names[0];
    // The separator follows the folder's own style: a backslash if it contains one, otherwise a
    // slash.
    if (folder.back() != '\\' && folder.back() != '/') folder += folder.find('\\') != std::string::npos ? '\\' : '/';
    std::vector<std::string> paths;
    for (size_t i = 1; i < names.size(); i++) paths.push_back(folder + names[i]);
    return paths;
}

std::vector<std::string> MyOpenDialog3(QWidget* owner, const std::string& initial_path, bool sound, bool image,
                                       bool multiple) {
    std::string folder = lib_dir(initial_path);
    // Sound and image choices without a folder start in GetPath(); a general open leaves the
    // starting folder to Qt.
    if (folder.empty() && (sound || image)) folder = GetPath();
    const char* filters = image ? image_filters() : sound ? sound_filters() : open_filters();
    // Converted to a QString at once, so nothing below depends on the temporary buffer.
    QString qt_filters = FilterListToQt(filters);
    // Recorded before the hook is asked, so IsFormDialog already reports the owner while the hook
    // runs.
    OwnerRecord record(owner);
    if (auto answer = AskModalHook(ModalQuestion{"open", "", folder, StdStr(qt_filters)}))
        return OpenDialogPaths(answer->text, multiple);
    QFileDialog dialog(owner);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!folder.empty()) dialog.setDirectory(QStr(folder));
    dialog.setNameFilters(qt_filters.split(";;"));
    if (dialog.exec() != QDialog::Accepted) return {};
    std::vector<std::string> paths;
    for (const QString& f : dialog.selectedFiles()) paths.push_back(StdStr(f));
    return paths;
}

std::string MyOpenDialog2(QWidget* owner, const std::string& initial_path, bool sound, bool image) {
    auto paths = MyOpenDialog3(owner, initial_path, sound, image, false);
    // An empty string stands for a cancelled dialog.
    return paths.empty() ? std::string() : paths[0];
}

std::string MyOpenDialog(QWidget* owner, const std::string& initial_path) {
    return MyOpenDialog2(owner, initial_path, false, false);
}

namespace {
// The user's documents folder when there is one, else the home folder.
QString UserDocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists()) return documents;
    return QDir::homePath();
}
}  // namespace

std::string MySaveDialog(QWidget* owner, const std::string& suggested, const std::string& extension) {
    OwnerRecord record(owner);
    std::string path;
    if (auto answer = AskModalHook(ModalQuestion{"save", "", suggested.substr(0, 9999), extension})) {
        path = answer->text;
    } else {
        // A hidden owner is not used as the dialog's parent, though it is still recorded above.
        QFileDialog dialog(owner && owner->isVisible() ? owner : nullptr);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A bare name starts in the person's documents, not in the working
        // folder, which is the client's own data beside its keys and logs.
        if (suggested.find('/') == std::string::npos) dialog.setDirectory(UserDocumentsFolder());
        dialog.selectFile(QStr(suggested.substr(0, 9999)));
        if (!extension.empty()) dialog.setDefaultSuffix(QStr(extension));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
        path = StdStr(dialog.selectedFiles().front());
    }
    if (path.empty()) return "";
    std::string examined = path.substr(0, 999);
    size_t slash = examined.find_last_of("\\/");
    // Skips the folder check for a bare name and for files directly in a root: in "C:\a.txt" the
    // slash is at 2 after a colon, in "/a.txt" it is at 0. For "/tmp/new/a.txt" the slash is at 8
    // and "/tmp/new" is checked.
    if (slash != std::string::npos && slash >= 2 && examined[slash - 1] != ':') {
        std::string folder = examined.substr(0, slash);
        if (!lib_is_dir(folder.c_str())) {
            std::string text = LangAnsiStringf("The folder (%s) does not exist. Do you want to create it?", folder.c_str());
            bool ok;
            if (auto answer = AskModalHook(ModalQuestion{"question", ProgramName(), text, ""})) {
                ok = answer->result == 1;
            } else {
                QMessageBox box(QMessageBox::Question, QStr(ProgramName()), QStr(text), QMessageBox::NoButton, owner);
                QAbstractButton* yes = box.addButton(QStr(alang_get("OK")), QMessageBox::AcceptRole);
                box.addButton(QStr(alang_get("Cancel")), QMessageBox::RejectRole);
                box.exec();
                // Compares the button itself, since exec() gives no standard button code for added
                // buttons; closing the box counts as Cancel.
                ok = box.clickedButton() == yes;
            }
            if (!ok) return "";
        }
    }
    return path;
}

std::string MyChooseFolderDialog(QWidget* owner, const std::string& start, const std::string& title) {
    OwnerRecord record(owner);
    if (auto answer = AskModalHook(ModalQuestion{"folder", title, start, ""})) return answer->text;
    // Qt returns an empty string when the user cancels, and so does this.
    return StdStr(QFileDialog::getExistingDirectory(owner, QStr(title), QStr(start)));
}

bool MyColorDialog(QWidget* owner, TColor& colour) {
    OwnerRecord record(owner);
    if (auto answer = AskModalHook(ModalQuestion{"colour", "", std::to_string(colour), ""})) {
        if (answer->result != 1) return false;
        // The hook answers with the colour as a decimal number; stol throws on text that is not
        // one.
        colour = static_cast<TColor>(std::stol(answer->text));
        return true;
    }
    QColorDialog dialog(QColorOf(colour), owner);
    for (int i = 0; i < 16; i++) QColorDialog::setCustomColor(i, QColorOf(custom_colours[i]));
    bool ok = dialog.exec() == QDialog::Accepted;
    // Read back before the result is looked at, so custom colours survive a cancelled dialog too,
    // while colour changes only on acceptance.
    for (int i = 0; i < 16; i++) custom_colours[i] = TColorOf(QColorDialog::customColor(i));
    if (ok) colour = TColorOf(dialog.selectedColor());
    return ok;
}

// Returns the index of the name equal to device, the last one if it occurs twice. Failing that, it
// takes a name containing device, but only if there is exactly one: "Office" against "Office A"
// and "Office B" counts 2 and gives -1.
int MatchPrinter(const std::vector<std::string>& names, const std::string& device) {
    int chosen = -1;
    for (size_t i = 0; i < names.size(); i++) {
        LogDebug("p[%d]=[%s]", static_cast<int>(i), names[i].c_str());
        if (names[i] == device) chosen = static_cast<int>(i);
    }
    if (chosen >= 0) return chosen;
    LogDebug("No exact match found.");
    int count = 0;
    for (size_t i = 0; i < names.size(); i++)
        if (names[i].find(device) != std::string::npos) {
            chosen = static_cast<int>(i);
            count++;
        }
    if (count > 1) chosen = -1;
    LogDebug("use ind 2=%d match_count=%d", chosen, count);
    return chosen;
}

// The page arguments bring in the allowed range and take out the chosen one. On cancel they keep
// their values and false is returned.
bool MyPrintDialog(QPrinter& printer, QWidget* owner, int& first_page, int& last_page) {
    OwnerRecord record(owner);
    std::string device;
    int copies = 1, from = first_page, to = last_page;
    bool collate = false;
    LogDebug("pre PrintDlg()");
    // A test's hook is offered the pages as "first-last" and answers the
    // printer's name, then a tab and the chosen "first-last" when it chose pages.
    if (auto answer = AskModalHook(ModalQuestion{"print", "", AnsiStringf("%d-%d", first_page, last_page), ""})) {
        LogDebug("post PrintDlg()=%d", answer->result);
        if (answer->result != 1) return false;
        device = answer->text.substr(0, answer->text.find('\t'));
        const size_t tab = answer->text.find('\t');
        // The dash is looked for after the tab, as a printer's name may hold one itself:
        // "Office-1", tab, "2-5" gives pages 2 to 5. Without a tab the full range stays.
        const size_t dash = tab == std::string::npos ? std::string::npos : answer->text.find('-', tab);
        if (dash != std::string::npos) {
            from = std::atoi(answer->text.c_str() + tab + 1);
            to = std::atoi(answer->text.c_str() + dash + 1);
        }
    } else {
        printer.setFromTo(first_page, last_page);
        printer.setCopyCount(1);
        QPrintDialog dialog(&printer, owner);
        dialog.setMinMax(first_page, last_page);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        int result = dialog.exec();
        LogDebug("post PrintDlg()=%d", result == QDialog::Accepted ? 1 : 0);
        if (result != QDialog::Accepted) return false;
        device = StdStr(printer.printerName());
        copies = printer.copyCount();
        collate = printer.collateCopies();
        // Qt reports page 0 when no range was chosen; the full range set at the top then stands.
        if (printer.fromPage() > 0) {
            from = printer.fromPage();
            to = printer.toPage();
        }
    }
    LogError("printer_name=[%s]", device.c_str());
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(StdStr(n));
    // An empty name is contained in every printer's name, so MatchPrinter would pick the printer
    // on a system with just one.
    int chosen = device.empty() ? -1 : MatchPrinter(names, device);  // no name names no printer
    LogDebug("using printer index=%d", chosen);
    LogDebug("num_copies=%d,%d colloate=%d", copies, copies, collate ? 1 : 0);
    // With no match the printer object keeps the name it already has.
    if (chosen >= 0) printer.setPrinterName(QStr(names[static_cast<size_t>(chosen)]));
    printer.setCopyCount(copies);
    if (collate) printer.setCollateCopies(true);
    first_page = from;
    last_page = to;
    return true;
}

int IsFormDialog(const QWidget* control) {
    const auto& o = dialog_owners();
    return std::find(o.begin(), o.end(), control) != o.end() ? 1 : 0;
}

}  // namespace cl
