// The user's to-do text as the main window holds it (surviving the to-do
// window, cleared at logout), its disk copy in the user's cache folder
// ("todo.txt" and its version in "todo.dat", only while the message cache is
// enabled), and the requests and replies of loading and saving it. Version
// numbers come only from the server.
#pragma once

#include "core/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cl {

struct todo_state {
    std::string text;             // the held text
    int held_validity = 0;        // version of text; 0: nothing held
    int server_validity = 0;      // latest version the server named; 0: it holds none
    std::int64_t modified_time = 0;  // seconds since 1970
};
todo_state& ToDoState();
// At logout: nothing held, nothing known.
void ToDoClear();
// The held text is at least as new as the server's.
bool ToDoHeldIsCurrent();

// The disk copy, taken when its version is not older than the server's
// (unreadable or missing files are ignored); true when it was taken.
bool ToDoDiskCacheLoad();
// Writes the held text, then its version; false when the cache is off or a write failed.
bool ToDoDiskCacheSave();
bool ToDoDiskCacheSaveValidity();

// The reminder's repeat intervals in minutes, in list order; the default is index 5.
const std::vector<int>& ToDoRepeats();
constexpr int kToDoDefaultRepeat = 5;
// The list index of the interval, the default for one not in the list.
int ToDoRepeatIndex(int minutes);

// Who may see the text: the server's choices (value = position), then the
// user groups (value = id + 1000).
struct todo_visibility_entry {
    std::string name;
    int value = 0;
};
std::vector<todo_visibility_entry> ToDoVisibilityEntries(const std::vector<std::string>& names,
                                                         const std::vector<ugroup>& ugroups);
// The entry holding the value, else 0 (also without entries).
int ToDoVisibilityIndex(const std::vector<todo_visibility_entry>& entries, int value);

// A number as the replies give it: decimal, anything else 0.
int ToDoNumber(const std::string& text);

std::string ToDoLoadArgs();
// Someone else's list.
std::string ToDoViewArgs(int hid, int uid);
struct todo_save_values {
    std::string text;
    int visibility = 0;
    bool show = false;
    int repeat = 60;      // minutes
    int show_time = 540;  // minutes after midnight
};
std::string ToDoSaveArgs(const todo_save_values& v);

// A load reply that names a validity: the text and the version are held and
// the disk copy written; false (nothing taken) without one.
bool ToDoTakeLoadReply(const std::string& body);
// A save the server took: modified now, and its number, when above 0, is
// the version of the held text (the disk copy's version follows).
void ToDoTakeSaveSuccess(const std::string& body);
// A failed save: its reason (the message item, or the whole body when no
// answer came).
std::string ToDoSaveFailureReason(const std::string& header, const std::string& body);

// The box's title: "To Do", and the last change while a version is held.
std::string ToDoModifiedCaption();

}  // namespace cl
