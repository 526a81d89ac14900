// The quick-message window's check options and the menus they fill, its
// check boxes, buttons and the friends list's events, which the main
// window's friends-list logic handles.
#include "ui/tray/ToolWindow.h"

#include "core/friend_lists.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/text.h"
#include "core/times.h"
#include "forms/placement.h"
#include "forms/qtext.h"
#include "forms/wutil.h"
#include "ui/friends/FriendWindows.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/FriendActions.h"
#include "ui/main/FriendMenus.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/tray/TrayCommands.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace cl::ui {

namespace {

// The two window bytes of the account's prefs block; 2 (undecided) counts as set.
std::uint8_t& ToolOnTop() { return Main_Menu()->LocalPrefs.tool_on_top; }
std::uint8_t& ToolDockDesktop() { return Main_Menu()->LocalPrefs.tool_dock_desktop; }

// The dock switch is kept in the account's own block and every other option in the preferences by
// name, so this and SetOptionChecked must route the same names alike. An undecided 2 reads as
// checked here.
bool OptionChecked(const std::string& name) {
    if (name == "tool_dock_desktop") return ToolDockDesktop() != 0;
    return Prefs().GetCheckByName(name);
}

// The dock flag is written twice, to the account's byte and to the named preference, so that the
// two agree afterwards. The byte becomes exactly 0 or 1, which ends the undecided state. Saving to
// the server is left to the caller.
void SetOptionChecked(const std::string& name, bool flag) {
    if (name == "tool_dock_desktop") ToolDockDesktop() = flag ? 1 : 0;
    Prefs().SetCheckByName(name, flag);
}

// Sets a box without its click handler acting on it.
void SetBoxChecked(TDToolWindow* w, ICheckBox* box, bool checked) {
    // A counter rather than a flag, so calls nest: inside CheckPrefsFetch it goes 1, 2 and back to
    // 1, and the click handlers, which return while it is not 0, stay quiet until the outermost
    // block ends.
    w->changing++;
    box->setChecked(checked);
    w->changing--;
}

MMenuItem* AddCheckEntry(MMenuItem* parent, const std::string& caption, const ClickHandler& handler, int tag,
                         bool checked) {
    // With a parent the entry goes into that entry's submenu, without one on the top level of the
    // popup. The tag is how the shared click handlers later learn which entry was chosen.
    MMenuItem* e = parent ? PopupAddSubOption(parent, caption, handler) : PopupAddOption(caption, handler);
    e->Tag = tag;
    e->setCheckable(true);
    e->setChecked(checked);
    return e;
}

}  // namespace

void TDToolWindow::AddOption(int id, const std::string& caption, const std::string& name, int value) {
    options.push_back(OneOption{id, caption, name, value});
}

// Copies the table into options first, since the menus, CheckPrefs and the click lookup all work
// from that copy. Rows with id 0 are separators and get an empty caption. Clearing first keeps a
// second call from doubling the rows.
void TDToolWindow::BuildOptions() {
    options.clear();
    for (const OneOption& o : ToolOptionTable()) AddOption(o.id, o.caption, o.name, o.value);
    for (const OneOption& o : options) AddSystemMenu(this, o.id == 0 ? "" : alang_get(o.caption), o.id);
    AddStayOnTopSystemMenu(this);
}

// Serves two callers: RightClickPopup passes null and gets the options as the whole menu, while
// the check box menus pass an entry and get them as its submenu. Ticks are read at build time, so
// the menu has to be built anew for each showing.
void TDToolWindow::ToolWindowAddOptions(MMenuItem* parent) {
    const bool send_message = Prefs().tray_left_click_send_message != 0;
    const ClickHandler click = [this](MMenuItem* sender) { SystemPopupClick(sender); };
    for (const OneOption& o : options) {
        if (o.id == 0) {
            if (parent) PopupAddSubOption(parent, "-", nullptr);
            else PopupAddOption("-", nullptr);
            continue;
        }
        AddCheckEntry(parent, ToolOptionPopupCaption(o, send_message), click, o.id, OptionChecked(o.name));
    }
    // This entry is not a row of the options table, so it has its own handler and a tag of 0, a
    // value FindRow would refuse.
    AddCheckEntry(parent, alang_get("Keep this window on top"), [this](MMenuItem*) { KeepOnTopClick(); }, 0,
                  ToolOnTop() != 0);
}

bool TDToolWindow::AddSystemPopupOptions() { return true; }

void TDToolWindow::RightClickPopup() {
    PopupClear();
    ToolWindowAddOptions(nullptr);
    PopupShow2();
}

namespace {
void ActOnOption(TDToolWindow* w, const OneOption& o) {
    // The one row that is a command and not a switch: it must return before the toggle below, or a
    // click would flip and save a preference of that name.
    if (o.name == "find_or_add_friends") {
        TMain_Menu::FindUserExecute();
        return;
    }
    // The new value is stored before anything reads it. CheckPrefs then applies it to the panels,
    // menu ticks, caption and docking, CheckPrefsFetch to the check boxes, and the lists are
    // filled last under the new settings.
    SetOptionChecked(o.name, !OptionChecked(o.name));
    Prefs().ServerSavePrefs();
    w->CheckPrefs();
    w->CheckPrefsFetch();
    TMain_Menu::PutFriendsInListsNow();
    LogStep("Did PutFriendsInListsNow()");
}

const OneOption* FindRow(const std::vector<OneOption>& rows, int id) {
    // Separators share id 0, so without this test a tag of 0 would match the first separator. The
    // result points into the vector and holds only until BuildOptions runs again.
    if (id == 0) return nullptr;
    for (const OneOption& o : rows)
        if (o.id == id) return &o;
    return nullptr;
}
}  // namespace

void TDToolWindow::SystemPopupClick(MMenuItem* sender) {
    if (!sender) return;
    TMain_Menu::FriendDoing(false);
    if (const OneOption* o = FindRow(options, sender->Tag)) ActOnOption(this, *o);
}

// The system menu's way in, by id, where SystemPopupClick comes by the sender's tag; both end in
// ActOnOption. False tells the caller that the id is none of this window's options.
bool TDToolWindow::CheckAppMessage(int id) {
    TMain_Menu::FriendDoing(false);
    const OneOption* o = FindRow(options, id);
    if (!o) return false;
    ActOnOption(this, *o);
    return true;
}

void TDToolWindow::CheckPrefs() {
    TPreferences& p = Prefs();
    // While collapsed, all three rows are shown whatever the preferences say: with the preference
    // 0 and is_expanded false the condition is still true. The preferences decide only in the
    // expanded window.
    CheckboxFriendsPanel->setVisible(p.tool_show_friends_checkboxes || !is_expanded);
    CheckboxWindowPanel->setVisible(p.tool_show_window_checkboxes || !is_expanded);
    ButtonPanel->setVisible(p.tool_show_buttons || !is_expanded);
    QMenu* menu = SystemMenu(this);
    for (const OneOption& o : options) {
        // An action without data also converts to 0, so looking for id 0 would make unrelated
        // actions checkable.
        if (o.id == 0) continue;
        for (QAction* a : menu->actions())
            if (a->data().toInt() == o.id) {
                a->setCheckable(true);
                a->setChecked(OptionChecked(o.name));
            }
    }
    // The caption switch: a collapsed window keeps its button row where it is.
    const bool want_caption = p.tool_show_caption != 0;
    const bool has_caption = !(windowFlags() & Qt::FramelessWindowHint);
    if (want_caption != has_caption) {
        // Raised until the window is shown again, because changing the frame flag hides, moves and
        // shows it, and none of that is the user's doing.
        changing++;
        // Both rectangles and the visibility are read before the flag changes; afterwards the old
        // frame is gone and Qt has hidden the window.
        const QRect outer = frameGeometry(), inner = geometry();
        const bool was_visible = isVisible();
        setWindowFlag(Qt::FramelessWindowHint, !want_caption);
        // The caption's height, remembered from its hiding for its showing.
        static int hdif = 0;
        // For example, with the frame's top at 100 and the client area's at 124, hdif is 24.
        // Hiding the caption puts the bare window at 124, and showing it again puts the frame at
        // 124 - 24 = 100, so the client area has not moved.
        if (!want_caption) hdif = inner.top() - outer.top();
        if (!is_expanded) {
            // The client area stays where it was: the frame's corner above it, or none.
            if (want_caption) WindowPlace::Of(this)->Put(QPoint(outer.left(), outer.top() - hdif), size());
            else WindowPlace::Of(this)->Put(inner.topLeft(), size());
        }
        // setWindowFlag hides a top-level window, so one that was visible has to be shown again,
        // and a hidden one is left hidden.
        if (was_visible) show();
        changing--;
        if (PaintBox2) PaintBox2->update();
    }
    if (PaintBox2) PaintBox2->setFixedHeight(9);
    // Docks only while the window is on. With on false this passes false and so frees the edge,
    // even though the preference remains set.
    DockCheck(on && ToolDockDesktop() != 0);
    if (friends) friends->viewport()->update();
}

// The cl:: prefix is needed: inside the class the plain name finds this member and not the
// function of the namespace.
std::string TDToolWindow::OnlineFriendsCaption() { return cl::OnlineFriendsCaption(Prefs().online_friends_only_time); }

// Brings the check boxes, here and in the main window, in line with the stored preferences. It
// changes no filter preference itself, but settles the two undecided window bytes once the
// account's defaults are known.
void TDToolWindow::CheckPrefsFetch() {
    TPreferences& p = Prefs();
    changing++;
    const std::string hint = LangAnsiStringf(
        "Show only friends who have been contacted, or contacted you within the last %s. Right click to change "
        "the time interval",
        TimeCaption(p.recent_friends_time).c_str());
    // The time interval is common to both windows, so they share the hint, but each has its own
    // switch: recent_tool_friends_only here and recent_friends_only in the main window.
    RecentCheckbox->setToolTip(QStr(hint));
    SetBoxChecked(this, RecentCheckbox, p.recent_tool_friends_only != 0);
    if (Main_MenuExists() && Main_Menu()->RecentCheckbox) {
        TMain_MenuForm* m = Main_Menu();
        // The main window has its own counter for assignments made by code; this window's changing
        // does not cover its boxes.
        m->PrefsAssigning++;
        // A hint, not the box's caption: the sentence would not fit the tab.
        m->RecentCheckbox->setToolTip(QStr(hint));
        m->RecentCheckbox->setChecked(p.recent_friends_only != 0);
        m->PrefsAssigning--;
    }
    SetBoxChecked(this, OnlineCheckbox, p.online_friends_only != 0);
    OnlineCheckbox->setText(QStr(OnlineFriendsCaption()));
    // The defaults mean something only after login and once the preferences have arrived.
    // Resolving earlier would fix the account's choice from values not yet received. It also has
    // to come before the two boxes below are set from these bytes.
    if (Login() && Login()->LoggedIn && p.prefs_received) {
        ResolveUndecided(ToolOnTop(), p.default_quick_message_on_top != 0);
        ResolveUndecided(ToolDockDesktop(), p.default_tool_dock_desktop != 0);
    }
    SetBoxChecked(this, KeepOnTop, ToolOnTop() != 0);
    SetBoxChecked(this, DockToDesktop, ToolDockDesktop() != 0);
    if (isVisible() && Main()) Main()->StayOnTopPrefChanged(this, KeepOnTop->isChecked());
    changing--;
    LogDebug("Quick window controls: %s | %s | %s | %s | %s | %s", StdStr(NewMessageButton->text()).c_str(),
             StdStr(MenuButton->text()).c_str(), StdStr(OnlineCheckbox->text()).c_str(),
             StdStr(RecentCheckbox->text()).c_str(), StdStr(KeepOnTop->text()).c_str(),
             StdStr(DockToDesktop->text()).c_str());
}

// The box has already flipped when this runs, so its state is the new value. The early return
// covers the times when CheckPrefsFetch sets the box from the preference, which would otherwise
// save it back and refill the lists.
void TDToolWindow::OnlineCheckboxClick() {
    if (changing) return;
    Prefs().online_friends_only = OnlineCheckbox->isChecked() ? 1 : 0;
    Prefs().ServerSavePrefs();
    TMain_Menu::PutFriendsInListsNow();
}

void TDToolWindow::RecentCheckboxClick() {
    if (changing) return;
    Prefs().recent_tool_friends_only = RecentCheckbox->isChecked() ? 1 : 0;
    Prefs().ServerSavePrefs();
    TMain_Menu::PutFriendsInListsNow();
}

// Reached from the check box and from the popup entry, so it flips the stored byte and does not
// read the box, which a menu click leaves untouched. The box is then set to match. An undecided 2
// counts as on, so the first click gives 0.
void TDToolWindow::KeepOnTopClick() {
    if (changing) return;
    ToolOnTop() = ToolOnTop() ? 0 : 1;
    SetBoxChecked(this, KeepOnTop, ToolOnTop() != 0);
    if (Main()) Main()->StayOnTopPrefChanged(this, ToolOnTop() != 0);
    if (ToolOnTop()) MakeTopMost(this, true);
    else MakeNotTopMost(this);
}

void TDToolWindow::DockToDesktopClick() {
    if (changing) return;
    ToolDockDesktop() = ToolDockDesktop() ? 0 : 1;
    // The byte is already flipped; this call passes the same value on to the named preference,
    // which OptionChecked does not consult for this option.
    SetOptionChecked("tool_dock_desktop", ToolDockDesktop() != 0);
    SetBoxChecked(this, DockToDesktop, ToolDockDesktop() != 0);
    DockCheck(ToolDockDesktop() != 0);
}

// Only adds entries; the caller clears the popup before and shows it after. In the first group the
// tag is the number of seconds to store, in the submenu it is a number of days, hence two
// handlers.
void TDToolWindow::OnlineCheckboxPopupOptions() {
    TPreferences& p = Prefs();
    const ClickHandler change = [this](MMenuItem* s) { OnlineChangeTime(s); };
    for (int v : OnlineTimeChoices())
        AddCheckEntry(nullptr, LangAnsiStringf("Online within last %s", TimeCaptionSeconds(v).c_str()), change, v,
                      p.online_friends_only_time == v);
    const ClickHandler change2 = [this](MMenuItem* s) { OnlineChangeTime2(s); };
    MMenuItem* all = PopupAddOption(alang_get("Friend options for all windows"), nullptr);
    AddCheckEntry(all,
                  LangAnsiStringf("Hide friends who have not been online since %s or more days ago",
                                  std::to_string(p.hide_aged_friends_time).c_str()),
                  change2, 0, p.hide_aged_friends != 0);
    PopupAddSubOption(all, "-", nullptr);
    // The tag stays in days, the unit of hide_aged_friends_time, and only the caption needs
    // seconds: 7 days are passed to it as 604800.
    for (int d : AgedDayChoices())
        AddCheckEntry(all, TimeCaptionSeconds(d * 86400), change2, d, p.hide_aged_friends_time == d);
}

void TDToolWindow::OnlineChangeTime(MMenuItem* sender) {
    if (!sender) return;
    Prefs().online_friends_only_time = sender->Tag;
    Prefs().ServerSavePrefs();
    // Needed because the interval is part of the box's caption, which CheckPrefsFetch builds anew.
    CheckPrefsFetch();
    TMain_Menu::PutFriendsInListsNow();
}

void TDToolWindow::OnlineChangeTime2(MMenuItem* sender) {
    if (!sender) return;
    TPreferences& p = Prefs();
    // Tag 0 is the submenu's on/off entry and other tags are days. A tag of 7 sets the limit to 7
    // and leaves the switch as it was, so choosing a limit does not turn the hiding on.
    if (sender->Tag != 0) p.hide_aged_friends_time = sender->Tag;
    else p.hide_aged_friends = p.hide_aged_friends ? 0 : 1;
    p.ServerSavePrefs();
    CheckPrefsFetch();
    TMain_Menu::PutFriendsInListsNow();
}

void TDToolWindow::NewMessageButtonClick() {
    if (Main()) Main()->OpenBlankUserWindow();
}

void TDToolWindow::MenuButtonClick() { TLogin::TrayOpenMainWindow(); }

void TDToolWindow::ControlMouseDown(QWidget* control, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                    QPoint pos) {
    // Only the right button opens a menu here. The plain surfaces and the two window boxes get
    // this window's options, and the other controls a menu of their own.
    if (button != Qt::RightButton) return;
    if (control == ButtonPanel || control == Panel2 || control == PaintBox1 || control == PaintBox2 ||
        control == KeepOnTop || control == DockToDesktop) {
        RightClickPopup();
    } else if (control == NewMessageButton) {
        PopupClear();
        TMain_Menu::FriendPopup(NewMessageButton, button, shift, pos.x(), pos.y(), false, true);
    } else if (control == MenuButton) {
        if (Login()) Login()->ShowTrayPopup(true, false);
    } else if (control == OnlineCheckbox) {
        // The order matters: the popup is emptied, the time choices are added, then the window's
        // options are hung below them as a submenu, and only the complete menu is shown.
        PopupClear();
        OnlineCheckboxPopupOptions();
        ToolWindowAddOptions(PopupAddOption(alang_get("Quick Message Window Options"), nullptr));
        PopupShow(OnlineCheckbox, pos.x(), pos.y());
    } else if (control == RecentCheckbox) {
        TMain_Menu::PopupSetRecentFriendsOptions();
        ToolWindowAddOptions(PopupAddOption(alang_get("Quick Message Window Options"), nullptr));
        PopupShow(RecentCheckbox, pos.x(), pos.y());
    }
}

namespace {
// The main window's list calls act on this window's list while they run.
template <typename F>
void OnToolList(F&& call) {
    // The flag is a reference into the main window's state and is set to false afterwards, not to
    // its former value. One such call inside another would therefore end the outer one's
    // redirection early.
    bool& active = TMain_Menu::ToolWindowListActive();
    active = true;
    call();
    active = false;
}
}  // namespace

// The list is the main window's to fill and draw; its events go to the
// main window's friends-list logic.
void TDToolWindow::ConnectFriendsList() {
    if (Main_MenuExists()) Main_Menu()->AttachToolList(this, friends);
    // Without tracking, Qt reports moves only while a button is held, and plain hovering would not
    // count as activity.
    friends->viewport()->setMouseTracking(true);
    auto* filter = new TMain_Menu::FriendListFilter(this, [this](QObject*, QEvent* e) {
        if (e->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
            // Only a changed position counts, since a move event can arrive with the mouse
            // standing still.
            if (at != last_list_mouse_) {
                TMain_Menu::FriendDoing(true);
                last_list_mouse_ = at;
            }
            return false;
        }
        if (e->type() == QEvent::MouseButtonDblClick) {
            OnToolList([] { TMain_Menu::FriendSelect(); });
            return false;
        }
        if (e->type() != QEvent::MouseButtonPress) return false;
        auto* m = static_cast<QMouseEvent*>(e);
        const QPoint at = m->position().toPoint();
        // Needs no OnToolList, as the list and its entries are handed over directly.
        TMain_Menu::friendsMouseDown(friends, TMain_Menu::FriendsState().ToolListEntries, m->modifiers(), m->button(),
                                     at.x(), at.y(), nullptr);
        // A right press is swallowed here, so the list does not handle it as well; other presses
        // go on to it for its normal selection.
        return m->button() == Qt::RightButton;
    });
    friends->viewport()->installEventFilter(filter);
    auto* keys = new TMain_Menu::FriendListFilter(this, [](QObject*, QEvent* e) {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // The class library's key codes: Delete is 46.
        int key = k->key() == Qt::Key_Delete ? 46 : k->key();
        OnToolList([&] { TMain_Menu::FriendCheckKeyDown(key); });
        // The main window's handler sets the key to 0 once it has used it up; the event then ends
        // here and no character is sent for it.
        if (key == 0) return true;
        char c = 0;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) c = 13;
        else if (k->key() == Qt::Key_Backspace) c = 8;
        // Enter and Backspace follow as characters, 13 and 8. Any other key the first call did not
        // use is passed on to the list.
        if (c) OnToolList([c] { TMain_Menu::FriendCheckKey(c); });
        return c != 0;
    });
    friends->installEventFilter(keys);
}

}  // namespace cl::ui
