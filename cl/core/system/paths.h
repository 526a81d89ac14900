// The client's folders by name. Every file the client writes goes to the data
// folder (core/folders.h): the program folder's files (GetPath, PathFile,
// FilePath), the per-user files (FileUser, whatever the setting
// user_data_in_profile_directory says) and the profile folder's
// (FileWindows, FileWindowsKestrum). Shipped files come from the program
// folder (core/files.h: GetExePath, AddPath).
#pragma once

#include <string>

namespace cl {

// The data folder with its trailing '/'.
std::string GetPath();
// The data folder followed by the name.
std::string PathFile(const std::string& name);
std::string FilePath(const std::string& name);
// A per-user data file; the name may hold sub-folders ('\' or '/'). With the
// setting user_data_in_profile_directory on, the first call of the run makes
// the folders along the path.
std::string FileUser(const std::string& name);
std::string FileWindows(const std::string& name);
std::string FileWindowsKestrum(const std::string& name);
// The upgrade hand-over file kestrum.pth: the program folder for the
// installer the running client starts. Set: false when it cannot be written;
// Get: reads and deletes it, empty when there is none.
bool SetInstallDirectory();
std::string GetInstallDirectory();
// Makes sure the folder exists as a folder; false for fewer than 2 characters.
bool InstallDirectoryOK(const std::string& folder);
std::string GetProxyHostsName();
// Older clients' file names, renamed once while there is no Kestrum.ini.
void UpgradeMoveFileWindows();
void UpgradeMoveOneFile(const std::string& old_name, const std::string& new_name);
// Forgets the first-call mark of FileUser (tests).
void FileUserReset();

}  // namespace cl
