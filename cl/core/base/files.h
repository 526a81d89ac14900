// File and folder helpers: the program's own folder and file name, whole-file
// reading and writing, existence, size and folder tests, folder chains, one
// lock file per process, free disk space and path splitting. Both '\' and
// '/' are taken as separators. The data-folder names (GetPath, PathFile,
// FilePath) live with the start-up services (core/paths.h).
#pragma once

#include <string>

namespace cl {

// The start path is argv[0] as the process got it (from /proc/self/cmdline)
// when it holds a '/', else /proc/self/exe. The folder ends in '/'.
void UtilitiesInit();   // first call only: keeps the folder and the file name
void UtilitiesFree();   // forgets both, and frees the shared popup menu
// The forms layer's PopupFree, called by UtilitiesFree.
void SetPopupFreeHandler(void (*handler)());
void GetPathAndExe(std::string& folder, std::string& name);  // afresh from the start path
// The split GetPathAndExe makes of a start path: the folder before the last
// separator (never the first character) with '/' after it, and the rest; a
// path without one gives an empty folder and the whole path as name.
void SplitStartPath(const std::string& path, std::string& folder, std::string& name);
const std::string& GetExePath();
const std::string& GetExe();
// Enters the data folder, where every relative file of the client lives.
void SetCurDirToPath();
// The program folder followed by the name, cut to 259 characters; one static
// buffer, overwritten by the next call.
const char* add_path(const char* name);
std::string AddPath(const std::string& name);

void RemoveFile(const std::string& path);
// SaveFile through the fixed temporary name path + ".new" (0600), the folder
// synced after the rename; an interrupted write leaves the old file and a
// ".new" that the next write replaces.
bool SaveFileNew(const std::string& path, const std::string& data);
// All of data written to fd (short writes and EINTR continued); false on an error.
bool WriteAll(int fd, const std::string& data);
// Writes the whole file through a temporary file in the same folder (synced,
// then renamed over the old one); makes missing folders. False on any failure,
// the old file then unchanged. The file keeps the mode it had (a new one gets
// 0600); a private file (secrets) is 0600 whatever it had.
bool SaveFile(const std::string& path, const std::string& data, bool private_file = false);
// The whole file; false for a missing or empty file, out then untouched.
bool LoadFile(const std::string& path, std::string& out);
int lib_exists(const char* path);          // 1 when it opens for reading as a file
long long lib_file_size(const char* path); // 0 when the status cannot be read
int lib_is_dir(const char* path);
// Makes the folders along the path (0700); the part after the last separator
// is not made. Always 1.
int lib_mkdir(const char* path);
// One lock file per process (an fcntl lock): 1 when held (also when it was
// already), 0 when another process holds the file.
int lib_get_process_lock(const char* path);
int lib_free_process_lock();  // 1 when a lock was released (its file deleted)
// Free kilobytes of the data folder's file system for any letter a-z (either
// case); -1 for any other character.
long long FreeDiskSpaceKB(char drive);
// Free kilobytes of the file system an absolute path is on (its nearest
// existing folder); -1 for a relative path or when it cannot be read.
long long FreeDiskSpaceKBAt(const std::string& path);
const char* lib_file_name(const char* path);  // after the last separator
std::string lib_dir(const std::string& path); // before it; empty without one

}  // namespace cl
