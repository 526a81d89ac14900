// Files the client writes only to hand them to another program (a message
// viewed as text): each a new 0600 file in one private 0700 folder of the
// run, removed with the folder when the run ends, opened through the Shell.
#pragma once

#include <string>

namespace cl {

// A new file "<name>-XXXXXX.<extension>" (none when empty) holding data; its
// path, or "" when it could not be written whole. The name keeps only what a base name may.
std::string WriteHandOffFile(const std::string& name, const std::string& extension, const std::string& data);
// The run's folder for them, "" before the first file.
std::string HandOffFolder();
// Removes the folder with its files (at the end of the run, and tests).
void RemoveHandOffFiles();

namespace TMain {
// The data as a text file named after name (cut at its first ".") opened by
// the desktop's program for text files; false when it was not written or
// not started.
bool OpenDataAsText(const std::string& name, const std::string& data);
}  // namespace TMain

}  // namespace cl
