// The client installs, upgrades and removes itself: the copy of an unpacked
// package into the install folder and the start of the installed copy, the
// shortcuts (desktop entries in the menu and autostart folders), the
// removal, and the values the install window shows. The first-run steps are
// TConfig::Install (core/config.h), defined in install.cpp.
//
// Every file the copy and the first run write into the install folder is
// listed in its manifest "install.manifest"; removal takes only the listed
// files (to the Trash) and the folder only once it is empty.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cl {

constexpr const char* kInstallManifest = "install.manifest";

// ---- Outside input: a folder text from the command line, kestrum.pth or
// the install window: not empty, absolute, no ".." component, no NUL.
bool InstallFolderTextOK(const std::string& folder);
// A name listed in a manifest: relative, not empty, no "..", no NUL.
bool ManifestNameOK(const std::string& name);

// ---- The copy.
struct CopyRule {
    bool copy = false;     // copied at all
    bool replace = false;  // may replace an existing file
};
// The rule for a package file's name (without folder). A name beginning
// with "." and the manifest itself are never copied, not even with copy-all.
CopyRule InstallCopyRule(const std::string& name, bool keep_icons, bool copy_all);
// One file: written under a temporary name in the target's folder with the
// source's permission bits (never set-user-id), synced, then renamed over
// the target. False on any failure; the old target then stays as it was.
bool do_copy(const std::string& source, const std::string& target);

// The answer to "An error has occurred while installing files".
enum class CopyErrorAnswer { abort, retry, ignore };
// Asked with dialogs on (the install window sets it; empty: abort).
std::function<CopyErrorAnswer(const std::string& text)>& InstallCopyQuestion();
// The wait before a retry, in milliseconds (tests replace it).
std::function<void(int ms)>& InstallRetryWait();

// Copies the package folder `from` (with its trailing '/') into `folder` by
// the copy rules and adds what it wrote to the folder's manifest. False when
// the folder text is refused or the copy was aborted (error: the reason).
bool InstallCopyFiles(const std::string& from, const std::string& folder, bool copy_all, std::string& error,
                      bool with_dialogs);
// InstallCopyFiles from the running program's folder, then the installed
// program is started with "-install" and "-login" (a start that succeeds
// ends this process with status 0) or, with stop, "-install" and "-stop":
// this process then waits for that run and ends with its status. When the
// start fails the reason goes to standard error and this process ends with
// status 1.
bool InstallCopyAndRun(const std::string& folder, bool copy_all, std::string& error, bool with_dialogs, bool stop);

// ---- The manifest of an install folder (with or without its trailing '/').
std::vector<std::string> ManifestRead(const std::string& folder);
// Adds the names (once each); false when it could not be written.
bool ManifestAdd(const std::string& folder, const std::vector<std::string>& names);
// The same, only when the folder has a manifest already.
void ManifestAddIfInstalled(const std::string& folder, const std::string& name);

// ---- The program folder the first-run steps write to: the running
// program's unless a test set another (empty folder: the running one).
void SetInstallProgramForTests(const std::string& folder, const std::string& file);
std::string InstallProgramFolder();
std::string InstallProgramFile();

// ---- Shortcuts: desktop entries named "<name>.desktop".
// 0 when written, and when the entry exists already (it is left as it is);
// -1 when it could not be written.
int CreateLink(const std::string& target, const std::string& link_path, const std::string& description,
               const std::string& working_folder, const std::string& arguments, const std::string& icon_file);
void AddStartMenuItem(const std::string& folder, const std::string& name, const std::string& description,
                      const std::string& program_folder, const std::string& program_file,
                      const std::string& arguments);
void AddKestrumStartMenuItem(const std::string& folder, const std::string& name, const std::string& program_folder,
                             const std::string& program_file, const std::string& arguments);
void DelStartMenuItem(const std::string& folder, const std::string& name);
// The entry in the autostart folder: AddStartup true, DelStartup 1.
bool AddStartup();
int DelStartup();
void InstallMenus();
void UninstallMenus();

// ---- The program's icon in the user's icon theme, which the entries name.
// The sizes of its pictures in the theme's folders; "scalable" holds its SVG.
constexpr int kThemeIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The name the entries give it: the program's name in lower case, letters,
// digits and '-' only ("kestrum").
std::string ThemeIconName();
// $XDG_DATA_HOME/icons/hicolor/, with its separator.
std::string UserIconThemeFolder();
// Writes the icon from the icon file into the theme folder under the name
// (the forms layer draws it); true when every picture was written. None
// set: the entries name a copy of the icon file instead.
using ThemeIconWriter = bool (*)(const std::string& icon_file, const std::string& theme_folder,
                                 const std::string& name);
void SetThemeIconWriter(ThemeIconWriter writer);
// The theme's pictures of the name taken away again.
void RemoveThemeIcon(const std::string& name);

// ---- Removal.
// The user's language for the uninstall question, from the settings file.
void UninstallInit();
// Removes the shortcuts, entries and settings, copies the program to a
// private temporary folder and starts it there with -deldir; a start that
// succeeds ends this process. False when it stopped on the way.
bool Uninstall();
// Waits until the process has ended (checked every second, through the
// wait hook), then DeleteDirectory of the folder.
bool WaitThenDelete(const std::string& pid, const std::string& folder);
std::function<void(int ms)>& DeleteDirectoryWait();
// The folder text must end with '/' or '\'. Refused: "/", the home folder and
// a folder without a manifest. The listed files go to the Trash, then
// emptied sub-folders and the folder itself are removed; anything not
// listed stays, and its folder with it. True when every listed file that
// was there went.
bool DeleteDirectory(const std::string& folder);

// ---- The install window's values.
// Total size of the files that match the wildcard (at most 999).
long long wild_used(const std::string& wildcard);
// "Unknown" (translated) or the megabytes ("1,234 MB"): the free space of
// the folder's file system (no absolute folder: unknown) and the size of
// the package's files (size / 1,048,576 + 1 when above 0).
std::string InstallAvailableText(const std::string& dest);
std::string InstallRequiredText(const std::string& package_wildcard);
// license.txt read for the window: lines without their ends, the product's
// name replaced by the program name; total is the bytes read, line ends
// included. False when the file cannot be opened.
bool LicenseLines(const std::string& path, std::vector<std::string>& lines, long long& total);
// The lines as paragraphs for a window that wraps them to its width: the
// lines of a paragraph joined by a space, the file's own breaks kept
// between paragraphs (an empty line), before an indented line and before a
// list item ("-", "*", "1." or "(a)" and a space); the file itself is left as it is.
std::vector<std::string> LicenseParagraphs(const std::vector<std::string>& lines);

}  // namespace cl
