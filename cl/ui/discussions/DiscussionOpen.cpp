// The controller's opener of a discussion group's window and the
// registry's calls into it: one window per group and host, filled with its
// group, opened at the saved placement, then asked for its newest articles.
#include "core/discussion_frame.h"
#include "core/text.h"
#include "core/lang.h"
#include "core/log.h"
#include "forms/qtext.h"
#include "ui/discussions/MivraDiscussionExample.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainPrefs.h"

namespace cl::TMain {

// Opens the window for a group, or brings back the one already registered for the same host and
// group. A new window is adopted, cleared and given its ids and title before it opens, and its
// articles are requested last. The remaining functions accept a plain widget and do nothing, or
// answer false, when it is null or not a discussion window.
void ShowDiscussionWindow(const group& g) {
    ui::TMainForm* main = ui::Main();
    if (!main) return;
    const int index = main->WindowIndex(ui::kWindowDiscussion, g.hid, g.gid);
    if (index >= 0) {
        main->OpenWindow(main->windows[static_cast<size_t>(index)].form);
        return;
    }
    auto* w = new TDiscussionExample();
    main->AdoptWindow(w);
    w->ClearAll();
    w->hid = g.hid;
    w->gid = g.gid;
    w->group_record = g;
    w->setWindowTitle(QStr(TitleWith(alang_get("Discussion"), g.title)));
    w->items.search_string.clear();
    // A saved height of zero or less keeps the tabs as created. After a resize the children are
    // aligned again to fit the new height.
    if (const int height = DiscussionSavedTabsHeight(); height > 0) {
        w->Tabs->resize(w->Tabs->width(), height);
        AlignChildren(w);
    }
    ui::OpenWindowParameters p = ui::DefaultOpenWindowParameters();
    // A null placement means none is saved, so the default parameters stand.
    if (const window_placement* saved = DiscussionSavedPlacement()) {
        p.width = saved->width;
        p.height = saved->height;
        p.left = saved->left;
        p.top = saved->top;
        p.state = saved->state;
    }
    const int opened = main->OpenWindow(w, p);
    if (opened >= 0) main->windows[static_cast<size_t>(opened)].wind_type = ui::kWindowDiscussion;
    w->items.GetItems(0);
}

bool DiscussionWindowIs(const QWidget* form, int hid, int gid) {
    const auto* w = qobject_cast<const TDiscussionExample*>(form);
    return w && w->hid == hid && w->gid == gid;
}

void DiscussionSavePrefs(QWidget* form) {
    if (auto* w = qobject_cast<TDiscussionExample*>(form)) w->SavePrefs();
}

void DiscussionDoLang(QWidget* form) {
    if (auto* w = qobject_cast<TDiscussionExample*>(form)) w->DoLang(false);
}

}  // namespace cl::TMain
