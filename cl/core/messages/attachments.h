// Attachments that arrive from outside: the names they may be saved under,
// a new file for each save (never one that exists), and which kinds of file
// the desktop may open without asking first.
#pragma once

#include <string>

namespace cl {

// The base name only: no folder part (either separator), no control
// characters, no leading dots or dashes; "attachment" when nothing is left.
std::string SafeAttachmentName(const std::string& name);
// Whether the desktop may open the file without a question: text, picture,
// sound, film, PDF or office documents, by the last extension alone.
bool OpenTypeAllowed(const std::string& name);
// The data as a new file in the folder under the safe name, " (2)", " (3)" ...
// before the extension when taken; created O_EXCL, no execute bits, written
// through SaveFile. path is the file made; false leaves nothing behind.
bool SaveNewFile(const std::string& folder, const std::string& name, const std::string& data, std::string& path);
// SaveNewFile's first half: the new empty file under its name, taken now
// so that saves started in order keep their order; fill it with SaveFile.
bool ReserveNewFile(const std::string& folder, const std::string& name, std::string& path);

// A web, ftp or mail link whose last path part names a file off the
// allow-list (a web page's own kinds aside): asked about before it opens.
bool LinkToProgramFile(const std::string& link);

namespace TMain {
// A file the desktop should not open without asking (off the allow-list).
bool IsExecutable(const std::string& name);
}  // namespace TMain

namespace TMain_Menu {
// Marks attachment aid (negative: all) of message mid (-1: every message)
// deleted on the server, in the in-memory list only.
void DeleteMessageAttachmentFromServer(int mid, int aid);
}  // namespace TMain_Menu

}  // namespace cl
