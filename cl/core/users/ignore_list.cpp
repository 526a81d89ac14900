/*
 * Keeps the ignored users in one list shared by all functions here and answers whether a user is
 * on it. The two server functions go through ServerIgnore, which changes the list first, then
 * posts the request and repaints the friend lists; the plain add and delete functions stay local.
 */
#include "core/ignore_list.h"

#include "core/address.h"
#include "core/args.h"
#include "core/controller.h"
#include "core/main_calls.h"
#include "core/trace.h"

namespace cl::TMain_Menu {

namespace {
std::vector<user> ignore_list;

// Local change first, then the request (no reply is read), then the rows'
// ignore mark.
void ServerIgnore(void (*change)(const user&), const char* command, const user& u) {
    if (u.uid == -1) return;
    change(u);
    std::string args;
    AddArgs(args, command, "1");
    AddArgs(args, "uid", u.uid);
    AddArgs(args, "hid", u.hid);
    AddArgs(args, "display", CombineDisplayAndEmail(u.display, u.email));
    TMain::Post(args);
    RepaintFriendLists();
}
}  // namespace

std::vector<user>& IgnoreList() { return ignore_list; }

bool IsIgnoring(const user& u) {
    CL_FN_HERE();
    // The entries stay stored while ignoring is off, so they count again once it is switched on.
    if (!Controller().ser.ignore_list) return false;
    for (const user& i : ignore_list)
        if (SameUser(i, u)) return true;
    return false;
}

void AddIgnore(const user& u) {
    CL_FN_HERE();
    bool found = false;
    for (user& i : ignore_list)
        if (SameUser(i, u)) {
            // The loop goes on after a match so that duplicates are refreshed as well.
            i = u;
            found = true;
        }
    if (!found) ignore_list.push_back(u);
}

void DeleteIgnore(const user& u) {
    CL_FN_HERE();
    for (size_t i = 0; i < ignore_list.size();) {
        if (!SameUser(ignore_list[i], u)) {
            i++;
            continue;
        }
        // The index does not advance here, because the entry moved in from the end has not been
        // tested yet.
        ignore_list[i] = ignore_list.back();
        ignore_list.pop_back();
    }
}

void ServerAddIgnore(const user& u) {
    CL_FN_HERE();
    ServerIgnore(AddIgnore, "u_ignore_add", u);
}

void ServerDeleteIgnore(const user& u) {
    CL_FN_HERE();
    ServerIgnore(DeleteIgnore, "u_ignore_del", u);
}

void ClearIgnoreList() { ignore_list.clear(); }

}  // namespace cl::TMain_Menu
