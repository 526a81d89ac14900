// The controller's small services for other windows: the open discussion
// window of a group, live listening, cancelling requests, and the to-do and
// tips windows (MivraMainToDo.cpp).
#include "core/log.h"
#include "ui/discussions/MivraDiscussionExample.h"
#include "ui/main/MivraMain.h"

namespace cl::TMain {

// Both ids must match, since a gid is looked for together with its hid. The first match in the
// window list is returned, and null when the group has no open window.
TDiscussionExample* FindDiscussionWindow(int hid, int gid) {
    ui::TMainForm* main = ui::Main();
    if (!main) return nullptr;
    for (const ui::window& w : main->windows) {
        if (w.wind_type != ui::kWindowDiscussion) continue;
        auto* d = qobject_cast<TDiscussionExample*>(w.form);
        if (d && d->hid == hid && d->gid == gid) return d;
    }
    return nullptr;
}

TDiscussionExample* GetGroupWindow(int hid, int gid) { return FindDiscussionWindow(hid, gid); }

// Acts only on an open window; without one the call does nothing.
void GroupClearCachedArticleContent(int hid, int gid, int article) {
    if (TDiscussionExample* w = FindDiscussionWindow(hid, gid)) w->ClearCachedArticleContent(article);
}

void GroupRefresh(int hid, int gid) {
    if (TDiscussionExample* w = FindDiscussionWindow(hid, gid)) w->items.CheckForNewItems();
}

// The connection manager is absent until SetMivraHost makes one, and the answer is false until
// then.
bool CanListen(int hid) {
    LogDebug("Main:CanListen %d", hid);
    ui::TMainForm* main = ui::Main();
    return main && main->cons && main->cons->CanListen(hid);
}

bool CanListen() {
    LogDebug("Main:CanListen()");
    ui::TMainForm* main = ui::Main();
    return main && main->cons && main->cons->CanListen();
}

// Without a connection manager there is nothing to cancel, so the call can be made at any time,
// even before a server is set.
void CancelStatusWithParent(const void* window, bool notify) {
    ui::TMainForm* main = ui::Main();
    if (main && main->cons) main->cons->CancelStatusWithParent(window, notify);
}

}  // namespace cl::TMain
