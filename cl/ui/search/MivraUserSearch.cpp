/*
 * Searches for users by words, age and gender, or lists those online, and passes the chosen ones
 * to a bound group editor, user-group editor or message, or to the friends list when none is
 * bound. Each request is stored by Track under a token, which RequestDone uses to find it again
 * and pick the handler for its kind. Search empties the results and continues through OldSearch,
 * which the More button calls alone to append. found_users keeps step with the lines of user_list,
 * and search_generation tells a current reply from an outdated one. The same window also holds a
 * two-page invitation form, which takes the place of the results.
 */
#include "ui/search/MivraUserSearch.h"
#include "ui/groups/MivraGroupMembers.h"

#include "core/address.h"
#include "core/controller.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "forms/appearance.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/menustyle.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/scrollpage.h"
#include "forms/states.h"
#include "forms/status.h"
#include "forms/user_action.h"
#include "forms/textprint.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "ui/friends/FriendWindows.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainFriends.h"
#include "ui/main/MivraMainPrefs.h"
#include "ui/search/SearchParts.h"
#include "ui/ugroups/UGroup.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

namespace cl {

namespace {

using search::Caption;
using search::Made;

// The heights leave room for controls at fixed places: the search box's buttons start at 112 and
// are 23 high, so they end at 135 of 142. In the two button panels 5 + 23 + 5 makes 33.
constexpr int kSearchBoxHeight = 142, kOnlinePanelHeight = 33, kHeaderHeight = 17, kAddPanelHeight = 33;

}  // namespace

TUserSearch::TUserSearch(QWidget* parent) : TMivraForm(parent) {
    setObjectName("UserSearch");
    HelpContext = 1500;
    MakeControls();
    // Builds inside InviteBox, which MakeControls creates, so the two calls cannot be swapped.
    // FormCreate comes last because it sets values and captions in both sets of controls.
    MakeInviteControls();
    resize(560, 420);
    FormCreate();
}

TUserSearch::~TUserSearch() {
    LogDebug("UserSearch Destroy");
    // No reply may reach a window that is gone, nor its status bar.
    if (ui::TMainForm* main = ui::Main(); main && main->cons) {
        // A request is found again by its callback and context together, so the token has to be
        // cast exactly as Track casts it.
        for (const auto& [token, p] : pending_)
            main->cons->CancelConnectionWithCallback({&TUserSearch::RequestDone, reinterpret_cast<void*>(
                                                                                     static_cast<std::intptr_t>(token))},
                                                     false);
        main->cons->CancelStatusWithParent(this, false);
    }
}

void TUserSearch::MakeControls() {
    QVBoxLayout* v = search::FormColumn(this);

    GroupBox1 = Made<IGroupBox>(this, "GroupBox1");
    GroupBox1->setFixedHeight(kSearchBoxHeight);
    search_for = Made<IEdit>(GroupBox1, "search_for", 8, 18, 400, 21);
    is_local = Made<ICheckBox>(GroupBox1, "is_local", 8, 44, 150, 17);
    is_online_only = Made<ICheckBox>(GroupBox1, "is_online_only", 160, 44, 150, 17);
    AgeRangeBox = Made<IGroupBox>(GroupBox1, "AgeRangeBox", 8, 64, 200, 44);
    Label2 = Made<ILabel>(AgeRangeBox, "Label2", 8, 19, 30, 15);
    age_from = Made<IEdit>(AgeRangeBox, "age_from", 40, 16, 40, 21);
    Label3 = Made<ILabel>(AgeRangeBox, "Label3", 88, 19, 30, 15);
    age_to = Made<IEdit>(AgeRangeBox, "age_to", 112, 16, 40, 21);
    GenderBox = Made<IGroupBox>(GroupBox1, "GenderBox", 216, 64, 140, 44);
    gender = Made<IComboBox>(GenderBox, "gender", 8, 16, 124, 21);
    FindButton = Made<IButton>(GroupBox1, "FindButton", 8, 112, 90, 23);
    MoreButton = Made<IButton>(GroupBox1, "MoreButton", 104, 112, 100, 23);
    InviteButton = Made<IButton>(GroupBox1, "InviteButton", 210, 112, 260, 23);
    // FormShow decides from the server's settings whether this button appears.
    InviteButton->hide();
    // Narrower than its controls, at a large font, the window scrolls its page.
    HoldsItsControls(GroupBox1, {search_for});
    v->addWidget(GroupBox1);

    OnlineButtonsPanel = Made<IPanel>(this, "OnlineButtonsPanel");
    OnlineButtonsPanel->setFixedHeight(kOnlinePanelHeight);
    RefreshButton = Made<IButton>(OnlineButtonsPanel, "RefreshButton", 8, 5, 100, 23);
    OnlineFindButton = Made<IButton>(OnlineButtonsPanel, "OnlineFindButton", 114, 5, 100, 23);
    // This panel and GroupBox1 take turns at the top of the window; SetShowOnline swaps them.
    OnlineButtonsPanel->hide();
    v->addWidget(OnlineButtonsPanel);

    Panel2 = Made<IPanel>(this, "Panel2");
    auto* p2 = new QVBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    p2->setSpacing(0);
    InviteBox = Made<IGroupBox>(Panel2, "InviteBox");
    // InviteBox and ResultsPanel share the space of Panel2 and are shown in turn, starting with
    // the results.
    InviteBox->hide();
    p2->addWidget(InviteBox, 1);
    ResultsPanel = Made<IGroupBox>(Panel2, "ResultsPanel");
    auto* rv = new QVBoxLayout(ResultsPanel);
    rv->setContentsMargins(4, 4, 4, 4);
    rv->setSpacing(0);
    ResultsHeaders = Made<IHeaderControl>(ResultsPanel, "ResultsHeaders");
    ResultsHeaders->setFixedHeight(kHeaderHeight);
    // The five sections stand for the five texts of DrawRow and the five titles of DoLang, in the
    // same order; a column added in one place has to be added in all three.
    search::AddSections(ResultsHeaders, {{100, 20}, {80, 20}, {110, 20}, {50, 20}, {9999, 20}});
    rv->addWidget(ResultsHeaders);
    user_list = Made<IListBox>(ResultsPanel, "user_list");
    // Lets several users be picked at once, which AddFriendsClick relies on.
    user_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows are painted from found_users by index, not from the text of the list items.
    user_list->OnDrawItem = [this](QPainter& c, int i, const QRect& r, bool selected) { DrawRow(c, i, r, selected); };
    rv->addWidget(user_list, 1);
    p2->addWidget(ResultsPanel, 1);
    v->addWidget(Panel2, 1);

    Panel1 = Made<IPanel>(this, "Panel1");
    Panel1->setFixedHeight(kAddPanelHeight);
    AddFriends = Made<IButton>(Panel1, "AddFriends", 8, 5, 200, 23);
    v->addWidget(Panel1);

    status = search::StatusAtBottom(this, v);

    connect(FindButton, &QPushButton::clicked, this, [this] { Search(); });
    connect(RefreshButton, &QPushButton::clicked, this, [this] { Search(); });
    connect(MoreButton, &QPushButton::clicked, this, [this] {
        StatusText(status, alang_get("Getting more results"));
        // Goes round Search, which would empty the list; the next users are appended to those
        // already shown.
        OldSearch();
    });
    connect(OnlineFindButton, &QPushButton::clicked, this, [this] {
        // Comes first because the search box lies in GroupBox1, which is hidden while the online
        // list is shown.
        SetShowOnline(false);
        MySetFocus(search_for);
    });
    connect(InviteButton, &QPushButton::clicked, this, [this] { InviteButtonClick(); });
    connect(AddFriends, &QPushButton::clicked, this, [this] { AddFriendsClick(); });
    connect(user_list, &QListWidget::itemDoubleClicked, this, [this] { SelectUser(); });
    ResultsHeaders->OnSectionClick = [this](int section) { ResultsHeadersSectionClick(section); };
    // DrawRow takes its column edges from the header, so the rows must be painted again when a
    // width changes.
    ResultsHeaders->OnSectionResize = [this](int) { user_list->viewport()->update(); };
    // Enter in the search box and in the list, the list's right button, the search box's width.
    search_for->installEventFilter(this);
    // Keys arrive at the list but mouse presses at its viewport, hence a filter on each.
    user_list->installEventFilter(this);
    user_list->viewport()->installEventFilter(this);
    GroupBox1->installEventFilter(this);
}

void TUserSearch::MakeInviteControls() {
    auto* box = new QVBoxLayout(InviteBox);
    box->setContentsMargins(8, 16, 8, 8);
    InviteLabel = Made<ILabel>(InviteBox, "InviteLabel");
    InviteLabel->setWordWrap(true);
    InviteLabel->setText("..");
    box->addWidget(InviteLabel);

    InvitePanel1 = Made<IPanel>(InviteBox, "InvitePanel1");
    // The controls of this page have fixed places and no layout that could tell the panel its
    // size. The buttons end at 200 + 23 = 223, so 228 keeps them in view.
    InvitePanel1->setMinimumHeight(228);
    Label4 = Made<ILabel>(InvitePanel1, "Label4", 8, 3, 100, 15);
    invite_name = Made<IEdit>(InvitePanel1, "invite_name", 120, 0, 220, 21);
    Label5 = Made<ILabel>(InvitePanel1, "Label5", 8, 27, 100, 15);
    invite_email = Made<IEdit>(InvitePanel1, "invite_email", 120, 24, 220, 21);
    InviteAttachClient = Made<ICheckBox>(InvitePanel1, "InviteAttachClient", 8, 50, 480, 17);
    InviteCreateAccount = Made<ICheckBox>(InvitePanel1, "InviteCreateAccount", 8, 70, 480, 17);
    Label1 = Made<ILabel>(InvitePanel1, "Label1", 24, 95, 90, 15);
    InviteUserName = Made<IEdit>(InvitePanel1, "InviteUserName", 120, 92, 220, 21);
    InviteMyFriends = Made<ICheckBox>(InvitePanel1, "InviteMyFriends", 24, 116, 460, 17);
    InviteTheirFriends = Made<ICheckBox>(InvitePanel1, "InviteTheirFriends", 24, 136, 460, 17);
    InviteSetUser = Made<ICheckBox>(InvitePanel1, "InviteSetUser", 24, 156, 460, 17);
    InviteSetPass = Made<ICheckBox>(InvitePanel1, "InviteSetPass", 24, 176, 460, 17);
    InviteNext = Made<IButton>(InvitePanel1, "InviteNext", 8, 200, 90, 23);
    InviteCancel1 = Made<IButton>(InvitePanel1, "InviteCancel1", 104, 200, 90, 23);
    for (ICheckBox* c : {InviteCreateAccount, InviteMyFriends, InviteTheirFriends, InviteSetUser}) c->setChecked(true);
    // A password saved into the client copy is the inviter's deliberate choice.
    InviteSetPass->setChecked(false);
    box->addWidget(InvitePanel1, 1);

    InvitePanel2 = Made<IPanel>(InviteBox, "InvitePanel2");
    auto* v = new QVBoxLayout(InvitePanel2);
    v->setContentsMargins(0, 0, 0, 0);
    // Takes the member pointers by reference and so fills in the fields themselves. The fixed
    // label width makes the three edits start at the same place.
    auto row = [this, v](ILabel*& label, const char* label_name, IEdit*& edit, const char* edit_name) {
        auto* line = new QHBoxLayout;
        label = Made<ILabel>(InvitePanel2, label_name);
        label->setFixedWidth(60);
        edit = Made<IEdit>(InvitePanel2, edit_name);
        line->addWidget(label);
        line->addWidget(edit, 1);
        v->addLayout(line);
    };
    row(Label6, "Label6", InviteTo, "InviteTo");
    row(Label7, "Label7", InviteFrom, "InviteFrom");
    row(Label8, "Label8", InviteSubject, "InviteSubject");
    // The server mails from the inviter's own address to the one it stored: the form cannot change either.
    InviteTo->setReadOnly(true);
    InviteFrom->setReadOnly(true);
    InviteMessage = Made<IMemo>(InvitePanel2, "InviteMessage");
    InviteMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->addWidget(InviteMessage, 1);
    auto* buttons = new QHBoxLayout;
    InviteSendEmail = Made<IButton>(InvitePanel2, "InviteSendEmail");
    InviteCancel2 = Made<IButton>(InvitePanel2, "InviteCancel2");
    buttons->addWidget(InviteSendEmail);
    buttons->addWidget(InviteCancel2);
    buttons->addStretch(1);
    v->addLayout(buttons);
    // The second page stays hidden until InviteNextCallback has its contents from the server.
    InvitePanel2->hide();
    box->addWidget(InvitePanel2, 1);

    connect(InviteNext, &QPushButton::clicked, this, [this] { InviteNextClick(); });
    connect(InviteSendEmail, &QPushButton::clicked, this, [this] { InviteSendEmailClick(); });
    connect(InviteCancel1, &QPushButton::clicked, this, [this] { InviteCancel1Click(); });
    // Both Cancel buttons share one handler, since cancelling does the same on either page.
    connect(InviteCancel2, &QPushButton::clicked, this, [this] { InviteCancel1Click(); });
}

// ---- State and lifecycle.

void TUserSearch::FormCreate() {
    KestrumFormCreate(this, true);
    sort_order = kUserSearchDefaultSort;
    // Makes the first paint start a search.
    first_time_pending = true;
    TMain::RegisterStatus(status);
    is_local->setChecked(true);
    age_from->setText("0");
    age_to->setText("999");
    group_members = nullptr;
    ugroup_form = nullptr;
    user_action = nullptr;
    // Runs at every showing, not just the first, so what depends on the server is read anew each
    // time.
    OnShow = [this] { FormShow(); };
    OnHide = [this] { MyDestroyHandle(this); };
    DoLang();
    {
        // Follows DoLang, which fills the gender box through DoCaptions; before that there would
        // be no entry to select. The blocker keeps this change from emitting signals.
        QSignalBlocker block(gender);
        gender->setCurrentIndex(0);
    }
    AddStayOnTopSystemMenu(this);
}

void TUserSearch::FormShow() {
    FindButton->setEnabled(true);
    RefreshButton->setEnabled(true);
    MoreButton->setEnabled(false);
    // A reply still outstanding from before is no longer waited for.
    search_busy = false;
    // Outdates any request still on its way: if number 4 is outstanding, the count becomes 5 and
    // reply 4 is dropped in SearchCallBack. Without this it would still be added to the list.
    search_generation++;
    const bool linked = !Controller().ser.local_only;
    // Hiding the box does not change its mark, and Form reads the mark whether the box is visible
    // or not.
    is_local->setVisible(linked);
    SetCaption(is_local, LangAnsiStringf("%s Users Only", Controller().ser.local_label.c_str()));
    InviteButton->setVisible(Controller().ser.invitations);
    DoCaptions();
    FormSetTaskBar(this, Prefs().task_bar_other);
    // The online list is fetched again at each showing. At the first one, the search that
    // paintEvent queues finds search_busy set while this reply is outstanding and returns.
    if (show_online) Search();
    CheckArrows();
}

void TUserSearch::paintEvent(QPaintEvent* e) {
    TMivraForm::paintEvent(e);
    if (!first_time_pending) return;
    // Cleared before the search is queued, so that further paints in the meantime do not queue
    // another. ClearAll sets it again, and the next paint then searches anew.
    first_time_pending = false;
    // Not inside the paint: the search changes the controls.
    QMetaObject::invokeMethod(this, [this] { Search(); }, Qt::QueuedConnection);
}

bool TUserSearch::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == search_for) {
                Search();
                // The key ends here; passed on, it would reach the edit as well.
                return true;
            }
            if (watched == user_list) {
                // Enter in the list does the same as a double click.
                SelectUser();
                return true;
            }
        }
    } else if (e->type() == QEvent::MouseButtonPress && watched == user_list->viewport()) {
        auto* m = static_cast<QMouseEvent*>(e);
        LogDebug("UserSearch mouse down");
        // Unlike Enter above, the press is not kept back: it goes on to the base's filter below.
        if (m->button() == Qt::RightButton) ListMouseDown(m->position().toPoint());
    } else if (e->type() == QEvent::Resize && watched == GroupBox1) {
        // Its margin on the right as on the left, grown with the font.
        search_for->resize(std::max(40, GroupBox1->width() - search_for->x() - ScaleX(8)), search_for->height());
    }
    return TMivraForm::eventFilter(watched, e);
}

void TUserSearch::CloseStuff(int& allow) {
    // Done before the base class carries on with the closing, while the window still has its place
    // and size.
    SaveWindowPositionPrefs();
    TMivraForm::CloseStuff(allow);
}

void TUserSearch::SaveWindowPositionPrefs() {
    if (local_prefs* block = TMain_Menu::LocalPrefsBlock()) TMain::SaveWinInfo(this, block->user_search_window);
}

// ---- Entries.

void TUserSearch::SetShowOnline(bool on) {
    // Either mode leaves the invitation panel folded.
    FoldInvitation();
    // Leaves invitation mode, so that Cancel and a sent invitation fold the panel again instead of
    // closing the window.
    invite_mode = false;
    // Worked out before show_online changes, since it asks whether the mode goes from off to on.
    // On a window not yet shown or not yet painted it is false, as FormShow or the first paint
    // does the search there. Setting on twice does not search twice.
    const bool due = !first_time_pending && isVisible() && !show_online && on;
    show_online = on;
    OnlineButtonsPanel->setVisible(on);
    GroupBox1->setVisible(!on);
    if (due) Search();
    DoCaptions();
}

// Binding a window puts the search in find mode and remembers the mode it had; unbinding brings
// that mode back. From nothing to a window saves and switches, from a window to null restores, and
// the same window again or null again does nothing. The pointers are only compared, which is why
// plain void pointers will do.
void TUserSearch::SwitchForBinding(const void* bound, const void* window) {
    if (window && window != bound) {
        saved_show_online = show_online;
        SetShowOnline(false);
    } else if (!window && bound) {
        SetShowOnline(saved_show_online);
    }
}

void TUserSearch::SetMembers(TGroupMembers* window) {
    // Has to come before BindTargets, which overwrites the old binding that is compared here.
    SwitchForBinding(group_members, window);
    BindTargets(window, nullptr, nullptr);
}

void TUserSearch::SetUserAction(TUser_Action* window) {
    SwitchForBinding(user_action, window);
    BindTargets(nullptr, nullptr, window);
}

// Binds without touching the mode, unlike the two methods above: an online list stays an online
// list.
void TUserSearch::SetUGroupMembers(TUGroupForm* editor) { BindTargets(nullptr, editor, nullptr); }

// Sets all three targets at once, and its callers pass at most one that is not null. Binding one
// target therefore releases the other two, and a null from any of the callers releases all.
void TUserSearch::BindTargets(TGroupMembers* members, TUGroupForm* editor, TUser_Action* message) {
    group_members = members;
    ugroup_form = editor;
    user_action = message;
    DoCaptions();
}

void TUserSearch::ClearAll() {
    // The emptied window searches afresh at its next paint. The sort order, the mode and the bound
    // target are left as they are.
    first_time_pending = true;
    age_from->setText("0");
    age_to->setText("999");
    search_for->clear();
    user_list->clear();
    found_users.clear();
    {
        QSignalBlocker block(gender);
        gender->setCurrentIndex(0);
    }
    is_local->setChecked(true);
    is_online_only->setChecked(false);
    search_busy = false;
    search_generation++;  // nothing outstanding is appended to the emptied list
    FindButton->setEnabled(true);
    RefreshButton->setEnabled(true);
    MoreButton->setEnabled(false);
}

// Tests the targets in the same order as TargetName, SelectUser and AddFriendsClick, so that the
// caption names the one which gets the users.
SearchTarget TUserSearch::Target() const {
    if (group_members) return SearchTarget::members;
    if (ugroup_form) return SearchTarget::ugroup;
    if (user_action) return SearchTarget::user_action;
    return SearchTarget::none;
}

std::string TUserSearch::TargetName() const {
    if (group_members) return group_members->title;
    if (ugroup_form) return ugroup_form->ugroup_name;
    // Also reached when nothing is bound; the captions are given Target() beside this name and can
    // tell the two cases apart.
    return alang_get("message recipients");
}

void TUserSearch::DoCaptions() {
    if (!lang_do_change()) return;
    const user_search_captions c = UserSearchCaptions(invite_mode, show_online, Target(), TargetName());
    setWindowTitle(QStr(c.window));
    // An empty text means that the button keeps the caption it has.
    if (!c.add_friends.empty()) SetCaption(AddFriends, c.add_friends);
    {
        // Refilling the box loses the choice, so it is remembered: with entry 2 chosen, entry 2 is
        // chosen again in the new language. An empty box reports -1, which becomes 0.
        const int chosen = std::max(0, gender->currentIndex());
        QSignalBlocker block(gender);
        gender->clear();
        for (const char* g : {"Not Specified", "Male", "Female"}) gender->addItem(QStr(alang_get(g)));
        gender->setCurrentIndex(chosen);
    }
    const std::initializer_list<QWidget*> fitted = {is_local,      is_online_only, FindButton,      MoreButton,
                                                    InviteButton,  RefreshButton,  OnlineFindButton, InviteNext,
                                                    InviteCancel1, InviteSendEmail, InviteCancel2,  Label2,
                                                    Label3};
    // The order matters from here on: controls are first fitted to their captions, then lined up
    // by their new widths, and only then are the boxes around them placed.
    for (QWidget* w : fitted) CheckControlFix(w);
    ControlsAlign({is_local, is_online_only});
    ControlsAlign({Label2, age_from, Label3, age_to});
    ControlsAlign({FindButton, MoreButton, InviteButton});
    ControlsAlign({RefreshButton, OnlineFindButton});
    ControlsAlign({InviteNext, InviteCancel1});
    // Ends 10 pixels after age_to, and GenderBox follows 8 pixels further on. With age_to at 112
    // and 40 wide, this box becomes 162 wide, and from x 8 it puts GenderBox at 178.
    AgeRangeBox->resize(age_to->x() + age_to->width() + 10, AgeRangeBox->height());
    GenderBox->move(AgeRangeBox->x() + AgeRangeBox->width() + 8, GenderBox->y());
    LabelControlAlign(Label4, invite_name);
    LabelControlAlign(Label5, invite_email);
    LabelControlAlign(Label1, InviteUserName);
    CheckControlFix(AddFriends);
}

void TUserSearch::DoLang() {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    status_fix_font(status);
    Caption(GroupBox1, "Search for");
    Caption(FindButton, "&Search");
    Caption(MoreButton, "&More Results");
    // A general wording that holds until FormShow puts the server's own label in its place.
    Caption(is_local, "&Local Users Only");
    Caption(is_online_only, "Online Users Only");
    SetCaption(InviteButton, LangAnsiStringf("Can't Find someone? - Invite them to join %s", CProgramName()));
    Caption(GenderBox, "Gender");
    Caption(AgeRangeBox, "Age Range");
    Caption(Label2, "From:");
    Caption(Label3, "To:");
    Caption(ResultsPanel, "Search Results");
    // Runs through the sections made in MakeControls in their order; a title more than there are
    // sections would index past the end.
    int i = 0;
    for (const char* t : {"Display Name", "Full Name", "Unique User Name", "User ID", "Status"})
        ResultsHeaders->Sections[static_cast<std::size_t>(i++)].text = alang_get(t);
    ResultsHeaders->update();
    Caption(AddFriends, "Add Selected Users to Friends");
    SetCaption(InviteBox, LangAnsiStringf("Invite User to Join %s", CProgramName()));
    Caption(RefreshButton, "Refresh List");
    Caption(OnlineFindButton, "Find User");
    Caption(Label4, "Display Name:");
    Caption(Label5, "Email Address:");
    Caption(InviteAttachClient, "Include copy of windows client within email message");
    Caption(InviteCreateAccount, "Create Account (if user name is left blank it will be automatically generated)");
    Caption(Label1, "User Name:");
    Caption(InviteMyFriends, "Add this user to my friends list");
    Caption(InviteTheirFriends, "Add me to this user's friends list");
    Caption(InviteSetUser, "Save user name in windows client");
    Caption(InviteSetPass, "Save password in windows client");
    Caption(InviteNext, "Next");
    Caption(InviteCancel1, "Cancel");
    Caption(Label6, "To:");
    Caption(Label7, "From:");
    Caption(Label8, "Subject:");
    Caption(InviteSendEmail, "Send Email");
    Caption(InviteCancel2, "Cancel");
    search::MenuTitles(this);
    // Row heights are fitted after lang_fix_font, as they depend on the new font.
    FixItemHeight(gender);
    FixItemHeight(user_list);
    FontsFixMemo(InviteMessage);
    menu_fix_font(MainMenu1);
    // Kept for the end because it measures the captions and fonts set above.
    DoCaptions();
    if (!isVisible()) MyDestroyHandle(this);
}

// ---- Requests and their replies.

void* TUserSearch::Track(pending p) {
    // Numbered across windows, so that a window made anew never takes an earlier one's reply.
    static int next_token = 1;
    const int token = next_token++;
    // The entry stays until RequestDone takes it out or the window goes. What is returned is the
    // token in the shape of a pointer, never an address to follow.
    pending_[token] = std::move(p);
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(token));
}

void TUserSearch::RequestDone(void* context, const std::string& header, const std::string& body) {
    // The window of the request may be gone, or made anew after a login: then nothing waits for it.
    TUserSearch* w = UserSearchWindow();
    if (!w) return;
    auto it = w->pending_.find(static_cast<int>(reinterpret_cast<std::intptr_t>(context)));
    // A window made after the request has no entry under its token, so a late reply ends here.
    if (it == w->pending_.end()) return;
    // Taken out of the map before the handler runs: the handler may send a new request and so
    // change the map, and the local copy stays valid meanwhile.
    const pending p = std::move(it->second);
    w->pending_.erase(it);
    switch (p.kind) {
        // OldSearch sets no kind on its request, so this case depends on kSearch being the kind a
        // new pending starts with.
        case pending::kSearch:
            return w->SearchCallBack(p, header, body);
        case pending::kFriends:
            return w->AddFriendsCallback(p, header, body);
        case pending::kInvite:
            return w->InviteNextCallback(header, body);
        case pending::kSend:
            return w->SendEmailCallback(header, body);
    }
}

user_search_form TUserSearch::Form() const {
    user_search_form f;
    f.search_for = StdStr(search_for->text());
    // The ages go on as typed, without a check or conversion here.
    f.age_from = StdStr(age_from->text());
    f.age_to = StdStr(age_to->text());
    f.gender = gender->currentIndex();
    f.is_local = is_local->isChecked();
    f.is_online_only = is_online_only->isChecked();
    return f;
}

void TUserSearch::Search() {
    // Only a fresh search is held back while one is running; OldSearch has no such test and relies
    // on its button being disabled.
    if (search_busy) return;
    user_list->clear();
    // Emptied before OldSearch, which sends the number of users held: 0 here makes it a request
    // from the start.
    found_users.clear();
    UpdateResultCount();
    FindButton->setEnabled(false);
    RefreshButton->setEnabled(false);
    search_busy = true;
    StatusText(status, alang_get(show_online ? "Refreshing list" : "Searching for Users"));
    OldSearch();
}

void TUserSearch::OldSearch() {
    LogDebug("Start of Search");
    search_busy = true;
    FindButton->setEnabled(false);
    RefreshButton->setEnabled(false);
    MoreButton->setEnabled(false);
    // The last argument is how many users are already listed. With 50 in the list the request
    // carries 50, so the reply can go on after them.
    const std::string args =
        UserSearchArgs(Form(), show_online, sort_order, static_cast<int>(found_users.size()));
    pending p;
    // Raised first and then stored, so the request bears the same number as the window: from 7
    // both become 8, and reply 7 no longer counts.
    p.generation = ++search_generation;
    TMain::Get(args, status, &TUserSearch::RequestDone, Track(std::move(p)));
    LogDebug("End of Search");
}

void TUserSearch::SearchCallBack(const pending& p, const std::string& header, const std::string& body) {
    // Returns without enabling the buttons or clearing search_busy, because those now belong to
    // the later request.
    if (p.generation != search_generation) {
        LogDebug("An earlier search's reply (%d, now %d) is dropped", p.generation, search_generation);
        return;
    }
    static const std::string none = "0";  // (a literal here trips g++ 12's false -Wrestrict)
    // Set before the reply is judged, so that a failed one does not leave the total of an earlier
    // search in the caption.
    total_results = none;
    // An empty header counts as failure by itself; the body is then not looked at.
    if (!header.empty() && Success2(body, status)) {
        LogDebug("Search OK");
        MoreButton->setEnabled(false);
        const user_search_reply r = ReadUserSearchReply(body);
        for (const std::string& line : r.log) LogDebug("%s", line.c_str());
        for (std::size_t i = 0; i < r.users.size(); i++) {
            // items and users run side by side in the reply, and each pair is added together so
            // that list and vector keep the same indexes.
            user_list->addItem(QStr(r.items[i]));
            found_users.push_back(r.users[i]);
        }
        MoreButton->setEnabled(r.more);
        total_results = r.total;
        for (const std::string& e : r.errors) StatusText2(status, e);
    }
    // Reached after a failed reply too, so the user can try again. More then stays off, as
    // OldSearch disabled it.
    FindButton->setEnabled(true);
    RefreshButton->setEnabled(true);
    search_busy = false;
    // Has to follow the setting of MoreButton, from whose state the caption learns whether there
    // is more.
    UpdateResultCount();
}

void TUserSearch::UpdateResultCount() {
    SetCaption(ResultsPanel, UserSearchResultCaption(show_online, MoreButton->isEnabled(),
                                                     static_cast<int>(found_users.size()), total_results));
}

void TUserSearch::CheckArrows() {
    for (int i = 0; i < static_cast<int>(ResultsHeaders->Sections.size()); i++)
        ResultsHeaders->SetArrow(i, SortArrowOf(sort_order, i));
    ResultsHeaders->CheckOwnerDraw();
    ResultsHeaders->update();
}

void TUserSearch::ResultsHeadersSectionClick(int section) {
    const int count = static_cast<int>(ResultsHeaders->Sections.size());
    // A section outside the header is passed on as -1, so SortOrderAfterClick never gets an index
    // without a column.
    sort_order = SortOrderAfterClick(sort_order, section >= 0 && section < count ? section : -1);
    CheckArrows();
    Search();
}

void TUserSearch::DrawRow(QPainter& canvas, int index, const QRect& r, bool selected) {
    // The list may briefly hold a line without a user: SearchCallBack adds the item before the
    // user, and Search empties the list before the vector.
    if (index < 0 || index >= static_cast<int>(found_users.size())) return;
    ListBoxColorFix(canvas, selected, user_list, r);
    const user& u = found_users[static_cast<std::size_t>(index)];
    const std::string texts[5] = {u.display, u.full_name, GetGlobalUserName(u),
                                  UserSearchIdText(u, !Controller().ser.local_only), u.status};
    const QFontMetrics metrics(user_list->font());
    canvas.setFont(user_list->font());
    int x = 0;
    // Stops at the shorter of the five texts and the header's sections, so a header with fewer
    // columns is drawn without reading past its end.
    for (std::size_t i = 0; i < 5 && i < ResultsHeaders->Sections.size(); i++) {
        const int right = x + ResultsHeaders->Sections[i].width;
        // Keeps 10 pixels free before the next column: a first column 100 wide leaves 90 for its
        // text, and a second one 80 wide leaves 70.
        const std::string shown = MakeTextWidth(metrics, texts[i], right - x - 10);
        if (!shown.empty())
            canvas.drawText(QRect(r.left() + x, r.top(), right - x, r.height()),
                            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStr(shown));
        x = right;
    }
}

void TUserSearch::ListMouseDown(const QPoint& at) {
    LogDebug("UserSearch right mouse down");
    // Cleared before the hit test, so that a right click on empty space does not leave the user of
    // an earlier click as the pop-up's subject.
    TMain_Menu::PopupUser() = user{};
    TMain_Menu::PopupUser().uid = -1;
    const int index = user_list->ItemAtPos(at, true);
    LogDebug("index=%d", index);
    if (index < 0 || index >= static_cast<int>(found_users.size())) return;
    // Makes the row current without changing the selection, so several chosen users stay chosen
    // when the menu opens on one of them.
    user_list->setCurrentRow(index, QItemSelectionModel::NoUpdate);
    UserPopup(found_users[static_cast<std::size_t>(index)], status, user_list, at.x(), at.y(), group_members);
}

// ---- Adding the chosen users.

void TUserSearch::SelectUser() {
    const int i = user_list->ItemIndex();
    LogDebug("Select user %d", i);
    if (i < 0 || i >= static_cast<int>(found_users.size())) return;
    // A copy, because found_users may be emptied by a new search while the target deals with the
    // user.
    const user u = found_users[static_cast<std::size_t>(i)];
    LogDebug("Selecting user %s", u.display.c_str());
    if (group_members) {
        // Membership is asked first so that it gets its own message. If the editor then refuses
        // the user for another reason, the status bar keeps its text.
        if (group_members->IsMember(u)) {
            StatusText(status, LangAnsiStringf("%s is already a member of %s", u.display.c_str(),
                                               group_members->title.c_str()));
        } else if (group_members->AddGroupMember(u)) {
            StatusText(status, LangAnsiStringf("%s added to %s", u.display.c_str(), group_members->title.c_str()));
        }
    } else if (ugroup_form) {
        // Here the adding is tried first, and membership is asked only to explain a refusal.
        if (ugroup_form->AddUser(u))
            StatusText(status, LangAnsiStringf("%s added to %s", u.display.c_str(), ugroup_form->ugroup_name.c_str()));
        else if (ugroup_form->IsMember(u))
            StatusText(status, LangAnsiStringf("%s is already a member of %s", u.display.c_str(),
                                               ugroup_form->ugroup_name.c_str()));
        else  // a group without a default entry takes nobody
            StatusText(status, alang_get("Can't find default member"));
    } else if (user_action) {
        if (user_action->AddRecipient(u))
            StatusText(status,
                       LangAnsiStringf("%s added to %s", u.display.c_str(), alang_get("message recipients").c_str()));
        else
            StatusText(status, LangAnsiStringf("Failed to add %s to message recipients", u.display.c_str()));
    } else {
        // With no target bound, the choice is handled as a double click on a user.
        UserDoubleClicked(u);
    }
}

void TUserSearch::AddFriendsClick() {
    std::vector<user> chosen;
    // Bounded by both the list and the vector, so that a line without a user behind it is passed
    // over.
    for (int i = 0; i < user_list->count() && i < static_cast<int>(found_users.size()); i++)
        if (user_list->Selected(i)) chosen.push_back(found_users[static_cast<std::size_t>(i)]);
    // Counts the users the target accepted, not those selected: 5 chosen with 2 of them refused
    // are reported as 3.
    int added = 0;
    if (group_members) {
        const std::string title = group_members->title;
        for (const user& u : chosen) {
            // False too while the editor saves: nothing is added then.
            if (group_members->IsMember(u) || !group_members->AddGroupMember(u)) continue;
            StatusText(status, LangAnsiStringf("%s added to %s", u.display.c_str(), title.c_str()));
            added++;
        }
        StatusText(status, LangAnsiStringf("Added %d new users to %s", added, title.c_str()));
        return;
    }
    if (ugroup_form) {
        for (const user& u : chosen)
            if (ugroup_form->AddUser(u)) added++;
        StatusText(status, LangAnsiStringf("Added %d new users to %s", added, ugroup_form->ugroup_name.c_str()));
        return;
    }
    if (user_action) {
        for (const user& u : chosen)
            if (user_action->AddRecipient(u)) added++;
        StatusText(status, LangAnsiStringf("Added %d users to %s", added, alang_get("message recipients").c_str()));
        return;
    }
    StatusText(status, alang_get("Adding Friends"));
    // Built before the list of users is moved into the pending entry below, which leaves chosen
    // without its contents.
    const std::string args = FriendsAddArgs(chosen);
    pending p;
    p.kind = pending::kFriends;
    // The reply adds the users this request named, whatever is selected when it comes.
    p.users = std::move(chosen);
    TMain::Post(args, status, &TUserSearch::RequestDone, Track(std::move(p)));
}

void TUserSearch::AddFriendsCallback(const pending& p, const std::string& header, const std::string& body) {
    // The users come from the request and the rest from the reply's body; after a failure nothing
    // is added.
    if (Success3(header, body, status)) TMain_Menu::AddBulkFriendsData(p.users, body);
}

// ---- The invitation panel.

void TUserSearch::InviteButtonClick() {
    // Written anew at each opening, because InviteNextCallback puts the server's text in this
    // label.
    InviteLabel->setText(QStr(LangAnsiStringf(
        "If someone you want to talk to is not using %s, then you can invite them to join. Just fill in their "
        "information below. You will be able to customize the email sent to them on the following screen",
        CProgramName())));
    // The form opens on its first page, even if it was last left on the second.
    InvitePanel2->hide();
    InvitePanel1->show();
    Panel1->hide();
    ResultsPanel->hide();
    InviteBox->show();
    DoCaptions();
    // Taller only when the first page's buttons would not fit; never smaller again.
    const int grow = InviteBox->sizeHint().height() - Panel2->height();
    if (grow > 0) AskClientSize(this, QSize(width(), height() + grow));
}

void TUserSearch::SetInviteMode() {
    // Turns the whole window into the invitation form. Set before InviteButtonClick, whose
    // captions depend on it; from then on Cancel and a sent invitation close the window instead of
    // folding the panel.
    invite_mode = true;
    GroupBox1->hide();
    OnlineButtonsPanel->hide();
    InviteButtonClick();
    DoCaptions();
}

// Undoes the swap made by InviteButtonClick. It leaves invite_mode and the panels at the top
// alone, which the caller sees to where needed.
void TUserSearch::FoldInvitation() {
    InviteBox->hide();
    ResultsPanel->show();
    Panel1->show();
}

void TUserSearch::InviteNextClick() {
    // Collects the page as it stands, with no check of the name or address here;
    // InviteNextCallback moves on only if the server accepts it.
    invite_first_page page;
    page.name = StdStr(invite_name->text());
    page.email = StdStr(invite_email->text());
    page.user_name = StdStr(InviteUserName->text());
    page.attach_client = InviteAttachClient->isChecked();
    page.create_account = InviteCreateAccount->isChecked();
    page.my_friends = InviteMyFriends->isChecked();
    page.their_friends = InviteTheirFriends->isChecked();
    page.set_user = InviteSetUser->isChecked();
    page.set_pass = InviteSetPass->isChecked();
    StatusText(status, alang_get("Creating invitation message"));
    pending p;
    p.kind = pending::kInvite;
    TMain::Post(InviteFirstPageArgs(page), status, &TUserSearch::RequestDone, Track(std::move(p)));
}

void TUserSearch::InviteNextCallback(const std::string& header, const std::string& body) {
    // On failure the first page stays up with everything typed, ready for another try.
    if (!Success3(header, body, status)) return;
    InvitePanel1->hide();
    InvitePanel2->show();
    InviteTo->setText(QStr(GetItem(body, "invite_email_to")));
    InviteFrom->setText(QStr(GetItem(body, "invite_email_from")));
    InviteSubject->setText(QStr(GetItem(body, "invite_email_subject")));
    InviteMessage->setPlainText(QStr(GetItem(body, "invite_email_message")));
    InviteLabel->setText(QStr(GetItem(body, "invite_label")));
    // Kept for InviteSendEmailClick, which sends it back with the message, so it must come from
    // the same reply as the texts on the page.
    pending_invite_code = GetItem(body, "invite_code");
}

void TUserSearch::InviteSendEmailClick() {
    StatusText(status, alang_get("Sending Invitation"));
    pending p;
    p.kind = pending::kSend;
    // The two addresses go back as the server gave them, being read-only; the subject and the
    // message may have been edited.
    TMain::Post(InviteSendArgs(StdStr(InviteTo->text()), StdStr(InviteFrom->text()), StdStr(InviteSubject->text()),
                               StdStr(InviteMessage->toPlainText()), pending_invite_code),
                status, &TUserSearch::RequestDone, Track(std::move(p)));
}

void TUserSearch::SendEmailCallback(const std::string& header, const std::string& body) {
    // A refused mail leaves the second page open with the edited text.
    if (!Success3(header, body, status)) return;
    if (invite_mode) {
        TMain::CloseWindowSoon(this);
    } else {
        FoldInvitation();
        // Emptied so that the next invitation starts with blank fields; the check boxes keep their
        // marks.
        InviteUserName->clear();
        invite_email->clear();
        invite_name->clear();
    }
    TMain_Menu::AddOKMessage(GetItem(body, "message"), false, true);
}

void TUserSearch::InviteCancel1Click() {
    // In invitation mode the form is all the window shows, so cancelling closes it. Otherwise the
    // results come back, and what was typed stays for the next opening.
    if (invite_mode) return TMain::CloseWindowSoon(this);
    FoldInvitation();
}

}  // namespace cl
