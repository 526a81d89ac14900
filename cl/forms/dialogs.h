// The common dialogs: open (one or several files, with the client's filter
// lists), save (asking when the chosen folder is missing), choose folder,
// colour and print setup. Each records its owner while it shows
// (IsFormDialog); a test answers them through the modal hook (forms/modal.h)
// with the kinds "open" (the answer's text the dialog's name buffer: one
// full path, or the folder and the names each ended by a zero byte),
// "save", "folder", "colour" (result 1 and the colour in decimal) and
// "print" (result 1 and the printer's device name).
#pragma once

#include "core/colors.h"

#include <QString>
#include <string>
#include <vector>

class QPrinter;
class QWidget;

namespace cl {

// Appends "label\0pattern\0" and closes the list with a further zero byte,
// only while the list stays below 1000 bytes with a reserve of 4.
void add_filter(char* start, char*& pos, const char* label, const char* pattern);
// Filter lists in the dialog format, built in a rotating scratch buffer.
const char* open_filters();
const char* sound_filters();
const char* image_filters();
// The list as Qt's name filters ("Label (*.a *.b)" entries joined by ";;").
QString FilterListToQt(const char* list);
// The full paths of a confirmed open dialog's name buffer.
std::vector<std::string> OpenDialogPaths(const std::string& buffer, bool multiple);

std::vector<std::string> MyOpenDialog3(QWidget* owner, const std::string& initial_path, bool sound, bool image,
                                       bool multiple);
std::string MyOpenDialog2(QWidget* owner, const std::string& initial_path, bool sound, bool image);
std::string MyOpenDialog(QWidget* owner, const std::string& initial_path);
// Empty when cancelled, or when the chosen folder is missing and the user
// does not confirm (the folder is made when the file is written).
std::string MySaveDialog(QWidget* owner, const std::string& suggested, const std::string& extension);
std::string MyChooseFolderDialog(QWidget* owner, const std::string& start, const std::string& title);
bool MyColorDialog(QWidget* owner, TColor& colour);
bool MyPrintDialog(QPrinter& printer, QWidget* owner, int& first_page, int& last_page);
// The printer a device name picks among the names: the last exact match,
// else the one name that contains it; -1 for none.
int MatchPrinter(const std::vector<std::string>& names, const std::string& device);
// 1 while the control owns an open common dialog.
int IsFormDialog(const QWidget* control);

}  // namespace cl
