/*
 * Lets the user view and edit one user group: its name, owner, options, members and each member's
 * rights. Opening an editor posts a request, and the reply fills the fields and the members
 * vector, which is the working copy that edits change. The list shows a filtered part of that
 * vector, and shown_rows translates each list row into a position in it, so the two must be
 * rebuilt together through FillMembers. Edits mark the form changed, which enables saving and
 * makes closing ask first. A registry of open editors lets late replies and repeated open requests
 * find the right window.
 */
#include "ui/ugroups/UGroup.h"

#include "core/colors.h"
#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/lang.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/times.h"
#include "core/trace.h"
#include "core/ugroup_members.h"
#include "forms/appearance.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/menustyle.h"
#include "forms/ownerdraw.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/user_action.h"
#include "forms/states.h"
#include "forms/status.h"
#include "forms/textprint.h"
#include "forms/user_openers.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "net/MivraConsManager.h"
#include "net/capabilities.h"
#include "net/cons_calls.h"
#include "ui/friends/FriendWindows.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainPrefs.h"
#include "ui/main/UGroupMembers.h"
#include "ui/search/MivraUserSearch.h"

#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

namespace cl {

namespace {

// Every open editor is entered here by its constructor and removed by its destructor. The entries
// are QPointers, so one whose window is gone reads as null and the loops over the list must skip
// it.
std::vector<QPointer<TUGroupForm>>& editors() {
    static std::vector<QPointer<TUGroupForm>> list;
    return list;
}
// The editor a reply was meant for, when it is still open.
TUGroupForm* editor_of(void* p) {
    // The pointer from a reply is only compared, never dereferenced, because its window may have
    // been destroyed while the request was under way. A null result tells the callback to drop the
    // reply.
    for (const QPointer<TUGroupForm>& e : editors())
        if (e && e.data() == p) return e;
    return nullptr;
}

// Passes the events of the watched controls to the form's ControlEvent. The form owns it as parent
// but deletes it early in its destructor, so form_ is not used once the form is half destroyed.
class ControlFilter : public QObject {
public:
    explicit ControlFilter(TUGroupForm* form) : QObject(form), form_(form) {}
    bool eventFilter(QObject* watched, QEvent* e) override { return form_->ControlEvent(watched, e); }

private:
    TUGroupForm* form_;
};

// Heights in design pixels for the advanced mode with every caption on one line. LayoutAt and
// LayoutOptions scale them to the font and add whatever wrapped captions need.
constexpr int kNamePanelHeight = 169;
constexpr int kOptionsPanelHeight = 89;
// The advanced check boxes' rows in the name panel: from the first one's top
// to the last one's bottom.
constexpr int kChecksTop = 80, kChecksBottom = 163;
// The advanced options' check boxes' width in the form's design pixels.
constexpr int kCheckWidth = 440;

}  // namespace

// Builds the controls, connects them, and only then sets the mode, the captions and the registry
// entry. SetAdvancedOptions and DoLang touch nearly all the controls, so they have to come after
// the last one is created.
TUGroupForm::TUGroupForm(QWidget* parent) : TIForm(parent) {
    CL_FN("TUGroupForm::TUGroupForm");
    setObjectName("UGroupForm");
    const window_menus menus = MakeWindowMenus(this);
    MainMenu1 = menus.bar;
    File1 = menus.file;
    Edit1 = menus.edit;
    Windows1 = menus.windows;
    Help1 = menus.help;
    status = MakeControl<IStatusBar>(this, "status", 0, 400, 460, 19);
    SetAlign(status, alBottom);

    AllScroll = MakeControl<IScrollBox>(this, "AllScroll", 0, 0, 460, 380);
    AllScroll->setFrameShape(QFrame::NoFrame);
    AllScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AllScroll->setWidgetResizable(false);
    AllPanel = MakeControl<IPanel>(AllScroll, "AllPanel", 0, 0, 460, 380);
    AllScroll->setWidget(AllPanel);
    NamePanel = MakeControl<IPanel>(AllPanel, "NamePanel", 0, 0, 460, kNamePanelHeight);
    Label1 = MakeControl<ILabel>(NamePanel, "Label1", 8, 8, 100, 16);
    Name = MakeControl<IEdit>(NamePanel, "Name", 112, 5, 336, 21);
    Label2 = MakeControl<ILabel>(NamePanel, "Label2", 8, 33, 40, 16);
    Creator = MakeControl<ILabel>(NamePanel, "Creator", 58, 33, 390, 16);
    UGroupSearchLabel = MakeControl<ILabel>(NamePanel, "UGroupSearchLabel", 8, 56, 45, 16);
    SearchText = MakeControl<IEdit>(NamePanel, "SearchText", 56, 53, 150, 21);
    SearchButton = MakeControl<IButton>(NamePanel, "SearchButton", 212, 52, 100, 23);
    AllButton = MakeControl<IButton>(NamePanel, "AllButton", 318, 52, 110, 23);
    c_non_members_can_find = MakeControl<ICheckBox>(NamePanel, "c_non_members_can_find", 8, 80, kCheckWidth, 17);
    ShowOnlyReceiversCheckbox = MakeControl<ICheckBox>(NamePanel, "ShowOnlyReceiversCheckbox", 8, 102, kCheckWidth, 17);
    ShowOnlyReceiversCheckbox->setChecked(true);
    AddAllFriends = MakeControl<ICheckBox>(NamePanel, "AddAllFriends", 8, 124, kCheckWidth, 17);
    RestrictedCommunication = MakeControl<ICheckBox>(NamePanel, "RestrictedCommunication", 8, 146, kCheckWidth, 17);

    MembersPanel = MakeControl<IGroupBox>(AllPanel, "MembersPanel", 0, kNamePanelHeight, 460, 160);
    members_list = MakeControl<IListBox>(MembersPanel, "members_list", 6, 18, 448, 50);
    members_list->ItemHeight = 16;
    members_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    OptionsPanel = MakeControl<IGroupBox>(MembersPanel, "OptionsPanel", 6, 70, 448, kOptionsPanelHeight);
    Options1 = MakeControl<IPanel>(OptionsPanel, "Options1", 4, 16, 171, 70);
    Options2 = MakeControl<IPanel>(OptionsPanel, "Options2", 180, 16, 260, 70);
    auto box = [](QWidget* panel, const char* name, int row) {
        ICheckBox* b = MakeControl<ICheckBox>(panel, name, 4, row * 17, 250, 17);
        // Three states are needed because several members can be selected at once and may differ
        // in a right; the box then shows the partial state.
        b->setTristate(true);
        return b;
    };
    c_receive = box(Options1, "c_receive", 0);
    c_can_find = box(Options1, "c_can_find", 1);
    c_can_see = box(Options1, "c_can_see", 2);
    c_can_send = box(Options1, "c_can_send", 3);
    c_can_change_receive = box(Options2, "c_can_change_receive", 0);
    c_can_view = box(Options2, "c_can_view", 1);
    c_can_remove = box(Options2, "c_can_remove", 2);
    c_can_change = box(Options2, "c_can_change", 3);
    // The order here is the index order of the rights in UGroupChecksFor and UGroupApplyChecks,
    // not the order on screen. Reordering it would show and save one right under another's box.
    rights = {c_receive, c_can_change_receive, c_can_send, c_can_see, c_can_find, c_can_view, c_can_remove,
              c_can_change};

    ButtonsPanel = MakeControl<IPanel>(AllPanel, "ButtonsPanel", 0, 330, 460, 23);
    SaveButton = MakeControl<IButton>(ButtonsPanel, "SaveButton", 6, 0, 100, 23);
    AdvancedButton = MakeControl<IButton>(ButtonsPanel, "AdvancedButton", 112, 0, 110, 23);
    DeleteButton = MakeControl<IButton>(ButtonsPanel, "DeleteButton", 228, 0, 110, 23);
    Buttons2Panel = MakeControl<IPanel>(AllPanel, "Buttons2Panel", 0, 356, 460, 23);
    SendButton = MakeControl<IButton>(Buttons2Panel, "SendButton", 6, 0, 100, 23);
    AddButton = MakeControl<IButton>(Buttons2Panel, "AddButton", 112, 0, 110, 23);
    NoDefaultButtons({SearchButton, AllButton, SaveButton, AdvancedButton, DeleteButton, SendButton, AddButton});
    name_panel_height_ = kNamePanelHeight;
    SetClientSize(460, 420 + MainMenu1->height());

    // textEdited fires only for typing, and clicked below only for the user's clicks. Filling the
    // form with setText and setChecked therefore does not mark it changed.
    connect(Name, &QLineEdit::textEdited, this, [this] { ChangesMade(true); });
    for (ICheckBox* b : {c_non_members_can_find, AddAllFriends, RestrictedCommunication})
        connect(b, &QCheckBox::clicked, this, [this] { ChangesMade(true); });
    connect(ShowOnlyReceiversCheckbox, &QCheckBox::clicked, this, [this] { FillMembers(0); });
    connect(SearchButton, &QPushButton::clicked, this, [this] { FillMembers(0); });
    connect(SearchText, &QLineEdit::returnPressed, this, [this] { FillMembers(0); });
    connect(AllButton, &QPushButton::clicked, this, [this] {
        SearchText->clear();
        ShowOnlyReceiversCheckbox->setChecked(false);
        FillMembers(0);
    });
    connect(AdvancedButton, &QPushButton::clicked, this, [this] { SetAdvancedOptions(!advanced); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveChanges(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteUGroup(); });
    connect(SendButton, &QPushButton::clicked, this, [this] { SendButtonClick(); });
    connect(AddButton, &QPushButton::clicked, this, [this] { AddButtonClick(); });
    for (ICheckBox* b : rights) connect(b, &QCheckBox::clicked, this, [this] { c_receiveClick(); });
    members_list->OnDrawItem = [this](QPainter& c, int row, const QRect& r, bool sel) {
        members_listDrawItem(c, row, r, sel);
    };
    // While the list is refilled or the boxes are being set, selection signals are ignored;
    // FillMembers calls GetUserChecks once itself when the list is complete.
    connect(members_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (!updating_checks) GetUserChecks();
    });
    connect(members_list, &QAbstractItemView::doubleClicked, this, [this] { members_listDblClick(); });
    control_filter_ = new ControlFilter(this);
    for (QObject* o : {static_cast<QObject*>(members_list), static_cast<QObject*>(members_list->viewport()),
                       static_cast<QObject*>(Creator), static_cast<QObject*>(Label2)})
        o->installEventFilter(control_filter_);

    // The target through which whole groups of members are added: ForEachUGroupMember gets it, and
    // its add function runs AddUser, which returns true only for a member that was really added.
    member_target_ = std::make_shared<TMain_Menu::UGroupMemberTarget>();
    member_target_->bar = status;
    member_target_->add = [this](const user& u) { return AddUser(u); };

    KestrumFormCreate(this, true);
    TMain::RegisterStatus(status);
    OtherCreateParams(this);
    // The fields were built for the advanced mode, so advanced is set true first to make the next
    // call a real change. That takes 88 from the name panel's height, 169 to 81; without it the
    // simple mode would keep the empty space.
    advanced = true;
    SetAdvancedOptions(false);
    OnActivate = [this] { GetMenuItems(File1, Edit1, Windows1, Help1); };
    // The controller asks this before closing; the placement is kept for the next editor.
    OnCloseQuery = [this](bool& can_close) {
        // The placement is saved only when closing goes ahead. The search window is released from
        // this editor at the same time, so it does not go on adding to a closed one.
        can_close = CanClose();
        if (!can_close) return;
        SaveWindowPositionPrefs();
        if (TUserSearch* search = UserSearchWindow(); search && search->ugroup_form == this) search->SetMembers(nullptr);
    };
    DoLang();
    editors().emplace_back(this);
    lang_window_ = LangWindowAdd(LangWindowKind::kOther, [this] { DoLang(); });
}

// Takes the editor out of everything that could still call it: the event filter, the language
// list, pending requests and the search window. The cancelled callbacks are matched by this
// pointer, so the context passed when posting must stay the same.
TUGroupForm::~TUGroupForm() {
    // The controls' events while the base classes go must not reach this part.
    delete control_filter_;
    LangWindowRemove(lang_window_);
    TMain::CancelConnectionWithCallback(GetOptionsCallback, this, false);
    TMain::CancelConnectionWithCallback(SaveChangesCallback, this, false);
    TMain::CancelConnectionWithCallback(DeleteUGroupCallback, this, false);
    if (TUserSearch* search = UserSearchWindow(); search && search->ugroup_form == this) search->SetMembers(nullptr);
    auto& list = editors();
    // During the destructor the QPointer still holds this window, so it has to be matched by
    // address. Entries already null are swept out in the same pass.
    list.erase(std::remove_if(list.begin(), list.end(), [this](const QPointer<TUGroupForm>& e) {
                   return !e || e.data() == this;
               }),
               list.end());
}

// ---- Opening and loading.

void TUGroupForm::SetGroup(int group_hid, int group_ugid, const std::string& name, bool join) {
    CL_FN("TUGroupForm::SetGroup");
    // The flag left from earlier contents is cleared before the new group's data is asked for. A
    // ugid of 0 stands for a group that does not exist yet, and selects the creation title and
    // request.
    ChangesMade(false);
    hid = group_hid;
    ugid = group_ugid;
    ugroup_name = name;
    setWindowTitle(QStr(ugid != 0 ? LangAnsiStringf("User Group \"%s\"", name.c_str())
                                  : alang_get("Create New User Group")));
    GetOptions(join);
    GetMenuItems(File1, Edit1, Windows1, Help1);
}

void TUGroupForm::GetOptions(bool join) {
    StatusText(status, alang_get("Getting user group options"));
    // The panels stay hidden until FillEntries shows them after a successful reply, so nobody can
    // edit values that have not arrived. After a failed reply only the status line has something
    // to tell.
    for (QWidget* w : {static_cast<QWidget*>(NamePanel), static_cast<QWidget*>(MembersPanel),
                       static_cast<QWidget*>(ButtonsPanel), static_cast<QWidget*>(Buttons2Panel)})
        w->hide();
    std::string args;
    if (ugid != 0) {
        AddArgs(args, "cmd", "cmd_get_ugroup");
        AddArgs(args, "hid", hid);
        AddArgs(args, "ugid", ugid);
        if (join) AddArgs(args, "join", "true");
        // Without a connection manager the callback is run at once with empty strings, so this
        // case takes the same path as any other unusable reply.
        if (MivraConsManager* cons = cons_manager()) cons->Post(hid, args, status, {GetOptionsCallback, this});
        else GetOptionsCallback(this, "", "");
    } else {
        AddArgs(args, "cmd", "cmd_new_ugroup");
        TMain::Post(args, status, GetOptionsCallback, this);
    }
}

void TUGroupForm::GetOptionsCallback(void* context, const std::string& header, const std::string& body) {
    TUGroupForm* w = editor_of(context);
    if (!w) return;
    // The old group data is emptied before the reply is judged, so a failure leaves no members or
    // owner of an earlier load behind.
    w->member_note.clear();
    ClearUserStruct(w->creator);
    w->creator.display = alang_get("No-one");
    w->members.clear();
    LogStep("GetOptionsCallback()");
    if (Success3(header, body, w->status)) {
        SetBusy();
        ugroup_options o = ParseUGroupOptions(body);
        if (o.has_creator) {
            w->creator = o.creator;
            if (w->creator.uid == 0) w->creator.display = alang_get("No-one");
        }
        w->can_change = o.can_change;
        // The mode is switched while members is still empty, so the list filled by this call has
        // no rows. FillEntries fills it again once the members are in place, and must therefore
        // stay after the move below.
        if (o.has_advanced) w->SetAdvancedOptions(o.advanced);
        w->can_choose_advanced = o.can_choose_advanced;
        w->non_members_can_find = o.non_members_can_find;
        w->is_add_friends = o.is_add_friends;
        w->is_restricted_communication = o.is_restricted_communication;
        w->change_is_add_friends = o.change_is_add_friends;
        w->can_delete_ugroup = o.can_delete_ugroup;
        w->change_non_members_can_find = o.change_non_members_can_find;
        w->can_change_creator = o.can_change_creator;
        // 0 means that no new owner has been chosen; ChangeOwner puts a user's uid here.
        w->change_creator = 0;
        w->can_me_send_to = o.can_me_send_to;
        w->member_note = o.member_note;
        w->members = std::move(o.members);
        // A new group is shown as owned by the logged-in user, whatever the reply named as its
        // creator.
        if (w->ugid == 0) w->creator = OwnUser();
        LogStep("GetOptionsCallback.1");
        w->FillEntries();
        ClearBusy();
        LogStep("GetOptionsCallback.2");
    }
    LogStep("GetOptionsCallback-done()");
    // Runs after a failed reply as well, then with the emptied member list.
    w->SaveCurrentMembers();
}

void TUGroupForm::FillEntries() {
    Name->setText(QStr(ugroup_name));
    Name->setEnabled(can_change);
    DoCreatorCaption();
    c_non_members_can_find->setChecked(non_members_can_find);
    c_non_members_can_find->setEnabled(change_non_members_can_find);
    AddAllFriends->setChecked(is_add_friends);
    AddAllFriends->setEnabled(change_is_add_friends);
    RestrictedCommunication->setChecked(is_restricted_communication);
    RestrictedCommunication->setEnabled(TMain::IsAdmin());
    // The restricted box is shown to anyone when the group already has the restriction, so they
    // can see it, but only an administrator can change it. ShowAdvancedChecks reads this value, so
    // it has to be set before that call.
    restricted_allowed_ = is_restricted_communication || TMain::IsAdmin() || TMain::Capabilities().is_root2;
    ShowAdvancedChecks();
    for (QWidget* w : {static_cast<QWidget*>(NamePanel), static_cast<QWidget*>(MembersPanel),
                       static_cast<QWidget*>(ButtonsPanel), static_cast<QWidget*>(Buttons2Panel)})
        w->show();
    AddButton->setVisible(can_change);
    // Where the mode may not be switched, the delete button moves into the place of the hidden
    // button so that no gap is left in the row.
    if (!can_choose_advanced) {
        AdvancedButton->hide();
        DeleteButton->move(AdvancedButton->x(), DeleteButton->y());
    }
    // The fields now match the server's data, so any changed mark set while loading is dropped.
    ChangesMade(false);
    DeleteButton->setVisible(can_delete_ugroup);
    SendButton->setEnabled(can_me_send_to);
    FillMembers(0);
    GetMembersCaption();
    Layout();
    if (ugid == 0) MySetFocus(Name);
}

// ---- The member list and the right boxes.

void TUGroupForm::FillMembers(int row) {
    // Rebuilds the list from members with the mode, the receivers box and the search words
    // applied. With shown_rows of 0, 3 and 5, list row 1 stands for members[3]. Call this after
    // every change to members' size or order, or rows would point at other members.
    shown_rows = UGroupShownRows(members, advanced, ShowOnlyReceiversCheckbox->isChecked(), StdStr(SearchText->text()));
    updating_checks = true;
    members_list->clear();
    for (int pos : shown_rows) members_list->addItem(QStr(members[static_cast<std::size_t>(pos)].name));
    const int rows = members_list->count();
    if (rows > 0) {
        // Keeps the selection close to where it was: after the last of five rows is deleted, row 4
        // becomes row 3, and -1 for no current row becomes 0. The check for rows above is needed
        // because clamp requires an upper bound not below the lower one.
        row = std::clamp(row, 0, rows - 1);
        members_list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
    updating_checks = false;
    GetUserChecks();
    GetMembersCaption();
}

void TUGroupForm::GetMembersCaption() {
    SetCaption(MembersPanel, UGroupMembersCaption(members, shown_rows, member_note, advanced));
    // In lines where the panel is too narrow for it, the list below them.
    Layout();
}

// Guards the code that turns selected rows into members: with differing counts a row could index
// past shown_rows, so the callers give up instead.
bool TUGroupForm::RowsMatch() const {
    LogDebug("user_list_size=%d", members_list->count());
    LogDebug("group_users_size=%d", static_cast<int>(shown_rows.size()));
    if (members_list->count() == static_cast<int>(shown_rows.size())) return true;
    LogDebug("user_list size and group_users size not identical");
    return false;
}

// Returns positions in members, not list rows, so the result can be used with members directly. It
// relies on the caller having checked RowsMatch.
std::vector<int> TUGroupForm::SelectedPositions() const {
    std::vector<int> out;
    for (int row = 0; row < members_list->count(); row++)
        if (members_list->Selected(row)) out.push_back(shown_rows[static_cast<std::size_t>(row)]);
    return out;
}

// Sets the right boxes from the selected members: their common state, the caption with their names
// and whether each box may be changed. With nothing selected the caption says so.
void TUGroupForm::GetUserChecks() {
    LogDebug("GetUserChecks");
    if (!RowsMatch()) return;
    updating_checks = true;
    const ugroup_checks c = UGroupChecksFor(members, SelectedPositions());
    for (int k = 0; k < kUGroupRights; k++) {
        const std::size_t i = static_cast<std::size_t>(k);
        rights[i]->setCheckState(static_cast<Qt::CheckState>(c.state[i]));
        // The state set here is remembered, because a later click is judged by comparing the box's
        // new state with it.
        last_check_states[i] = c.state[i];
    }
    SetCaption(OptionsPanel, c.names.empty() ? alang_get("No Users Selected") : c.names);
    updating_checks = false;
    for (std::size_t i = 0; i < rights.size(); i++) rights[i]->setEnabled(c.enabled[i]);
}

// One handler serves all eight boxes and does not know which was clicked, so it compares each with
// its remembered state. Qt's own tri-state click steps through the partial state;
// UGroupClickedState decides what the click should give, and the box is corrected when that
// differs.
void TUGroupForm::c_receiveClick() {
    LogDebug("c_receiveClick");
    if (updating_checks) return;
    ChangesMade(true);
    for (std::size_t i = 0; i < rights.size(); i++) {
        const tri_state now = static_cast<tri_state>(rights[i]->checkState());
        const tri_state after = UGroupClickedState(now, last_check_states[i]);
        if (after != now) rights[i]->setCheckState(static_cast<Qt::CheckState>(after));
        last_check_states[i] = after;
    }
    SetUserChecks();
    // The list draws each member's receive box itself, so it has to be repainted after the rights
    // change.
    members_list->viewport()->update();
}

// Writes the states of all eight boxes to every selected member. Without a selection members stays
// as it is, and this method adds no changed mark of its own.
void TUGroupForm::SetUserChecks() {
    if (!RowsMatch()) return;
    const std::vector<int> selected = SelectedPositions();
    if (!selected.empty()) ChangesMade(true);
    std::array<tri_state, kUGroupRights> states{};
    for (std::size_t i = 0; i < rights.size(); i++) states[i] = static_cast<tri_state>(rights[i]->checkState());
    UGroupApplyChecks(members, selected, states);
}

void TUGroupForm::members_listDrawItem(QPainter& canvas, int row, const QRect& rect, bool selected) {
    ListBoxColorFix(canvas, selected, members_list, rect);
    if (row < 0 || row >= static_cast<int>(shown_rows.size())) return;
    const int pos = shown_rows[static_cast<std::size_t>(row)];
    if (pos < 0 || pos >= static_cast<int>(members.size())) return;
    const UGMember& m = members[static_cast<std::size_t>(pos)];
    // A selected row uses the highlight colour first. Otherwise members that can be removed have
    // the normal text colour, and those that cannot are drawn in the subdued one.
    const QColor text =
        LookupQColor(selected ? clHighlightText : m.can_del ? ColorTextAreaText() : ColorUnimportantText());
    canvas.fillRect(QRect(rect.left(), rect.top(), 15, rect.height()), canvas.brush());
    // Centres an 11 pixel box in the row: at a height of 16, d is 3 and the box runs from top + 3
    // to top + 14. Its left and right edges must agree with the click range in
    // members_listMouseDown.
    const int d = rect.height() / 2 - 5;
    MyCheckboxDraw(canvas, rect.left() + 2, rect.top() + d, rect.left() + 13, rect.top() + d + 11, m.c_receive,
                   m.can_change_receive, true);
    const QFontMetrics fm(canvas.font());
    const QString name = QStr(m.name);
    canvas.setPen(text);
    canvas.drawText(QRect(rect.left() + 20, rect.top(), rect.width() - 20, rect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    // Members with a uid above 0 get their global user name in brackets after the name, starting
    // where the measured name ends. The width is held at 0 when the name already fills the row.
    if (m.uid > 0) {
        canvas.setPen(LookupQColor(ColorUnimportantText()));
        const int x = rect.left() + 20 + fm.horizontalAdvance(name);
        canvas.drawText(QRect(x, rect.top(), std::max(0, rect.right() - x), rect.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        QStr(" (" + m.global_user_name + ")"));
    }
}

void TUGroupForm::members_listMouseDown(Qt::MouseButton button, int x, int y) {
    const int row = members_list->ItemAtPos(QPoint(x, y), true);
    LogDebug("over index=%d", row);
    if (row < 0 || row >= members_list->count() || row >= static_cast<int>(shown_rows.size())) return;
    const int pos = shown_rows[static_cast<std::size_t>(row)];
    if (pos < 0 || pos >= static_cast<int>(members.size())) return;
    UGMember& m = members[static_cast<std::size_t>(pos)];
    if (button == Qt::RightButton) {
        // The row is stored in a field because the remove entry runs later, when the user picks
        // it, long after the local variable is gone.
        popup_row = row;
        members_list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        PopupClear();
        MMenuItem* item = PopupAddOption(LangAnsiStringf("Remove %s from user group", m.name.c_str()),
                                         [this](MMenuItem*) { DeleteMember(popup_row); });
        item->setEnabled(m.can_del);
        if (m.uid != 0) PopupAddUserSubOptions(UGMemberToUser(m), status);
        PopupShow(members_list, x, y);
        return;
    }
    // The range 2 to 12 is the box drawn from left + 2 up to left + 13. A click there flips only
    // this member, whatever else is selected, and only if the right to change it is given; a click
    // beside it just selects the row.
    if (button == Qt::LeftButton && x >= 2 && x <= 12 && m.can_change_receive) {
        m.c_receive = !m.c_receive;
        ChangesMade(true);
        // If the flipped member is among the selected ones, the receive box in the options panel
        // has to follow.
        GetUserChecks();
        members_list->viewport()->update();
    }
}

void TUGroupForm::members_listDblClick() {
    const int row = members_list->ItemIndex();
    if (row < 0 || row >= static_cast<int>(shown_rows.size())) return;
    const int pos = shown_rows[static_cast<std::size_t>(row)];
    if (pos < 0 || pos >= static_cast<int>(members.size())) return;
    const UGMember& m = members[static_cast<std::size_t>(pos)];
    TMain::OpenUserWindow(MakeUser(m.hid, m.uid, m.name), true);
}

// Takes a list row, not a position in members. A row of -1, as given when the Delete key is
// pressed with no current row, is ignored, and so is a member that may not be removed.
void TUGroupForm::DeleteMember(int row) {
    if (row < 0 || row >= static_cast<int>(shown_rows.size())) return;
    const int pos = shown_rows[static_cast<std::size_t>(row)];
    if (pos < 0 || pos >= static_cast<int>(members.size()) || !members[static_cast<std::size_t>(pos)].can_del)
        return;
    ChangesMade(true);
    members.erase(members.begin() + pos);
    // Erasing shifts every later member down by one, so position 5 becomes 4 after 3 is erased.
    // The refill renews shown_rows and selects the row that moved up into the gap.
    FillMembers(row);
}

// ---- Modes, captions and layout.

// The check boxes of the advanced options show with them: in simple mode
// the name panel ends above them.
void TUGroupForm::ShowAdvancedChecks() {
    for (QCheckBox* b : {c_non_members_can_find, ShowOnlyReceiversCheckbox, AddAllFriends})
        b->setVisible(advanced);
    RestrictedCommunication->setVisible(advanced && restricted_allowed_);
}

// The check boxes shown as wide as their captions, and the form as wide as
// they ask, within the screen's work area.
void TUGroupForm::FitChecks() {
    int widest = 0;
    for (QCheckBox* b : {c_non_members_can_find, ShowOnlyReceiversCheckbox, AddAllFriends, RestrictedCommunication}) {
        // isVisibleTo asks whether the box would show once the form does. isVisible would be false
        // for every box before the form is opened, and none would be measured.
        if (!b->isVisibleTo(this)) continue;
        // Measured whole: Layout takes it in lines where the form stays narrower.
        BreakCaption(b, QWIDGETSIZE_MAX);
        b->resize(std::max(b->width(), b->sizeHint().width()), b->height());
        widest = std::max(widest, b->x() + b->width() + ScaleX(8));
    }
    widest = std::min(widest, WidestClientArea(this));
    // The form is only ever widened here; a width the user has chosen beyond the need is kept.
    if (widest > width()) AskClientSize(this, QSize(widest, height()));
}

void TUGroupForm::SetAdvancedOptions(bool on) {
    OptionsPanel->setVisible(on);
    // In the form's design pixels, as the panel's height is kept.
    const int d = kChecksBottom - kChecksTop + 5;
    // The height moves only when the mode really changes, so a second call with the same value
    // does not shift it again. d is 163 - 80 + 5, or 88, which makes the panel 169 high in
    // advanced and 81 in simple mode.
    if (on && !advanced) name_panel_height_ += d;
    else if (!on && advanced) name_panel_height_ -= d;
    // 400 pixels at the forms' own font, more at a larger one.
    if (on && height() < ScaleY(400)) AskClientSize(this, QSize(width(), ScaleY(400)));
    // The new mode must be stored before the calls below, since ShowAdvancedChecks, FillMembers
    // and GetMembersCaption all read it. The comparison above needs the old one.
    advanced = on;
    ShowAdvancedChecks();
    FitChecks();
    FillMembers(members_list->currentRow());
    SetCaption(AdvancedButton, alang_get(on ? "Simple Options" : "Advanced Options"));
    GetMembersCaption();
    Layout();
    members_list->viewport()->update();
}

// The save button follows the flag, so the two cannot disagree as long as changed is set only
// through here.
void TUGroupForm::ChangesMade(bool flag) {
    changed = flag;
    SaveButton->setEnabled(flag);
}

void TUGroupForm::EnableAll(bool flag) { AllPanel->setEnabled(flag); }

void TUGroupForm::DoCreatorCaption() {
    SetCaption(Creator, UGroupCreatorCaption(creator.display, hid, ugid));
    Creator->adjustSize();
    Creator->update();
}

void TUGroupForm::resizeEvent(QResizeEvent* e) {
    TIForm::resizeEvent(e);
    Layout();
}

void TUGroupForm::Layout() {
    // The form's design pixels, grown with its font as its controls' places are.
    const int top = MainMenu1->isVisible() ? MainMenu1->height() : 0;
    AllScroll->setGeometry(0, top, width(), std::max(0, status->y() - top));
    // Laid out at the view's width; where what it holds at its least is
    // taller than the view, it scrolls, the scroll bar taking its width.
    const int view_h = AllScroll->height();
    // The first pass measures the need at full width. If that is taller than the view, the width
    // shrinks by the scroll bar, captions may wrap further and the need is measured again: in a
    // view of 300, a need of 340 may grow to 357. The last call then places everything at the
    // final size.
    int w = AllScroll->width();
    int h = std::max(view_h, LayoutAt(w, view_h));
    if (h > view_h) {
        w = std::max(0, w - AllScroll->verticalScrollBar()->sizeHint().width());
        h = std::max(view_h, LayoutAt(w, view_h));
    }
    LayoutAt(w, h);
}

// Places everything for a width and height and returns the least height that this width needs.
// When h is smaller than that it lays out at the need, so the caller must compare the result with
// its view to know whether to scroll.
int TUGroupForm::LayoutAt(int w, int h) {
    AllPanel->resize(w, h);
    const int row = ScaleY(23), step = ScaleY(26);
    Name->resize(std::max(50, w - Name->x() - 8), Name->height());
    // The search row's buttons keep inside the panel, 5 apart as the row is
    // aligned: the words box gives up what their captions need, down to a
    // few letters; narrower still, the show-all button goes on a line below
    // the search button, the panel growing by it.
    const int gap = 5, room = w - ScaleX(8) - SearchText->x(), least = ScaleX(50);
    // At design size with w 460, room is 396; less gaps and buttons 176 remain, so all fits on one
    // line and the words box takes its full 150. With w 320 only 36 would remain, below the least
    // 50, so the show-all button wraps and the box can have 150 again.
    const bool one_line = room - 2 * gap - SearchButton->width() - AllButton->width() >= least;
    const int words = std::clamp(room - gap - SearchButton->width() - (one_line ? gap + AllButton->width() : 0),
                                 least, ScaleX(150));
    SearchText->resize(words, SearchText->height());
    SearchButton->move(SearchText->x() + words + gap, SearchButton->y());
    if (one_line)
        AllButton->move(SearchButton->x() + SearchButton->width() + gap, SearchButton->y());
    else
        AllButton->move(SearchButton->x(), SearchButton->y() + SearchButton->height() + ScaleY(3));
    const int below_search = one_line ? 0 : AllButton->height() + ScaleY(3);
    // The advanced options' check boxes below the search row, in the rows
    // the form has them in; a caption wider than the form takes lines, the
    // rows below moving down by them.
    const std::pair<QCheckBox*, int> checks[] = {{c_non_members_can_find, kChecksTop},
                                                  {ShowOnlyReceiversCheckbox, kChecksTop + 22},
                                                  {AddAllFriends, kChecksTop + 44},
                                                  {RestrictedCommunication, kChecksTop + 66}};
    // Collects the extra height of wrapped captions. If one needs 30 instead of 17 pixels, every
    // row after it moves down by 13 and the name panel grows by the same amount. Hidden boxes are
    // moved along but add nothing.
    int lines = 0;
    for (auto [check, y] : checks) {
        check->move(check->x(), ScaleY(y) + below_search + lines);
        if (!check->isVisibleTo(this)) continue;
        BreakCaption(check, std::max(1, w - check->x() - ScaleX(8)));
        // A caption in one line keeps the row's height.
        const int high = check->text().contains('\n') ? std::max(ScaleY(17), check->sizeHint().height()) : ScaleY(17);
        // As wide as the form has it or its caption asks, within the room:
        // a narrower layout on the way must not keep it narrow once wider.
        const int wide = std::max(ScaleX(kCheckWidth), check->sizeHint().width());
        check->resize(std::min(wide, std::max(1, w - check->x())), high);
        lines += high - ScaleY(17);
    }
    const int name_h = ScaleY(name_panel_height_) + below_search + lines;
    NamePanel->setGeometry(0, 0, w, name_h);
    const int below = (Buttons2Panel->isVisible() ? step : 0) + (ButtonsPanel->isVisible() ? step : 0);
    const int members_top = NamePanel->isVisible() ? name_h : 0;
    // The two subtractions are the margins used further down: the members box is 8 narrower than
    // the panel, and the options box 12 narrower than that. They must change together with those
    // lines.
    const int options = OptionsPanel->isVisible() ? LayoutOptions(w - 8 - 12) : 0;
    // The members' box at its least: its title's lines, the options and two rows.
    MembersPanel->resize(w - 8, MembersPanel->height());
    // The members box has its new width already, because how many lines its title takes depends on
    // it.
    const int title = GroupTitleInLines(MembersPanel);
    const int members_least = std::max(ScaleY(60), ScaleY(24) + title + options + ScaleY(32));
    const int need = members_top + members_least + below + 2;
    h = std::max(h, need);
    AllPanel->resize(w, h);
    // The button rows are placed from the bottom up. At design size and a height of 380 the lower
    // row starts at 355 and the upper at 329; if the lower row is hidden, the upper one takes its
    // place.
    Buttons2Panel->setGeometry(0, h - ScaleY(25), w, row);
    ButtonsPanel->setGeometry(0, h - (Buttons2Panel->isVisible() ? ScaleY(51) : ScaleY(25)), w, row);
    // The members box takes all height left between the name panel and the buttons, but never less
    // than its minimum. This is where a taller form turns into more list rows.
    MembersPanel->setGeometry(4, members_top, w - 8, std::max(members_least, h - members_top - below - 2));
    const int mw = MembersPanel->width(), mh = MembersPanel->height();
    OptionsPanel->setGeometry(6, mh - options - 4, mw - 12, options);
    members_list->setGeometry(6, ScaleY(18) + title, mw - 12, std::max(ScaleY(16), mh - ScaleY(24) - title - options));
    // Returns the need and not the height used; otherwise Layout could not tell a form that is too
    // small from one that is just tall.
    return need;
}

int TUGroupForm::LayoutOptions(int width) {
    // The rights' two columns side by side where the box holds their
    // captions, the second where the form has it or after the first; else
    // the second below the first, the box growing by it.
    const auto column = [this](IPanel* panel) {
        int widest = 0;
        for (QCheckBox* b : rights)
            if (b->parentWidget() == panel) widest = std::max(widest, b->x() + b->sizeHint().width());
        return widest + ScaleX(4);
    };
    // Each column is as wide as its longest caption. With a first of 200 the second column starts
    // at 4 + 200 + 5, or 209, instead of 180, and in a box 440 wide it stays beside the first
    // while it needs at most 227.
    const int first = column(Options1), second = column(Options2);
    const int left = ScaleX(4), top = ScaleY(16), high = ScaleY(70);
    const int x2 = std::max(ScaleX(180), left + first + ScaleX(5));
    const bool beside = x2 + second <= width - ScaleX(4);
    if (beside) {
        Options1->setGeometry(left, top, x2 - ScaleX(5) - left, high);
        Options2->setGeometry(x2, top, std::max(50, width - x2 - ScaleX(4)), high);
    } else {
        Options1->setGeometry(left, top, std::max(1, width - 2 * left), high);
        Options2->setGeometry(left, top + high, std::max(1, width - 2 * left), high);
    }
    // Each box is cut to its panel's width, so it does not reach beyond the column it stands in.
    for (QCheckBox* b : rights) b->resize(std::max(1, b->parentWidget()->width() - b->x()), b->height());
    // Gives the height the box needs, at design size 89 with the columns side by side and 159 with
    // one below the other. LayoutAt adds it to the members box's least height.
    return ScaleY(kOptionsPanelHeight) + (beside ? 0 : high);
}

void TUGroupForm::DoCaptions() {
    if (!lang_do_change()) return;
    // The name's caption as wide as its text asks at this font, never narrower than the form's.
    Label1->resize(std::max(Label1->width(), LabelWidth(Label1)), Label1->height());
    // The label gets its width first, because the name field is aligned to it; likewise the
    // owner's name is moved only after its label has been resized.
    LabelControlAlign(Label1, Name);
    Label2->adjustSize();
    Creator->move(Label2->x() + Label2->width() + 10, Creator->y());
    ControlsAlign({SaveButton, AdvancedButton, DeleteButton});
    ControlsAlign({SendButton, AddButton});
    ControlsAlign({UGroupSearchLabel, SearchText, SearchButton, AllButton});
    // The form is widened for the check boxes before the final Layout, so captions wrap only when
    // the screen leaves no room for them.
    FitChecks();
    Creator->update();
    Layout();
}

void TUGroupForm::DoLang() {
    if (!lang_do_change()) return;
    // The fonts come first, since every width and height measured later in this method and in
    // DoCaptions depends on them.
    lang_fix_font(this);
    status_fix_font(status);
    struct caption {
        QWidget* control;
        const char* text;
    };
    // The texts for the members box, the options box and the owner are only starting values. Once
    // a group is loaded they are replaced below by the captions computed from its data, so that
    // step has to follow the table.
    const caption captions[] = {
        {SendButton, "Send Message"},
        {AddButton, "Add Members >>"},
        {SaveButton, "Save Changes"},
        {AdvancedButton, advanced ? "Simple Options" : "Advanced Options"},
        {DeleteButton, "Delete User Group"},
        {MembersPanel, "Members (0/0) (Checked members receive messages)"},
        {OptionsPanel, "No Users Selected"},
        {c_receive, "Receives Messages"},
        {c_can_send, "Can Send To"},
        {c_can_find, "Can Find"},
        {c_can_see, "Can See"},
        {c_can_change_receive, "Can Change Receives Messages"},
        {c_can_view, "Can View Members"},
        {c_can_remove, "Can Remove Self"},
        {c_can_change, "Can Change User Group"},
        {Label1, "User Group Name:"},
        {Label2, "Owner:"},
        {Creator, "No-one"},
        {UGroupSearchLabel, "Search:"},
        {c_non_members_can_find, "Non members can find and add themself"},
        {SearchButton, "Search Members"},
        {AllButton, "Show All Members"},
        {AddAllFriends, "Make members (who receive messages) friends of each other"},
        {ShowOnlyReceiversCheckbox, "Show only members who receive messages"},
        {RestrictedCommunication, "Members (who receive messages) can only see and communicate with other members"},
    };
    for (const caption& c : captions) {
        SetCaption(c.control, alang_get(c.text));
        if (c.control == MembersPanel) FixItemHeight(members_list);
    }
    menu_fix_font(MainMenu1);
    File1->setTitle(QStr(alang_get("&File")));
    Edit1->setTitle(QStr(alang_get("&Edit")));
    Windows1->setTitle(QStr(alang_get("&Windows")));
    Help1->setTitle(QStr(alang_get("&Help")));
    // Layout uses the menu bar's height as the top of the scroll area, so it is renewed here
    // before DoCaptions lays the form out.
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    // What the reply filled is shown again in the new language.
    if (!members.empty() || ugid != 0) {
        DoCreatorCaption();
        GetMembersCaption();
        GetUserChecks();
    }
    DoCaptions();
    GetMenuItems(File1, Edit1, Windows1, Help1);
}

// Handles the mouse and key events of the watched controls. Returning true ends the event here;
// false lets the control go on, so a left press in the list still selects its row after the
// receive box was handled.
bool TUGroupForm::ControlEvent(QObject* watched, QEvent* e) {
    if (watched == members_list->viewport() && e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint at = me->position().toPoint();
        members_listMouseDown(me->button(), at.x(), at.y());
        // The pop-up's row is selected already; the list's own press would move it.
        return me->button() == Qt::RightButton;
    }
    if (watched == members_list && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        DeleteMember(members_list->currentRow());
        return true;
    }
    if ((watched == Creator || watched == Label2) && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        // The cursor is mapped into the name panel because OwnerMenu shows its menu relative to
        // that panel, not to the label that was clicked.
        OwnerMenu(watched == Creator, NamePanel->mapFromGlobal(QCursor::pos()));
        return true;
    }
    if (watched == Creator && e->type() == QEvent::MouseButtonDblClick) {
        TMain::OpenUserWindow(creator, true);
        return true;
    }
    return false;
}

// ---- Adding members, the owner, a message to the group.

void TUGroupForm::ShowNotReceivingHint() {
    // setChecked sends no clicked signal, so the list is not refilled by this. The caller has to
    // call FillMembers afterwards, as AddUser does.
    ShowOnlyReceiversCheckbox->setChecked(false);
    StatusText(status, alang_get("Un-checked the 'Show only members who receive messages' checkbox so you can see "
                                 "this member"));
}

bool TUGroupForm::AddUser(const user& u) {
    // The search words are cleared first, since they could hide the very member being added. Each
    // way out below refills the list, so the cleared filter takes effect even when nobody is
    // added.
    SearchText->clear();
    const ugroup_add_result r = UGroupAddUser(members, u);
    switch (r.result) {
        case ugroup_add_result::kAlreadyMember:
            if (r.not_receiving) ShowNotReceivingHint();
            FillMembers(members_list->currentRow());
            return false;
        case ugroup_add_result::kNoDefault:
            // Nothing is added, so the caller must not count it.
            LogInfo("Can't find default member");
            StatusText(status, alang_get("Can't find default member"));
            FillMembers(members_list->currentRow());
            return false;
        case ugroup_add_result::kAdded: break;
    }
    // Only a real addition marks the form changed; for an existing member or a missing default the
    // group is still as it was.
    ChangesMade(true);
    if (r.not_receiving) ShowNotReceivingHint();
    FillMembers(members_list->currentRow());
    return true;
}

bool TUGroupForm::IsMember(const user& u) const {
    return std::any_of(members.begin(), members.end(), [&u](const UGMember& m) { return UGroupUserEqual(u, m); });
}

// Offers friends, the members of other groups and a user search. With no friends and no groups to
// offer there is nothing to choose from, and the search opens directly.
void TUGroupForm::AddButtonClick() {
    ugroups = TMain_Menu::GetUGroupsWithAvailableMemberLists(hid, ugid);
    const std::vector<user>& all = TMain_Menu::Friends();
    if (all.empty() && ugroups.empty()) return AddOtherUsers();
    // The friends shown are copied into a field, and each entry's tag is an index into that copy.
    // The friend list itself may change while the menu is open, and an index into it could then
    // name someone else.
    friends.clear();
    const std::int64_t now = ClientNow();
    int kept = 0;
    for (std::size_t i = 0; i < all.size(); i++) {
        if (TMain_Menu::FriendHide(all, static_cast<int>(i), now)) continue;
        if (kept++ <= Prefs().max_friends_in_menu) friends.push_back(all[i]);
    }
    PopupClear();
    if (!friends.empty()) {
        MMenuItem* parent = PopupAddOption(alang_get("Add Friend"), nullptr);
        for (std::size_t i = 0; i < friends.size(); i++)
            PopupAddSubOption(parent, friends[i].display, [this](MMenuItem* s) { AddFriend(s); })->Tag =
                static_cast<int>(i);
    }
    if (!ugroups.empty()) {
        MMenuItem* parent = PopupAddOption(alang_get("Add User Group Members"), nullptr);
        for (std::size_t i = 0; i < ugroups.size(); i++) {
            MMenuItem* g = PopupAddSubOption(parent, ugroups[i].name, nullptr);
            PopupAddSubOption(g, alang_get("Members who receive messages"),
                              [this](MMenuItem* s) { AddUGroupGeneral(s, true); })
                ->Tag = static_cast<int>(i);
            PopupAddSubOption(g, alang_get("All members"), [this](MMenuItem* s) { AddUGroupGeneral(s, false); })
                ->Tag = static_cast<int>(i);
        }
    }
    PopupAddOption(alang_get("Add Other Users"), [this](MMenuItem*) { AddOtherUsers(); });
    const QPoint at = AddButton->mapFromGlobal(QCursor::pos());
    PopupShow(AddButton, at.x(), at.y());
}

// The tag is checked against the copy made for the menu, so an entry outside it adds nobody.
void TUGroupForm::AddFriend(MMenuItem* item) {
    if (!item || item->Tag < 0 || item->Tag >= static_cast<int>(friends.size())) return;
    AddUser(friends[static_cast<std::size_t>(item->Tag)]);
}

// Both entries of a group carry the same tag, its index in ugroups; receivers_only is what tells
// them apart.
void TUGroupForm::AddUGroupGeneral(MMenuItem* item, bool receivers_only) {
    if (!item || item->Tag < 0 || item->Tag >= static_cast<int>(ugroups.size())) return;
    TMain_Menu::ForEachUGroupMember(ugroups[static_cast<std::size_t>(item->Tag)], member_target_, receivers_only);
}

void TUGroupForm::AddOtherUsers() {
    // The name is taken over from the field as typed, so ugroup_name can from here on differ from
    // the saved one.
    ugroup_name = StdStr(Name->text());
    TUserSearch* search = TMain_Menu::MakeUserSearch();
    search->SetUGroupMembers(this);
    TMain_Menu::OpenUserSearch();
}

void TUGroupForm::OwnerMenu(bool over_creator, const QPoint& at) {
    PopupClear();
    if (can_change_creator) {
        MMenuItem* parent = PopupAddOption(alang_get("Change user group owner"), nullptr);
        // The tags are positions in members and not list rows, so the filter of the member list
        // has no influence on who can be chosen as owner.
        for (std::size_t i = 0; i < members.size(); i++) {
            const UGMember& m = members[i];
            // Only a user of the group's own host can own it.
            if (m.uid == 0 || m.hid != hid) continue;
            PopupAddSubOption(parent, m.name, [this](MMenuItem* s) { ChangeOwner(s); })->Tag = static_cast<int>(i);
        }
    }
    if (over_creator) PopupAddUserOptions(creator, status);
    PopupShow(NamePanel, at.x(), at.y());
}

void TUGroupForm::ChangeOwner(MMenuItem* item) {
    // The host and uid conditions of the menu are tested again, so a tag that no longer fits an
    // eligible member changes nothing.
    if (!item || item->Tag < 0 || item->Tag >= static_cast<int>(members.size())) return;
    const UGMember& m = members[static_cast<std::size_t>(item->Tag)];
    if (m.uid == 0 || m.hid != hid) return;
    change_creator = m.uid;
    // The owner is cleared before the new values go in, so no field of the former owner stays
    // behind. The change stays in this form until it is saved.
    ClearUserStruct(creator);
    creator.hid = m.hid;
    creator.uid = m.uid;
    creator.display = m.name;
    DoCreatorCaption();
    ChangesMade(true);
}

// Unsaved changes do not take part in the message, so the user is asked first. Only the answer 1
// goes on; closing the question without an answer counts as cancel.
void TUGroupForm::SendButtonClick() {
    // "&Cancel" is the first button, whose answer is 2.
    if (changed && TMain::ShowConfirm(this,
                                      alang_get("Warning - You have not saved your changes.\nSending a message now "
                                                "will use the old user group settings."),
                                      alang_get("&Cancel"), alang_get("&OK")) != 1)
        return;
    if (ui::TMainForm* main = ui::Main()) main->OpenUGroupWindow(hid, ugid, ugroup_name);
}

bool TUGroupForm::CanClose() {
    LogDebug("TUGroupForm Close Stuff");
    if (!changed) return true;
    LogDebug("Confirming Close");
    // "&Cancel Close" first (answer 2); no answer keeps the window too.
    return TMain::ShowConfirm(this) == 1;
}

void TUGroupForm::SaveWindowPositionPrefs() {
    // Without a local settings block the placement is simply not kept.
    if (local_prefs* block = TMain_Menu::LocalPrefsBlock()) TMain::SaveWinInfo(this, block->user_group_editor_window);
}

// ---- The controller's opener.

namespace TMain {

void OpenUGroupDetailsWindow(int hid, int ugid, const std::string& name, int flag) {
    CL_FN("TMain::OpenUGroupDetailsWindow");
    // An open editor for the same group is brought to the front instead of opening a second one,
    // which keeps its unsaved edits. Since a new group has ugid 0, an unsaved new group on the
    // same host is found this way too.
    for (const QPointer<TUGroupForm>& e : editors()) {
        if (!e || e->hid != hid || e->ugid != ugid) continue;
        if (OpenWindow(e.data()) < 0) e->show();
        e->raise();
        e->activateWindow();
        return;
    }
    auto* form = new TUGroupForm;
    ui::TMainForm* main = ui::Main();
    local_prefs* block = TMain_Menu::LocalPrefsBlock();
    int index = -1;
    if (main && block) {
        // All group editors share one stored placement. It needs both the main window and the
        // settings block; otherwise the window opens without one.
        const window_placement& p = block->user_group_editor_window;
        index = main->OpenWindow(form, p.width, p.height, p.left, p.top, p.state);
    } else {
        index = OpenWindow(form);
    }
    // The index is a slot in the main window's list, so it is used only when not negative. With a
    // negative one the form is shown directly.
    if (index >= 0 && main) main->windows[static_cast<std::size_t>(index)].wind_type = ui::kWindowUGroupEditor;
    if (index < 0) form->show();
    // The group is set after the window has been opened, since this call starts the request whose
    // reply fills and lays out the form.
    form->SetGroup(hid, ugid, name, flag != 0);
}

std::vector<TUGroupForm*> UGroupEditors() {
    std::vector<TUGroupForm*> out;
    for (const QPointer<TUGroupForm>& e : editors())
        if (e) out.push_back(e);
    return out;
}

void FreeUGroupEditors() {
    // The loop runs over a copy of the list, because each destructor erases its own entry from
    // editors() and would upset a loop over the list itself.
    for (TUGroupForm* e : UGroupEditors()) delete e;
    editors().clear();
}

}  // namespace TMain

}  // namespace cl
