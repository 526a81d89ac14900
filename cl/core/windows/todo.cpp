/*
 * Keeps one process-wide to-do text together with two version numbers, the one it holds and the
 * latest one the server named. Load and save replies update that state, and the version comparison
 * decides whether a disk copy may replace it. The rest builds the request arguments and the values
 * shown in the to-do window's lists and title.
 */
#include "core/todo.h"

#include "core/args.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_cache.h"
#include "core/reply.h"
#include "core/text.h"
#include "core/times.h"
#include "core/trace.h"

#include <charconv>

namespace cl {

todo_state& ToDoState() {
    static todo_state state;
    return state;
}

void ToDoClear() { ToDoState() = todo_state{}; }

bool ToDoHeldIsCurrent() {
    const todo_state& s = ToDoState();
    // Both numbers start at 0, so with no version named by the server even an empty state counts
    // as current.
    return s.held_validity >= s.server_validity;
}

int ToDoNumber(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    // The whole text has to be consumed: "12" gives 12, while "", "12a", " 5" and a value too
    // large for an int give 0.
    return error == std::errc() && at == end ? value : 0;
}

bool ToDoDiskCacheLoad() {
    CL_FN_HERE();
    if (!MessageCacheEnabled()) return false;
    const std::string dat = MessageCacheToDoDatFile(), txt = MessageCacheToDoFile();
    if (dat.empty() || txt.empty()) return false;
    std::string number, text;
    if (!LoadFile(dat, number)) return false;
    todo_state& s = ToDoState();
    const int validity = ToDoNumber(number);
    // With server version 7, a file holding 6 is refused and one holding 7 or 8 goes on. The state
    // is written only after both files are read, so a refusal leaves the held text as it was.
    if (validity < s.server_validity) return false;
    // An empty todo.txt is an empty text, not a missing one.
    if (!LoadFile(txt, text) && !lib_exists(txt.c_str())) return false;
    s.held_validity = validity;
    s.text = text;
    s.modified_time = FileTime(txt);
    LogDebug("ToDo: disk copy %d taken", validity);
    return true;
}

bool ToDoDiskCacheSave() {
    CL_FN_HERE();
    if (!MessageCacheEnabled()) return false;
    const std::string txt = MessageCacheToDoFile();
    if (txt.empty() || !SaveFile(txt, ToDoState().text, true)) return false;
    return ToDoDiskCacheSaveValidity();
}

bool ToDoDiskCacheSaveValidity() {
    if (!MessageCacheEnabled()) return false;
    const std::string dat = MessageCacheToDoDatFile();
    return !dat.empty() && SaveFile(dat, std::to_string(ToDoState().held_validity), true);
}

const std::vector<int>& ToDoRepeats() {
    static const std::vector<int> repeats{1, 5, 10, 15, 30, 60, 120, 180, 1440};
    return repeats;
}

int ToDoRepeatIndex(int minutes) {
    const std::vector<int>& r = ToDoRepeats();
    for (size_t i = 0; i < r.size(); i++)
        if (r[i] == minutes) return static_cast<int>(i);
    // This is an index, not minutes: 45 is not in the list and gives 5, the row of 60 minutes.
    return kToDoDefaultRepeat;
}

std::vector<todo_visibility_entry> ToDoVisibilityEntries(const std::vector<std::string>& names,
                                                         const std::vector<ugroup>& ugroups) {
    std::vector<todo_visibility_entry> entries;
    for (size_t i = 0; i < names.size(); i++) entries.push_back({names[i], static_cast<int>(i)});
    // The offset keeps group ids apart from the positions above while there are at most 1000
    // names: group 7 becomes 1007.
    for (const ugroup& g : ugroups) entries.push_back({g.name, g.ugid + 1000});
    return entries;
}

int ToDoVisibilityIndex(const std::vector<todo_visibility_entry>& entries, int value) {
    for (size_t i = 0; i < entries.size(); i++)
        if (entries[i].value == value) return static_cast<int>(i);
    return 0;
}

std::string ToDoLoadArgs() {
    std::string args;
    AddArgs(args, "cmd", "todo");
    return args;
}

std::string ToDoViewArgs(int hid, int uid) {
    std::string args;
    AddArgs(args, "cmd", "todo");
    AddArgs(args, "hid", hid);
    AddArgs(args, "uid", uid);
    return args;
}

std::string ToDoSaveArgs(const todo_save_values& v) {
    std::string args;
    AddArgs(args, "cmd", "save_todo");
    AddArgs(args, "visible_to", v.visibility);
    AddArgs(args, "todo", v.text);
    AddArgs(args, "todo_show_exists", "true");
    if (v.show) AddArgs(args, "todo_show", "true");
    AddArgs(args, "todo_show_repeat", v.repeat);
    AddArgs(args, "todo_show_time", v.show_time);
    return args;
}

bool ToDoTakeLoadReply(const std::string& body) {
    CL_FN_HERE();
    const std::string validity = GetItem(body, "validity");
    if (validity.empty()) return false;
    todo_state& s = ToDoState();
    s.server_validity = s.held_validity = ToDoNumber(validity);
    s.text = GetItemQuiet(body, "todo", true);
    // The result is ignored on purpose of the return value: with the cache off the load still
    // counts as taken.
    ToDoDiskCacheSave();
    return true;
}

void ToDoTakeSaveSuccess(const std::string& body) {
    todo_state& s = ToDoState();
    const int number = ToDoNumber(GetItem(body, "message"));
    s.modified_time = ClientNow();
    if (number > 0) {
        // Only the numbers change here. The saved text must already be in the state, because the
        // new version is attached to whatever text is held.
        s.server_validity = s.held_validity = number;
        ToDoDiskCacheSaveValidity();
    }
}

std::string ToDoSaveFailureReason(const std::string& header, const std::string& body) {
    return header.empty() ? body : GetItem(body, "message");
}

std::string ToDoModifiedCaption() {
    const todo_state& s = ToDoState();
    std::string caption = alang_get("To Do");
    if (s.held_validity > 0) {
        const std::tm t = MvLocalTime(static_cast<std::time_t>(s.modified_time));
        caption += " - " + LangAnsiStringf("Last modified at %s on %s", TimeString(t).c_str(), DateString(t).c_str());
    }
    return caption;
}

}  // namespace cl
