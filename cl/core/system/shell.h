// Registry entries, shell folders and the system's version. Values go to the
// registry service (registry.dat); the shell folders are XDG folders unless
// the shell-folders key names another; "Send To" is a desktop entry that
// starts the program with -sendfile.
#pragma once

#include <string>

namespace cl {

// A text value (an empty name: the key's default value); true when stored.
bool AddRegistryValue(const std::string& root, const std::string& key, const std::string& name,
                      const std::string& text);
bool AddRegistryValue(const std::string& key, const std::string& name, const std::string& text);  // HKLM
// The uninstall entry; true when both values were stored.
bool AddUninstallOptions(const std::string& program_name, const std::string& command);
int RemoveUninstallOptions(const std::string& program_name);
// Without a trailing separator.
std::string ProgramFilesDir();
// The shell-folders value of that name, else the fallback; with a trailing '/'.
std::string ShellFolderDir(const std::string& value_name, const std::string& fallback);
std::string AppDataFolder();         // $XDG_DATA_HOME
std::string StartMenuProgramsDir();  // $XDG_DATA_HOME/applications
std::string StartMenuStartupDir();   // $XDG_CONFIG_HOME/autostart
std::string SendToDir();             // $XDG_DATA_HOME/applications
// A desktop entry's Exec argument: quoted, with its reserved characters escaped.
std::string DesktopExecQuoted(const std::string& path);
// The "Send To" entry: <SendToDir><program name>-sendto.desktop.
std::string SendToFile();
void EnableSendUsingKestrum(bool on);
// The file manager's "send using" entry of a linked instance:
// <SendToDir><program name>-sendusing.desktop, named by the first caption,
// starting this program with -sendfile and the file.
std::string SendUsingFile();
std::string SendUsingEntry(const std::string& caption);
void EnableSendTo(bool on);
// The newest family: NT, 2000 or later; not of the 95 family.
int Is_NT();
int Is_Win_98_or_Win_2000_or_later();
int Is_Win_98_or_later();
// "Linux;" major.minor of the kernel release ";" its third number ";" the
// system's PRETTY_NAME.
std::string GetSystemVersion();
// The same from a kernel release and an os-release text.
std::string SystemVersionOf(const std::string& release, const std::string& os_release);

}  // namespace cl
