/*
 * Shows the members of one group with their rights, and lets them be searched, added, removed,
 * edited and saved. Loads and saves go out through TMain::Post under a request number, and
 * RequestDone hands each reply to the window still waiting for it. The members live in
 * group_users; group_users_index maps each list row to a position there, so both must change
 * together with the list. Selecting rows fills the rights boxes from the table, and clicking a box
 * writes back to it. Edits stay local until Save, with changed and saved_ids recording how the
 * table differs from the last load or save.
 */
#include "ui/groups/MivraGroupMembers.h"

#include "core/colors.h"
#include "core/controller.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/ugroup_members.h"
#include "forms/appearance.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/menustyle.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/textprint.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "net/capabilities.h"
#include "ui/friends/FriendWindows.h"
#include "ui/main/FriendMenus.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainPrefs.h"
#include "ui/main/UGroupMembers.h"
#include "ui/search/SearchParts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cstdint>
#include <map>

namespace cl {

namespace {

using search::Caption;
using search::Made;

// Entries turn null by themselves when a window is destroyed, so each walk over this list tests
// the pointer first. NewMembersWindow drops the null ones before it adds a window.
std::vector<QPointer<TGroupMembers>> windows;

// What each request waits for, by its number (the request's context): a
// reply reaches only the window that sent it, and only while it waits.
struct pending {
    // Turns null when the window goes away before its reply, which RequestDone checks before it
    // calls into it.
    QPointer<TGroupMembers> window;
    bool save = false;
};
std::map<int, pending>& Pending() {
    static std::map<int, pending> p;
    return p;
}
int Track(TGroupMembers* w, bool save) {
    // Numbers start at 1 because load_request and save_request use 0 for "nothing on its way".
    static int next = 1;
    const int n = next++;
    Pending()[n] = {w, save};
    return n;
}

Qt::CheckState QtState(BoxState s) {
    return s == BoxState::ticked ? Qt::Checked : s == BoxState::grey ? Qt::PartiallyChecked : Qt::Unchecked;
}
// The reverse of QtState: Qt's partly checked state stands for grey in both directions.
BoxState StateOf(const ICheckBox* box) {
    const Qt::CheckState s = box->checkState();
    return s == Qt::Checked ? BoxState::ticked : s == Qt::PartiallyChecked ? BoxState::grey : BoxState::unticked;
}

// The server says so at login (is_root), as the Edit menu reads it too.
bool IsAdminUser() { return TMain::IsAdmin(); }

}  // namespace

TGroupMembers::TGroupMembers(QWidget* parent) : TMivraForm(parent) {
    setObjectName("GroupMembers");
    HelpContext = 2600;
    MakeControls();
    resize(502, 324 + 19 + MainMenu1->sizeHint().height());
    setWindowTitle(QStr(alang_get("Members of Groupname")));
    // ForEachUGroupMember is handed this target when a user group is chosen in the add menu. Each
    // user passed to its add function goes through AddGroupMember, so the checks for duplicates
    // and for a running save hold there too.
    ugroup_target_ = std::make_shared<TMain_Menu::UGroupMemberTarget>();
    ugroup_target_->bar = status2;
    ugroup_target_->add = [this](const user& u) { return AddGroupMember(u); };
    AddMemberAction = [this](MMenuItem*) { AddGroupMember(popup_user); };
    RemoveMemberAction = [this](MMenuItem*) { RemoveGroupMember(popup_user); };
    TMain::RegisterStatus(status2);
    FormCreate();
}

TGroupMembers::~TGroupMembers() {
    LogInfo("GroupMembers Destry");
    // The search window keeps a plain pointer to the members window it adds to. It is cleared here
    // only if it points to this window, so that a search serving another group keeps its link.
    if (TUserSearch* s = UserSearchWindow(); s && s->group_members == this) s->SetMembers(nullptr);
    if (ui::TMainForm* main = ui::Main(); main && main->cons) main->cons->CancelStatusWithParent(this, false);
}

void TGroupMembers::log(const std::string& text) { LogDebug("GROUP_MEMBERS:%s", text.c_str()); }

void TGroupMembers::MakeControls() {
    QVBoxLayout* v = search::FormColumn(this);

    GroupBox1 = Made<IGroupBox>(this, "GroupBox1");
    auto* top = new QVBoxLayout(GroupBox1);
    top->setContentsMargins(4, 4, 4, 4);
    top->setSpacing(2);
    Panel1 = Made<IPanel>(GroupBox1, "Panel1");
    Panel1->setFixedHeight(30);
    SearchFor = Made<IEdit>(Panel1, "SearchFor", 4, 4, 177, 21);
    SearchButton = Made<IButton>(Panel1, "SearchButton", 186, 3, 75, 23);
    MoreButton = Made<IButton>(Panel1, "MoreButton", 266, 3, 75, 23);
    top->addWidget(Panel1);
    user_list = Made<IListBox>(GroupBox1, "user_list");
    user_list->ItemHeight = 13;
    user_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    top->addWidget(user_list, 1);
    v->addWidget(GroupBox1, 1);

    CheckBoxGroup = Made<IGroupBox>(this, "CheckBoxGroup");
    CheckBoxGroup->setFixedHeight(93);
    auto* columns = new QHBoxLayout(CheckBoxGroup);
    columns->setContentsMargins(4, 0, 4, 0);
    IPanel2 = Made<IPanel>(CheckBoxGroup, "IPanel2");
    IPanel2->setFixedWidth(241);
    IPanel1 = Made<IPanel>(CheckBoxGroup, "IPanel1");
    columns->addWidget(IPanel2);
    columns->addWidget(IPanel1, 1);
    // Places a box by its row, 17 pixels apart: row 0 starts at y = 1 and row 3 at 1 + 17 * 3 =
    // 52. Tristate is needed because GetUserChecks may have to show the grey state for a
    // selection.
    auto box = [](IPanel* p, const char* name, int row) {
        auto* b = Made<ICheckBox>(p, name, 4, 1 + 17 * row, 230, 17);
        b->setTristate(true);
        SetAnchors(b, akLeft | akTop | akRight);
        return b;
    };
    Banned = box(IPanel2, "Banned", 0);
    CanModifyGroup = box(IPanel2, "CanModifyGroup", 1);
    CanPost = box(IPanel2, "CanPost", 2);
    CanAdd = box(IPanel2, "CanAdd", 3);
    CanModerate = box(IPanel1, "CanModerate", 0);
    AutoOpen = box(IPanel1, "AutoOpen", 1);
    IMPosts = box(IPanel1, "IMPosts", 2);
    EmailPosts = box(IPanel1, "EmailPosts", 3);
    v->addWidget(CheckBoxGroup);

    GroupBox2 = Made<IGroupBox>(this, "GroupBox2");
    GroupBox2->setFixedHeight(36);
    AddUserButton = Made<IButton>(GroupBox2, "AddUserButton", 6, 8, 120, 23);
    DeleteUserButton = Made<IButton>(GroupBox2, "DeleteUserButton", 132, 8, 160, 23);
    SaveButton = Made<IButton>(GroupBox2, "SaveButton", 298, 8, 120, 23);
    v->addWidget(GroupBox2);

    status2 = Made<IStatusBar>(this, "status2");
    status2->setFixedHeight(19);
    v->addWidget(status2);

    // The class library's timing: a box's click event also fires when code sets it.
    for (ICheckBox* b : Boxes())
        connect(b, &QCheckBox::stateChanged, this, [this] { CanModifyGroupClick(); });
    user_list->OnDrawItem = [this](QPainter& c, int i, const QRect& r, bool s) { DrawRow(c, i, r, s); };
    connect(user_list, &QListWidget::itemSelectionChanged, this, [this] { GetUserChecks(); });
    connect(user_list, &QListWidget::itemDoubleClicked, this, [this] { ListDblClick(); });
    // Mouse presses in a Qt item view arrive at its viewport, not at the list itself, so the
    // filter for the right button has to sit there.
    user_list->viewport()->installEventFilter(this);
    SearchFor->installEventFilter(this);
    connect(SearchButton, &QPushButton::clicked, this, [this] { DoNewSearch(false); });
    connect(MoreButton, &QPushButton::clicked, this, [this] { DoNewSearch(true); });
    connect(AddUserButton, &QPushButton::clicked, this, [this] { AddUserButtonClick(); });
    connect(DeleteUserButton, &QPushButton::clicked, this, [this] { DeleteUserButtonClick(); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
}

// The order is that of the flag numbers, since callers index this array with the mf constants and
// with 0 to kMemberFlags - 1. It differs from the order on screen; a box moved here without its
// flag would edit another right.
std::array<ICheckBox*, kMemberFlags> TGroupMembers::Boxes() const {
    return {Banned, EmailPosts, CanPost, CanAdd, CanModifyGroup, CanModerate, IMPosts, AutoOpen};
}

void TGroupMembers::FormCreate() {
    KestrumFormCreate(this, true);
    updating_checks = false;
    OnCloseQuery = [this](bool& can_close) { can_close = CanClose(); };
    DoLang(true);
    // Comes after DoLang, which puts a placeholder caption on CheckBoxGroup; this replaces it with
    // the selected names or "No Users Selected".
    GetUserChecks();
}

void TGroupMembers::SetGroup(int group_hid, int group_gid, const std::string& group_title, bool chat) {
    hid = group_hid;
    gid = group_gid;
    title = group_title;
    is_chat = chat;
    // Hiding a box only takes it off the screen. It stays in Boxes(), so GetUserChecks still fills
    // it and SetUserChecks still reads it with the others.
    EmailPosts->setVisible(Controller().ser.email && !is_chat);
    IMPosts->setVisible(!is_chat && Prefs().UseIM());
    setWindowTitle(QStr(LangAnsiStringf("Members of %s", title.c_str())));
    // Needs gid to be set already, as the request is built from it.
    GetMembers();
}

void TGroupMembers::TitleChange(const std::string& group_title) {
    title = group_title;
    setWindowTitle(QStr(LangAnsiStringf("Members of %s", title.c_str())));
    if (TUserSearch* s = UserSearchWindow(); s && s->group_members == this) s->SetMembers(this);
}

// Asks only when there are unsaved edits, and any answer but 1 keeps the window open. The search
// window is let go after that question, so a refused close leaves it still adding to this group.
bool TGroupMembers::CanClose() {
    log("GroupMembers Close Stuff");
    if (changed) {
        log("Confirming Close");
        if (TMain::ShowConfirm(this) != 1) return false;
    }
    if (TUserSearch* s = UserSearchWindow(); s && s->group_members == this) s->SetMembers(nullptr);
    return true;
}

void TGroupMembers::CloseStuff(int& allow) {
    SaveWindowPositionPrefs();
    TMivraForm::CloseStuff(allow);
}

void TGroupMembers::SaveWindowPositionPrefs() {
    if (local_prefs* block = TMain_Menu::LocalPrefsBlock()) TMain::SaveWinInfo(this, block->group_members_editor_window);
}

// ---- Loading.

void TGroupMembers::GetMembers() {
    // Sends the search text and page_num as they are now, and locks the form until
    // GetMembersCallback. load_request must hold the new number before the post, because
    // RequestDone accepts only a reply that carries it.
    StatusText(status2, alang_get("Getting Existing Group Members"));
    const std::string args = MembersArgs(gid, StdStr(SearchFor->text()), page_num);
    EnableAll(false);
    load_request = Track(this, false);
    TMain::Post(args, status2, &TGroupMembers::RequestDone, reinterpret_cast<void*>(static_cast<intptr_t>(load_request)));
}

void TGroupMembers::RequestDone(void* context, const std::string& header, const std::string& body) {
    // The context is the request number itself packed into a pointer, never an address to follow.
    // A window deleted in the meantime therefore leaves nothing dangling in the request.
    const int n = static_cast<int>(reinterpret_cast<intptr_t>(context));
    auto it = Pending().find(n);
    if (it == Pending().end()) return;
    // Copied before the erase, which destroys the entry. With the entry gone, a second reply under
    // the same number finds nothing and is ignored.
    const pending p = it->second;
    Pending().erase(it);
    TGroupMembers* w = p.window;
    if (!w) {
        LogDebug("GROUP_MEMBERS:reply %d for a closed window dropped", n);
        return;
    }
    // The number must also be the window's current one of that kind. If a load numbered 7 was
    // followed by one numbered 8, reply 7 is dropped here.
    if (p.save && n == w->save_request) w->SetMembersCallback(header, body);
    else if (!p.save && n == w->load_request) w->GetMembersCallback(header, body);
}

void TGroupMembers::GetMembersCallback(const std::string& header, const std::string& body) {
    // Cleared before anything else because GetUserChecks, called below and from within SetData,
    // keeps the rights boxes disabled while this is not 0.
    load_request = 0;
    EnableAll(true);
    // A failed load must not leave an old page number behind: it stays 0 unless SetData sets the
    // next page, and More is then disabled below.
    page_num = 0;
    if (Success3(header, body, status2)) SetData(body);
    log("loaded " + std::to_string(group_users.size()));
    // EnableAll has just turned every button on, so More is set again here from whether the reply
    // named a further page.
    MoreButton->setEnabled(page_num > 0);
    GetUserChecks();
    if (SearchFor->isVisible() && SearchFor->isEnabled()) MySetFocus(SearchFor);
}

// Replaces the table for a new search, or merges into it for "Get More". A member already present
// is updated in place by AddGroupUser, so pages that overlap give no duplicate rows.
void TGroupMembers::SetData(const std::string& body) {
    if (!get_more) ClearUsers();
    page_num = 0;
    const members_reply r = ParseMembersReply(body);
    // No rows are made here; AddToVisualList rebuilds the whole list once at the end, which brings
    // rows and index back in step.
    for (const group_user& m : r.members) AddGroupUser(m.u, m.Flags(), false);
    page_num = r.next_page;
    // Must follow the loop, since AddGroupUser sets changed for every member, and loading is not
    // an edit.
    SaveCurrentMembers();
    AddToVisualList();
}

// Turning on leaves the rights boxes as they are, because whether they may be used depends on the
// selection. Callers run GetUserChecks afterwards to settle that.
void TGroupMembers::EnableAll(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{SearchButton, MoreButton, SearchFor, AddUserButton,
                                                      DeleteUserButton, SaveButton})
        w->setEnabled(on);
    if (!on)
        for (ICheckBox* b : Boxes()) b->setEnabled(false);
}

// ---- The member table.

int TGroupMembers::UserIndex(const user& u) const { return MemberPosition(group_users, u); }
int TGroupMembers::UserIndex(int member_hid, int member_uid) const {
    return MemberPosition(group_users, member_hid, member_uid);
}
bool TGroupMembers::IsMember(const user& u) const { return UserIndex(u) >= 0; }

// Adds the user, or overwrites the entry and flags of one already there, and returns true only for
// a new entry. With with_row false, a new entry has no list row until AddToVisualList runs.
bool TGroupMembers::AddGroupUser(const user& u, const member_flags& flags, bool with_row) {
    changed = true;
    int pos = UserIndex(u);
    bool added = false;
    if (pos < 0) {
        pos = static_cast<int>(group_users.size());
        group_users.emplace_back();
        if (with_row) {
            // Keeps itemSelectionChanged from reaching GetUserChecks while the index and the list
            // differ by one.
            const QSignalBlocker quiet(user_list);
            group_users_index.push_back(pos);
            user_list->addItem(QStr(u.display));
        }
        added = true;
    }
    group_users[static_cast<size_t>(pos)].u = u;
    group_users[static_cast<size_t>(pos)].SetFlags(flags);
    UpdateMemCaption();
    return added;
}

// The entry point for the add menu, the user search and user groups. Returns false and changes
// nothing while a save is running or when the user is already a member, so existing rights are not
// reset to those of a new member.
bool TGroupMembers::AddGroupMember(const user& u) {
    if (saving) {
        StatusText(status2, alang_get("Saving Group Member Details"));
        return false;
    }
    if (UserIndex(u) >= 0) return false;
    // A friend that is an account carries its global name where an e-mail
    // friend has its address; as a member it has no e-mail address.
    user member = u;
    if (member.uid > 0 && member.email == member.global_user_name) member.email.clear();
    AddGroupUser(member, NewMemberFlags(), true);
    return true;
}

// Removes one member by identity, whether or not the row is selected; a user who is not a member
// is ignored. Nothing is removed during a save, since the reply marks the present table as saved.
void TGroupMembers::RemoveGroupMember(const user& u) {
    if (saving) return;
    const int pos = UserIndex(u);
    if (pos < 0) return;
    changed = true;
    group_users.erase(group_users.begin() + pos);
    {
        const QSignalBlocker quiet(user_list);
        for (size_t row = 0; row < group_users_index.size(); row++) {
            if (group_users_index[row] != pos) continue;
            group_users_index.erase(group_users_index.begin() + static_cast<long>(row));
            // takeItem hands the item over to the caller, so it has to be deleted here.
            delete user_list->takeItem(static_cast<int>(row));
            break;
        }
        // The erase moved every later member down by one. With positions 0, 1, 2, 3 and member 1
        // removed, the remaining rows hold 0, 2, 3 and become 0, 1, 2.
        for (int& i : group_users_index)
            if (i > pos) i--;
    }
    UpdateMemCaption();
    GetUserChecks();
}

void TGroupMembers::DeleteUserButtonClick() {
    if (saving || !ListInStep("DeleteUserButtonClick")) return;
    bool removed = false;
    {
        const QSignalBlocker quiet(user_list);
        int row = 0;
        // The row advances only past unselected items, because a removal brings the next item to
        // the same row. With rows 1 and 2 of four selected, row 1 is removed, the old row 2
        // becomes row 1 and is removed next, and two rows remain.
        while (row < user_list->count()) {
            if (!user_list->item(row)->isSelected()) {
                row++;
                continue;
            }
            const int pos = group_users_index[static_cast<size_t>(row)];
            if (pos >= 0 && pos < static_cast<int>(group_users.size())) group_users.erase(group_users.begin() + pos);
            group_users_index.erase(group_users_index.begin() + row);
            delete user_list->takeItem(row);
            // Done after each removal and not once at the end, as the next pass reads its position
            // from this index.
            for (int& i : group_users_index)
                if (i > pos) i--;
            removed = true;
        }
    }
    if (removed) changed = true;
    UpdateMemCaption();
    GetUserChecks();
}

void TGroupMembers::ClearUsers() {
    {
        const QSignalBlocker quiet(user_list);
        user_list->clear();
        group_users_index.clear();
    }
    // Emptied only after the rows and the index, so that no row points at a member that is gone.
    group_users.clear();
    GetUserChecks();
}

void TGroupMembers::AddToVisualList() {
    {
        const QSignalBlocker quiet(user_list);
        user_list->clear();
        group_users_index.clear();
        for (size_t i = 0; i < group_users.size(); i++) {
            user_list->addItem(QStr(group_users[i].u.display));
            group_users_index.push_back(static_cast<int>(i));
        }
    }
    UpdateMemCaption();
    GetUserChecks();
}

// Takes the present table as the state the server holds. Called after a load and after a confirmed
// save; calling it elsewhere would make unsaved edits count as saved.
void TGroupMembers::SaveCurrentMembers() {
    saved_ids.clear();
    for (const group_user& m : group_users) saved_ids.push_back({m.u.hid, m.u.uid});
    changed = false;
}

void TGroupMembers::UpdateMemCaption() {
    SetCaption(GroupBox1, LangAnsiStringf("Members (%d)", static_cast<int>(group_users.size())));
}

// ---- The rights boxes.

std::vector<int> TGroupMembers::SelectedPositions() const {
    std::vector<int> out;
    for (int row = 0; row < user_list->count() && row < static_cast<int>(group_users_index.size()); row++)
        if (user_list->item(row)->isSelected()) out.push_back(group_users_index[static_cast<size_t>(row)]);
    return out;
}

// Tests the rule that each row has exactly one index entry. Callers give up when it fails, since a
// row number could then reach past the end of the index or pick the wrong member.
bool TGroupMembers::ListInStep(const char* what) {
    const int rows = user_list->count(), index = static_cast<int>(group_users_index.size());
    log(std::string(what));
    log("user_list_size=" + std::to_string(rows));
    log("group_users_index_size=" + std::to_string(index));
    if (rows == index) return true;
    LogError("user_list size and group_users size not identical (%d,%d)", index, rows);
    return false;
}

// Shows the rights of the selected members in the boxes and decides whether they can be edited. To
// be called after any change of selection, table, load or save state.
void TGroupMembers::GetUserChecks() {
    if (!ListInStep("GetUserChecks")) return;
    // setCheckState fires stateChanged, which leads to CanModifyGroupClick. Without this flag,
    // merely selecting a member would write the boxes back and mark the group as changed.
    updating_checks = true;
    const std::vector<int> selected = SelectedPositions();
    log("selected=" + std::to_string(selected.size()));
    const member_boxes boxes = MemberBoxStates(group_users, selected);
    const std::array<ICheckBox*, kMemberFlags> all = Boxes();
    for (int f = 0; f < kMemberFlags; f++) all[static_cast<size_t>(f)]->setCheckState(QtState(boxes[f]));
    // The baseline CanModifyGroupClick compares against to find out which box was clicked.
    last_check_states = boxes;
    std::string names;
    for (int pos : selected) {
        if (pos < 0 || pos >= static_cast<int>(group_users.size())) continue;
        names += (names.empty() ? "" : ", ") + group_users[static_cast<size_t>(pos)].u.display;
    }
    SetCaption(CheckBoxGroup, selected.empty() ? alang_get("No Users Selected") : names);
    updating_checks = false;
    // Nothing is edited while a load or a save is on its way.
    const bool on = !selected.empty() && !saving && load_request == 0;
    for (ICheckBox* b : all) b->setEnabled(on);
    // Overrides the loop above for this one box: it needs an administrator as well as a selection.
    AutoOpen->setEnabled(on && IsAdminUser());
}

// Serves all the boxes: the one that was clicked is found by comparing each with
// last_check_states. Changes made by GetUserChecks, or arriving during a save, are ignored.
void TGroupMembers::CanModifyGroupClick() {
    log("Can ModifyGroupClick");
    if (updating_checks || saving) return;
    const std::array<ICheckBox*, kMemberFlags> all = Boxes();
    for (int f : {mfBan, mfEmail, mfAutoOpen, mfPost, mfAdd, mfMod, mfModerate, mfIm}) {
        ICheckBox* box = all[static_cast<size_t>(f)];
        const BoxState now = StateOf(box);
        if (now == last_check_states[f]) continue;
        const BoxState next = ClickedBoxState(last_check_states[f], now);
        // Stored before setCheckState, which calls this method again at once. The inner call then
        // finds the box equal to its stored state and leaves it; otherwise it would treat the
        // correction as another click.
        last_check_states[f] = next;
        if (next != now) box->setCheckState(QtState(next));
    }
    SetUserChecks();
}

// Applies all the boxes to every selected member, in the local table only; the server learns of it
// on Save. With nothing selected, changed keeps its value.
void TGroupMembers::SetUserChecks() {
    if (!ListInStep("SetUserChecks")) return;
    const std::vector<int> selected = SelectedPositions();
    if (selected.empty()) return;
    changed = true;
    member_boxes boxes{};
    const std::array<ICheckBox*, kMemberFlags> all = Boxes();
    for (int f = 0; f < kMemberFlags; f++) boxes[f] = StateOf(all[static_cast<size_t>(f)]);
    ApplyMemberBoxes(group_users, selected, boxes);
}

// ---- Saving.

void TGroupMembers::SaveButtonClick() {
    if (saving) return;
    SetBusy();
    // Gets both the present table and the ids last loaded or saved, because a removed member shows
    // only in the difference: ids 5, 6 saved and only 5 left in the table means 6 was removed.
    const std::string args = MembersSetArgs(gid, is_chat, group_users, saved_ids);
    ClearBusy();
    StatusText(status2, alang_get("Saving Group Member Details"));
    // What the reply confirms is what was sent: no edit may come in between.
    saving = true;
    // Also disables the rights boxes. The saving flag is still needed, because adds and removals
    // can come from the user search or a popup menu, which this does not disable.
    EnableAll(false);
    save_request = Track(this, true);
    TMain::Post(args, status2, &TGroupMembers::RequestDone, reinterpret_cast<void*>(static_cast<intptr_t>(save_request)));
}

// Ends the save whether it worked or not. On failure, changed and saved_ids stay as they were, so
// the next Save works from the same difference and closing still asks.
void TGroupMembers::SetMembersCallback(const std::string& header, const std::string& body) {
    save_request = 0;
    saving = false;
    EnableAll(true);
    MoreButton->setEnabled(page_num > 0);
    // An empty header counts as failure without looking at the body.
    if (!header.empty() && Success2(body, status2)) {
        log("saved");
        StatusText(status2, alang_get("Saved Group Member Details"));
        SaveCurrentMembers();
    }
    GetUserChecks();
}

// ---- Adding members.

void TGroupMembers::AddUserButtonClick() {
    if (saving) return;
    ugroups = TMain_Menu::GetUGroupsWithAvailableMemberLists(0, 0);
    const std::vector<user>& all = TMain_Menu::Friends();
    // With neither friends nor user groups to offer, the menu would hold a single entry, so the
    // user search opens directly.
    if (all.empty() && ugroups.empty()) return AddOthers();
    friends.clear();
    const int limit = Prefs().max_friends_in_menu;
    for (const user& f : all) {
        // Hidden friends are skipped before the limit is tested, so they use up none of its
        // places.
        if (TMain_Menu::FriendHide(f)) continue;
        // The count before this one may reach the limit: limit + 1 entries.
        if (static_cast<int>(friends.size()) > limit) break;
        friends.push_back(f);
    }
    PopupClear();
    if (!friends.empty()) {
        MMenuItem* parent = PopupAddOption(alang_get("Add Friend"), nullptr);
        // The Tag is an index into friends, kept as a field because the menu entry is used after
        // this method returns. AddFriend checks the range again before using it; the user group
        // entries work likewise with ugroups.
        for (size_t i = 0; i < friends.size(); i++)
            PopupAddSubOption(parent, friends[i].display, [this](MMenuItem* s) { AddFriend(s); })->Tag =
                static_cast<int>(i);
    }
    if (!ugroups.empty()) {
        MMenuItem* parent = PopupAddOption(alang_get("Add User Group Members"), nullptr);
        for (size_t i = 0; i < ugroups.size(); i++) {
            MMenuItem* g = PopupAddSubOption(parent, ugroups[i].name, nullptr);
            PopupAddSubOption(g, alang_get("Members who receive messages"),
                              [this](MMenuItem* s) { AddUGroupGeneral(s, true); })
                ->Tag = static_cast<int>(i);
            PopupAddSubOption(g, alang_get("All members"), [this](MMenuItem* s) { AddUGroupGeneral(s, false); })
                ->Tag = static_cast<int>(i);
        }
    }
    PopupAddOption(alang_get("Add Other Users"), [this](MMenuItem*) { AddOthers(); });
    int x = 0, y = 0;
    GetRelativeMousePos(AddUserButton, x, y);
    PopupShow(AddUserButton, x, y);
}

void TGroupMembers::AddFriend(MMenuItem* sender) {
    if (!sender || sender->Tag < 0 || sender->Tag >= static_cast<int>(friends.size())) return;
    AddGroupMember(friends[static_cast<size_t>(sender->Tag)]);
}

void TGroupMembers::AddUGroupGeneral(MMenuItem* sender, bool just_receivers) {
    if (!sender || sender->Tag < 0 || sender->Tag >= static_cast<int>(ugroups.size())) return;
    TMain_Menu::ForEachUGroupMember(ugroups[static_cast<size_t>(sender->Tag)], ugroup_target_, just_receivers);
}

void TGroupMembers::AddOthers() {
    TMain_Menu::MakeUserSearch()->SetMembers(this);
    TMain_Menu::OpenUserSearch();
}

// ---- Searching.

void TGroupMembers::DoNewSearch(bool more) {
    // Loading clears changed, so unsaved edits are asked about first; only the answer 1 goes on.
    if (changed && TMain::ShowConfirm(this, alang_get("Changes have not been saved"), alang_get("&Cancel Next Search"),
                                      alang_get("&Don't Save")) != 1)
        return;
    // Remembered until the reply, when SetData uses it to choose between replacing and extending
    // the table. For "Get More", page_num still holds the next page named by the last reply.
    get_more = more;
    if (!more) page_num = 0;
    GetMembers();
}

// ---- The list.

void TGroupMembers::DrawRow(QPainter& canvas, int index, const QRect& r, bool selected) {
    // Drawn before the range checks, so a row without a valid member still gets its background.
    ListBoxColorFix(canvas, selected, user_list, r);
    if (index < 0 || index >= static_cast<int>(group_users_index.size())) return;
    const int pos = group_users_index[static_cast<size_t>(index)];
    if (pos < 0 || pos >= static_cast<int>(group_users.size())) return;
    const user& u = group_users[static_cast<size_t>(pos)].u;
    const QPen pen = canvas.pen();
    canvas.setFont(user_list->font());
    canvas.setPen(QColorOf(selected ? ColorLookup(clHighlightText) : ColorTextAreaText(), user_list));
    const QFontMetrics metrics(canvas.font());
    int x = r.left() + 5;
    auto draw = [&](const std::string& text) {
        const QString t = QStr(text);
        // QRect::right() is the last pixel inside, hence the + 1: a row 100 wide from 0 has
        // right() 99, so text starting at x = 5 gets 99 - 5 + 1 = 95 pixels.
        canvas.drawText(QRect(x, r.top(), r.right() - x + 1, r.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                        t);
        x += metrics.horizontalAdvance(t);
    };
    draw(u.display);
    canvas.setPen(QColorOf(ColorUnimportantText(), user_list));
    // The account name and the e-mail address follow in a weaker colour, each only if present, so
    // a row may read "Ann (ann7)". The draw helper moves x past each piece.
    if (u.uid > 0) draw(" (" + u.global_user_name + ")");
    if (!u.email.empty()) draw(" (" + u.email + ")");
    canvas.setPen(pen);
}

void TGroupMembers::ListMouseDown(const QPoint& at) {
    // Reset first, so that a click on empty space does not leave the user of an earlier popup in
    // place.
    TMain_Menu::PopupUser().uid = -1;
    const int row = user_list->ItemAtPos(at, true);
    if (row < 0 || row >= static_cast<int>(group_users_index.size())) return;
    const int pos = group_users_index[static_cast<size_t>(row)];
    if (pos < 0 || pos >= static_cast<int>(group_users.size())) return;
    user_list->SetItemIndex(row);
    UserPopup(group_users[static_cast<size_t>(pos)].u, status2, user_list, at.x(), at.y(), this);
}

void TGroupMembers::ListDblClick() {
    const int row = user_list->ItemIndex();
    if (row < 0 || row >= static_cast<int>(group_users_index.size())) return;
    const int pos = group_users_index[static_cast<size_t>(row)];
    if (pos < 0 || pos >= static_cast<int>(group_users.size())) return;
    UserWindow(group_users[static_cast<size_t>(pos)].u);
}

// Enter in the search box starts a new search, and a right click in the list opens the user popup.
// Both events end here; the rest goes on to the base form.
bool TGroupMembers::eventFilter(QObject* watched, QEvent* e) {
    if (watched == SearchFor && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            DoNewSearch(false);
            return true;
        }
    } else if (watched == user_list->viewport() && e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::RightButton) {
            ListMouseDown(m->position().toPoint());
            return true;
        }
    }
    return TMivraForm::eventFilter(watched, e);
}

void TGroupMembers::resizeEvent(QResizeEvent* e) {
    TMivraForm::resizeEvent(e);
    user_list->viewport()->update();
}

// ---- Languages.

void TGroupMembers::DoLang(bool) {
    // Texts and fonts are left alone unless lang_do_change reports that there is something to do.
    if (!lang_do_change()) return;
    lang_fix_font(this);
    menu_fix_font(MainMenu1);
    status_fix_font(status2);
    search::MenuTitles(this);
    Caption(CheckBoxGroup, "Username");
    Caption(Banned, "&Banned");
    Caption(EmailPosts, "E&mail Posts");
    Caption(CanPost, "Can &Post");
    Caption(CanAdd, "Can Add/Ban/Delete &Users");
    Caption(CanModifyGroup, "Can Modify Group");
    Caption(CanModerate, "Can Moderate Group");
    Caption(IMPosts, "Instant Messages");
    Caption(AutoOpen, "Automatically open group window");
    Caption(AddUserButton, "&Add Members");
    Caption(DeleteUserButton, "&Delete Selected Members");
    Caption(SaveButton, "&Save Changes");
    Caption(GroupBox1, "Members");
    Caption(SearchButton, "Search");
    Caption(MoreButton, "Get More");
    FixItemHeight(user_list);
    DoCaptions();
}

void TGroupMembers::DoCaptions() {
    for (QWidget* b : std::initializer_list<QWidget*>{AddUserButton, DeleteUserButton, SaveButton, SearchButton, MoreButton})
        CheckControlFix(b);
    ControlsAlign({AddUserButton, DeleteUserButton, SaveButton});
    ControlsAlign({SearchFor, SearchButton, MoreButton});
}

// ---- The windows.

namespace TMain {

// Returns the group's window, made and loaded if there is none yet, or null if either id is -1. A
// window already open is only brought forward: it is not reloaded, so its unsaved edits survive.
TGroupMembers* NewMembersWindow(int hid, int gid, const std::string& title, bool is_chat) {
    if (hid == -1 || gid == -1) {
        LogError("No members window for %d:%d", hid, gid);
        return nullptr;
    }
    for (const QPointer<TGroupMembers>& w : windows) {
        if (!w || w->hid != hid || w->gid != gid) continue;
        // A negative result means the main window did not take it, so it is shown directly. The
        // same rule holds for a new window below.
        if (TMain::OpenWindow(w) < 0) w->show();
        w->raise();
        w->activateWindow();
        return w;
    }
    std::erase_if(windows, [](const QPointer<TGroupMembers>& w) { return !w; });
    auto* w = new TGroupMembers;
    windows.emplace_back(w);
    ui::TMainForm* main = ui::Main();
    local_prefs* block = TMain_Menu::LocalPrefsBlock();
    int index = -1;
    if (main && block) {
        const window_placement& p = block->group_members_editor_window;
        index = main->OpenWindow(w, p.width, p.height, p.left, p.top, p.state);
        if (index >= 0) main->windows[static_cast<size_t>(index)].wind_type = ui::kWindowGroupMembers;
    }
    if (index < 0) w->show();
    // Last, because it sends the load request; the title, ids and box visibility are also set
    // here.
    w->SetGroup(hid, gid, title, is_chat);
    return w;
}

namespace {
TGroupMembers* FindMembersWindow(int hid, int gid) {
    for (const QPointer<TGroupMembers>& w : windows)
        if (w && w->hid == hid && w->gid == gid) return w;
    return nullptr;
}
}  // namespace

// Returns false when the group has no members window open, in which case there is nothing to
// rename.
bool MembersTitleChange(int hid, int gid, const std::string& title) {
    TGroupMembers* w = FindMembersWindow(hid, gid);
    if (!w) return false;
    w->TitleChange(title);
    return true;
}

// True means no members window of the group stands in the way any more, including when there was
// none. False means it stayed open, for instance because the user refused to drop unsaved edits.
bool CloseMembersWindow(int hid, int gid) {
    TGroupMembers* w = FindMembersWindow(hid, gid);
    if (!w) return true;
    if (ui::TMainForm* main = ui::Main(); main && main->RegistryIndex(w) >= 0) return TMain::CloseWindow(w);
    // Not held by the registry: closed already, its release waiting for the
    // loop, or shown without a controller, when the window's own question decides.
    if (!w->isVisible()) return true;
    if (!w->CanClose()) return false;
    delete w;
    return true;
}

}  // namespace TMain

std::vector<TGroupMembers*> MembersWindows() {
    std::vector<TGroupMembers*> out;
    for (const QPointer<TGroupMembers>& w : windows)
        if (w) out.push_back(w);
    return out;
}

// Deletes the windows without asking about unsaved edits. Each deletion nulls its entry but does
// not resize the vector, so the loop stays valid; deleting an entry that is already null does
// nothing.
void FreeMembersWindows() {
    for (QPointer<TGroupMembers>& w : windows) delete w.data();
    windows.clear();
}

}  // namespace cl
