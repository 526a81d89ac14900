/*
 * Builds the editor window that creates, changes or deletes a chat room or a discussion group,
 * with one form holding a panel for each kind. NewWindow picks the kind, then NewGroup starts an
 * empty form or ExistingGroup asks the server for the stored values. SaveChanges posts the form,
 * and a gid of -1 marks a group the server has not yet numbered. Replies come to static callbacks
 * that look the window up in a list of live editors before touching it. Filling the controls sets
 * the changed flag just as typing does, so the flag is reset after each fill, and CanClose asks
 * about unsaved edits by it.
 */
#include "ui/groups/MivraCreateGroup.h"

#include "core/controller.h"
#include "core/group_edit.h"
#include "core/group_open.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/trace.h"
#include "core/ugroups_tab.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/menustyle.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/user_action.h"
#include "forms/states.h"
#include "forms/status.h"
#include "forms/textprint.h"
#include "forms/wutil.h"
#include "net/MivraConsManager.h"
#include "net/capabilities.h"
#include "net/cons_calls.h"
#include "ui/groups/MivraGroupMembers.h"
#include "ui/main/MivraMain.h"
#include "ui/search/SearchParts.h"

#include <QPointer>
#include <algorithm>

namespace cl {

namespace {

// Editors whose reply may come after they are gone.
std::vector<TCreateGroup*>& live_editors() {
    // The constructor adds an editor at its end and the destructor takes it out, so the list holds
    // only windows that can be used.
    static std::vector<TCreateGroup*> list;
    return list;
}
// Compares addresses and does not look inside p, so a pointer to a destroyed editor is harmless to
// pass and gives null.
TCreateGroup* editor_of(void* p) {
    for (TCreateGroup* e : live_editors())
        if (e == p) return e;
    return nullptr;
}

constexpr int kWidth = 560;
// Boxes are 17 high, so a step of 20 leaves a gap of 3 between rows.
constexpr int kBoxStep = 20;

// Placed in their column by FitPanels, which stacks the shown ones.
ICheckBox* Box(QWidget* parent, const char* name, int x = 8) {
    // Keeps 12 free at the right edge. In a parent 552 wide, a box at x 8 becomes 532 wide and one
    // indented to 28 becomes 512.
    return MakeControl<ICheckBox>(parent, name, x, 0, parent->width() - 12 - x, 17);
}

void SetHint(QWidget* w, const char* hint) { w->setToolTip(QStr(alang_get(hint))); }

// FitPanels subtracts this from the height of Tabs to learn how much room a page really has.
int TabsOverhead(const IPageControl* tabs) {
    // The tab row and the page frame around the page.
    return tabs->tabBar()->sizeHint().height() + 6;
}

}  // namespace

// Builds both halves of the form, whichever kind is wanted later; NewWindow then shows one of
// them. Positions given here are provisional, as alignment and FitPanels settle them. The window
// joins live_editors only when everything else is in place.
TCreateGroup::TCreateGroup(QWidget* owner) : TMivraForm(owner) {
    CL_FN("TCreateGroup::TCreateGroup");
    setObjectName("CreateGroup");
    // Its pages scroll in views of their own when it is short of room.
    PageWhenShort = false;
    setWindowTitle(QStr(alang_get("Create New Discussion")));
    SetClientSize(kWidth, 480);
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    SetAlign(MainMenu1, alTop);

    status2 = MakeControl<IStatusBar>(this, "status2", 0, 461, kWidth, 19);
    SetAlign(status2, alBottom);
    Panel2 = MakeControl<IPanel>(this, "Panel2", 0, 431, kWidth, 30);
    SetAlign(Panel2, alBottom);
    CreateButton = MakeControl<IButton>(Panel2, "CreateButton", 4, 4, 110, 23);
    MembersButton = MakeControl<IButton>(Panel2, "MembersButton", 118, 4, 75, 23);
    GoToGroupButton = MakeControl<IButton>(Panel2, "GoToGroupButton", 196, 4, 110, 23);
    DeleteGroupButton = MakeControl<IButton>(Panel2, "DeleteGroupButton", 310, 4, 100, 23);
    GroupID = MakeControl<ILabel>(Panel2, "GroupID", 414, 8, 60, 15);
    NoDefaultButtons({CreateButton, MembersButton, GoToGroupButton, DeleteGroupButton});

    Tabs = MakeControl<IPageControl>(this, "Tabs", 0, 0, kWidth, 400);
    SetAlign(Tabs, alClient);
    GeneralTab = MakeControl<ITabSheet>(Tabs, "GeneralTab", 0, 0, kWidth - 8, 380);
    Tabs->AddPage(GeneralTab);
    IntroTab = MakeControl<ITabSheet>(Tabs, "IntroTab", 0, 0, kWidth - 8, 380);
    Tabs->AddPage(IntroTab);
    GroupBox4 = MakeControl<IGroupBox>(IntroTab, "GroupBox4", 4, 4, kWidth - 16, 370);
    SetAlign(GroupBox4, alClient);
    Introduction = MakeControl<IMemo>(GroupBox4, "Introduction", 8, 18, kWidth - 32, 340);
    SetAlign(Introduction, alClient);

    // The page's halves scroll: a window shrunk to fit the screen keeps every control in reach.
    GeneralScroll = MakeControl<IScrollBox>(GeneralTab, "GeneralScroll", 0, 0, kWidth - 8, 380);
    GeneralScroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent because setWidget below hands it to the scroll box, which then owns
    // it.
    GeneralPage = new QWidget;
    GeneralPage->setObjectName("GeneralPage");
    GeneralPage->resize(kWidth - 8, 380);
    GeneralScroll->setWidget(GeneralPage);
    // The scroll box must not size the page itself: FitPanels sets its height and FollowPage its
    // width.
    GeneralScroll->setWidgetResizable(false);
    SetAlign(GeneralScroll, alClient);

    // Chat rooms.
    ChatPanel = MakeControl<IPanel>(GeneralPage, "ChatPanel", 0, 0, kWidth - 8, 204);
    Label5 = MakeControl<ILabel>(ChatPanel, "Label5", 8, 12, 40, 15);
    ctitle = MakeControl<IEdit>(ChatPanel, "ctitle", 56, 8, kWidth - 76, 21);
    c_private = Box(ChatPanel, "c_private");
    c_world_wide = Box(ChatPanel, "c_world_wide");
    c_persistent = Box(ChatPanel, "c_persistent");
    c_default_post = Box(ChatPanel, "c_default_post");
    c_autosub = Box(ChatPanel, "c_autosub");
    // Indented beneath c_autosub because it can be ticked only while that box is on; see
    // AutoSubEnabledCheck.
    c_auto_open = Box(ChatPanel, "c_auto_open", 28);
    c_moderated = Box(ChatPanel, "c_moderated");
    c_encrypted = Box(ChatPanel, "c_encrypted");

    // Discussion groups.
    DiscussionPanel = MakeControl<IPanel>(GeneralPage, "DiscussionPanel", 0, 0, kWidth - 8, 400);
    GroupBox2 = MakeControl<IGroupBox>(DiscussionPanel, "GroupBox2", 4, 0, kWidth - 16, 270);
    Label1 = MakeControl<ILabel>(GroupBox2, "Label1", 8, 20, 40, 15);
    dtitle = MakeControl<IEdit>(GroupBox2, "dtitle", 56, 16, kWidth - 80, 21);
    usenetLabel = MakeControl<ILabel>(GroupBox2, "usenetLabel", 8, 46, 250, 15);
    usenet = MakeControl<IEdit>(GroupBox2, "usenet", 262, 42, kWidth - 286, 21);
    ispull = Box(GroupBox2, "ispull");
    ispullonly = Box(GroupBox2, "ispullonly");
    isnntp = Box(GroupBox2, "isnntp");
    ismoderated = Box(GroupBox2, "ismoderated");
    isprivate = Box(GroupBox2, "isprivate");
    isworld = Box(GroupBox2, "isworld");
    DefaultPost = Box(GroupBox2, "DefaultPost");
    isratings = Box(GroupBox2, "isratings");
    AutoSub = Box(GroupBox2, "AutoSub");
    AutoOpen = Box(GroupBox2, "AutoOpen", 28);
    GroupBox1 = MakeControl<IGroupBox>(DiscussionPanel, "GroupBox1", 4, GroupBox2->y() + GroupBox2->height() + 2,
                                       kWidth - 16, 80);
    // Two columns of three boxes: half is 272, so the columns start at 8 and 280, and the third
    // row lies at 18 + 2 * 20 = 58.
    const int half = (kWidth - 16) / 2;
    auto category = [&](const char* name, int column, int row) {
        ICheckBox* b = MakeControl<ICheckBox>(GroupBox1, name, 8 + column * half, 18 + row * kBoxStep, half - 16, 17);
        return b;
    };
    issports = category("issports", 0, 0);
    ismusic = category("ismusic", 0, 1);
    iscomputers = category("iscomputers", 0, 2);
    isscience = category("isscience", 1, 0);
    isfilm = category("isfilm", 1, 1);
    issocial = category("issocial", 1, 2);
    GroupBox3 = MakeControl<IGroupBox>(DiscussionPanel, "GroupBox3", 4, GroupBox1->y() + GroupBox1->height() + 2,
                                       kWidth - 16, 46);
    store_label = MakeControl<ILabel>(GroupBox3, "store_label", 8, 20, kWidth - 40, 15);
    days = MakeControl<IComboBox>(GroupBox3, "days", 100, 16, 80, 21);
    // Editable, so a number outside the list can be typed; SaveChanges checks whatever ends up
    // here.
    days->setEditable(true);
    // Day counts in digits, ASCII.
    for (const char* d : {"5", "10", "30", "90", "365", "999999"}) days->addItem(QString::fromLatin1(d));
    days->setEditText("999999");

    // The user-group restriction, under either half.
    IPanel1 = MakeControl<IPanel>(GeneralPage, "IPanel1", 0, 0, kWidth - 8, 64);
    UGroupLabel = MakeControl<ILabel>(IPanel1, "UGroupLabel", 8, 2, kWidth - 28, 30);
    UGroupLabel->setWordWrap(true);
    UGroupLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    UGroup = MakeControl<IEdit>(IPanel1, "UGroup", 8, 34, kWidth - 60, 21);
    UGroupButton = MakeControl<IButton>(IPanel1, "UGroupButton", kWidth - 48, 34, 30, 21);
    NoDefaultButtons({UGroupButton});

    // Narrowed to fit the screen (a docked window beside it, a large font),
    // the page keeps every control inside its width: what reaches the right edge follows it.
    for (QWidget* w : std::initializer_list<QWidget*>{ChatPanel, DiscussionPanel, IPanel1, ctitle, GroupBox1,
                                                      GroupBox2, GroupBox3, dtitle, usenet, UGroupLabel, UGroup})
        SetAnchors(w, akLeft | akTop | akRight);
    for (ICheckBox* b : {c_private, c_world_wide, c_persistent, c_default_post, c_autosub, c_auto_open, c_moderated,
                         c_encrypted, ispull, ispullonly, isnntp, ismoderated, isprivate, isworld, DefaultPost,
                         isratings, AutoSub, AutoOpen})
        SetAnchors(b, akLeft | akTop | akRight);
    // Without the left anchor the button keeps its width and moves along with the right edge.
    SetAnchors(UGroupButton, akTop | akRight);
    // Both filters lead to eventFilter: a new tab size realigns the scroll box, and a new viewport
    // size then adjusts the page.
    GeneralTab->installEventFilter(this);
    GeneralScroll->viewport()->installEventFilter(this);

    AlignChildren(this);

    connect(CreateButton, &QPushButton::clicked, this, [this] { SaveChanges(); });
    connect(MembersButton, &QPushButton::clicked, this, [this] { MembersButtonClick(); });
    connect(GoToGroupButton, &QPushButton::clicked, this, [this] { GoToGroupButtonClick(); });
    connect(DeleteGroupButton, &QPushButton::clicked, this, [this] { DeleteGroupButtonClick(); });
    // Reacts to the press and not the click, so the menu opens while the mouse button is still
    // down.
    connect(UGroupButton, &QPushButton::pressed, this, [this] { UGroupButtonMouseDown(); });
    // The usenet box shares this handler; for it the title work merely repeats the present title,
    // and the edit still counts as a change.
    for (IEdit* e : {ctitle, dtitle, usenet}) connect(e, &QLineEdit::textChanged, this, [this] { dtitleChange(); });
    connect(days, &QComboBox::editTextChanged, this, [this] { changed = true; });
    connect(UGroup, &QLineEdit::textChanged, this, [this] { changed = true; });
    connect(Introduction, &QPlainTextEdit::textChanged, this, [this] { changed = true; });
    // The class library's click comes on a programmatic tick too, as Qt's toggled does.
    for (ICheckBox* b : AllBoxes()) {
        // The auto-open boxes depend on these two, so their enabled state is worked out again at
        // each toggle.
        if (b == AutoSub || b == c_autosub) {
            connect(b, &QCheckBox::toggled, this, [this] {
                AutoSubEnabledCheck();
                changed = true;
            });
        } else {
            connect(b, &QCheckBox::toggled, this, [this] { changed = true; });
        }
    }

    OnCloseQuery = [this](bool& can_close) { can_close = CanClose(); };
    // Reads is_chat when the window is shown, by which time NewWindow has set it.
    OnShow = [this] { MySetFocus(is_chat ? ctitle : dtitle); };

    KestrumFormCreate(this, false);
    TMain::RegisterStatus(status2);
    OtherCreateParams(this);
    DoLang(true);
    live_editors().push_back(this);
    // The registration captures this window, so its id is kept for the destructor to remove.
    lang_window_ = LangWindowAdd(LangWindowKind::kOther, [this] { DoLang(false); });
}

// Leaves the language list and live_editors first, so neither leads to a window being torn down.
// The three requests that carry this pointer are then cancelled.
TCreateGroup::~TCreateGroup() {
    LangWindowRemove(lang_window_);
    auto& list = live_editors();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    for (RequestFn fn : {LoadGroupCallback, SaveCallback, DeleteGroupCallback})
        TMain::CancelConnectionWithCallback(fn, this, false);
}

// The one list of every tick box on the form. Change tracking, clearing and the least page width
// all run over it, so a new box has to be added here as well as to its stack in FitPanels.
std::vector<ICheckBox*> TCreateGroup::AllBoxes() const {
    return {ispull,     ispullonly,  isnntp,    ismoderated,    isprivate, isworld,     DefaultPost,
            isratings,  AutoSub,     AutoOpen,  issports,       ismusic,   iscomputers, isscience,
            isfilm,     issocial,    c_private, c_world_wide,   c_persistent, c_default_post, c_autosub,
            c_auto_open, c_moderated, c_encrypted};
}

// is_chat is set first because FitPanels and DoCaptions both read it. Call this before NewGroup or
// ExistingGroup, whose layout and texts depend on the kind.
void TCreateGroup::NewWindow(bool chat) {
    is_chat = chat;
    ChatPanel->setVisible(chat);
    DiscussionPanel->setVisible(!chat);
    setWindowTitle(QStr(alang_get(chat ? "Create New Chat Room" : "Create New Discussion")));
    HelpContext = chat ? 2400 : 2500;
    FitPanels();
    DoCaptions();
}

// Stacks the boxes, sizes the panels around them and then the window around the panels. Must run
// again whenever a box or the category group is shown or hidden, as ClearAll does.
void TCreateGroup::FitPanels() {
    // Boxes hidden for this server take no row.
    // Rows in design pixels, grown as the form's font grows them.
    auto stack = [this](std::initializer_list<ICheckBox*> boxes, int y) {
        for (ICheckBox* b : boxes) {
            // isHidden looks at the box's own flag and not at its parents, so the stacking also
            // works before the window is on screen.
            if (b->isHidden()) continue;
            b->move(b->x(), ScaleY(y));
            y += kBoxStep;
        }
        return ScaleY(y);
    };
    // At normal scale eight boxes starting at 36 end at 36 + 8 * 20 = 196, so the panel becomes
    // 200 high. With c_world_wide hidden it becomes 180.
    ChatPanel->resize(ChatPanel->width(), stack({c_private, c_world_wide, c_persistent, c_default_post, c_autosub,
                                                 c_auto_open, c_moderated, c_encrypted},
                                                36) + ScaleY(4));
    GroupBox2->resize(GroupBox2->width(), stack({ispull, ispullonly, isnntp, ismoderated, isprivate, isworld,
                                                 DefaultPost, isratings, AutoSub, AutoOpen},
                                                68) + ScaleY(4));
    GroupBox1->move(GroupBox1->x(), GroupBox2->y() + GroupBox2->height() + ScaleY(2));
    // With the categories hidden, the storage box moves up into their place and leaves no gap.
    GroupBox3->move(GroupBox3->x(), GroupBox1->isHidden() ? GroupBox1->y()
                                                          : GroupBox1->y() + GroupBox1->height() + ScaleY(2));
    DiscussionPanel->resize(DiscussionPanel->width(), GroupBox3->y() + GroupBox3->height());
    QWidget* shown = is_chat ? static_cast<QWidget*>(ChatPanel) : DiscussionPanel;
    shown->move(0, 0);
    IPanel1->move(0, shown->height());
    GeneralPage->resize(GeneralPage->width(), shown->height() + IPanel1->height());
    // The page fits exactly the shown half and the user-group panel.
    const int page = Tabs->height() - TabsOverhead(Tabs);
    // Changes the window by the difference between the height needed and the height the page has.
    // With a window of 480, a page of 340 and 200 + 64 needed, it becomes 480 + 264 - 340 = 404.
    SetClientSize(width(), height() + shown->height() + IPanel1->height() - page);
    AlignChildren(this);
    FollowPage();
}

// Only watches: the event still goes to the base class, so the watched widgets handle their resize
// as usual.
bool TCreateGroup::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Resize) {
        if (watched == GeneralTab) AlignChildren(GeneralTab);
        else if (watched == GeneralScroll->viewport()) FollowPage();
    }
    return TMivraForm::eventFilter(watched, e);
}

// Makes the page as wide as the view, but not so narrow that a box caption is cut off.
void TCreateGroup::FollowPage() {
    // A hidden page is sized to nothing by its tab row: the halves follow it only shown.
    if (!GeneralScroll->viewport()->isVisible()) return;
    // Never narrower than the longest caption of a box: past that the page scrolls sideways.
    int least = 0;
    // A box's margins are the page width less the box width. For a page of 552, a box of 532 and a
    // caption needing 400, the least width is 420, so a view of 380 scrolls and one of 500 does
    // not. Boxes in the half not shown are left out.
    for (ICheckBox* b : AllBoxes())
        if (b->isVisibleTo(GeneralPage))
            least = std::max(least, GeneralPage->width() - b->width() + b->sizeHint().width());
    SetWidthFollowed(GeneralPage, std::max(GeneralScroll->viewport()->width(), least));
}

// The base class goes first, because the width can be corrected only after its font handling has
// changed it.
void TCreateGroup::changeEvent(QEvent* e) {
    TMivraForm::changeEvent(e);
    // The font's scaling grew the page's design: back to the view's width.
    if (e->type() == QEvent::FontChange) FollowPage();
}

// Resets the form for either kind and applies what the server allows. Setting text and ticks
// raises the changed flag, so callers clear it when they have finished.
void TCreateGroup::ClearAll() {
    for (QWidget* w : {static_cast<QWidget*>(dtitle), static_cast<QWidget*>(usenet), static_cast<QWidget*>(ctitle)})
        static_cast<QLineEdit*>(w)->clear();
    Introduction->clear();
    GroupBox1->setVisible(Controller().categories_from_server);
    // Leaves exactly the two default-post boxes ticked, one for each kind, and clears the rest.
    for (ICheckBox* b : AllBoxes()) b->setChecked(b == DefaultPost || b == c_default_post);
    days->setEditText("999999");
    const TMain::capability_values& caps = TMain::Capabilities();
    isnntp->setEnabled(caps.can_nntp_listen);
    ispull->setEnabled(caps.can_pull);
    ispullonly->setEnabled(caps.can_pull);
    // Stays off until a loaded discussion's reply decides through RatingsBox whether it may be
    // used.
    isratings->setEnabled(false);
    isworld->setVisible(caps.create_global_discussions);
    c_world_wide->setVisible(caps.create_global_chats);
    // Comes after the visibility changes above, since hidden boxes take no row in the stack.
    FitPanels();
    AutoSubEnabledCheck();
}

// Prepares the form for a group the server does not know yet. Members, Go to Group and Delete need
// a real gid, so they stay disabled or hidden until SaveCallback has one.
void TCreateGroup::NewGroup() {
    CL_FN("TCreateGroup::NewGroup");
    ClearAll();
    hid = TMain::GetMainHid();
    gid = -1;
    GroupID->hide();
    MembersButton->setEnabled(false);
    CreateButton->setEnabled(true);
    GoToGroupButton->hide();
    DeleteGroupButton->hide();
    AutoSubEnabledCheck();
    GroupIDCaption();
    DoCaptions();
    // Last, because the resets above raise the flag; otherwise closing an untouched form would ask
    // about unsaved changes.
    changed = false;
}

// Shows an empty form at once and requests the stored values, which LoadGroupCallback fills in. A
// gid of -1 names no stored group, so that case becomes a new one.
void TCreateGroup::ExistingGroup(int group_id) {
    CL_FN("TCreateGroup::ExistingGroup");
    if (group_id == -1) {
        LogError("Can't modify existing group with gid=-1");
        NewGroup();
        return;
    }
    ClearAll();
    GoToGroupButton->hide();
    DeleteGroupButton->hide();
    AutoSubEnabledCheck();
    // Set before DoCaptions, which labels the main button "Save Changes" only for a gid above 0.
    gid = group_id;
    // Saving stays disabled until the values have arrived; otherwise the cleared form could be
    // posted over the stored group.
    CreateButton->setEnabled(false);
    SetCaption(CreateButton, alang_get("Save Changes"));
    MembersButton->setEnabled(false);
    setWindowTitle(QStr(alang_get(is_chat ? "Modifying Chat Room" : "Modifying Discussion Group")));
    changed = false;
    DoCaptions();
    StatusText(status2, alang_get("Loading Group Data"));
    TMain::Get(CreateGroupLoadArgs(gid, is_chat), status2, LoadGroupCallback, this);
}

// An empty header or a refused reply returns before any button is enabled, so a group that failed
// to load cannot be saved from here.
void TCreateGroup::LoadGroupCallback(void* context, const std::string& header, const std::string& body) {
    TCreateGroup* w = editor_of(context);
    if (!w || header.empty()) return;
    if (!Success2(body, w->status2)) return;
    StatusText(w->status2, "");
    w->MembersButton->setEnabled(true);
    w->CreateButton->setEnabled(true);
    w->GoToGroupButton->show();
    w->DeleteGroupButton->show();
    const group_load_reply r = ParseGroupLoadReply(body);
    w->Introduction->setPlainText(QStr(r.intro));
    w->UGroup->setText(QStr(r.ugroup));
    w->title = r.title;
    // Set before the title box is filled, because that runs dtitleChange, which passes hid and gid
    // on to the members window.
    w->hid = r.hid;
    const group_flags& f = r.flags;
    if (w->is_chat) {
        w->ctitle->setText(QStr(r.title));
        const std::pair<ICheckBox*, bool> chat[] = {
            {w->c_private, f.isprivate},       {w->c_world_wide, f.isworld},   {w->c_persistent, f.ispersistent},
            {w->c_default_post, f.defaultpost}, {w->c_autosub, f.isautosub},   {w->c_auto_open, f.is_auto_open},
            {w->c_moderated, f.ismoderated},   {w->c_encrypted, f.isencrypted}};
        for (const auto& [box, on] : chat) box->setChecked(on);
    } else {
        w->dtitle->setText(QStr(r.title));
        w->usenet->setText(QStr(r.usenet));
        const std::pair<ICheckBox*, bool> disc[] = {
            {w->isprivate, f.isprivate},     {w->ismoderated, f.ismoderated}, {w->isworld, f.isworld},
            {w->ismusic, f.ismusic},         {w->iscomputers, f.iscomputers}, {w->isscience, f.isscience},
            {w->isfilm, f.isfilm},           {w->issocial, f.issocial},       {w->issports, f.issports},
            {w->isnntp, f.isnntp},           {w->ispull, f.ispull},           {w->ispullonly, f.ispullonly},
            {w->DefaultPost, f.defaultpost}, {w->AutoSub, f.isautosub},       {w->AutoOpen, f.is_auto_open}};
        for (const auto& [box, on] : disc) box->setChecked(on);
        // A reply without days keeps what the box shows, so a save does not refuse it.
        if (r.days) w->days->setEditText(QStr(*r.days));
        // A reference, so these values go into the shared capabilities, where a later ClearAll
        // reads them.
        TMain::capability_values& caps = TMain::Capabilities();
        caps.can_usenet = r.can_usenet;
        caps.can_pull = r.can_pull;
        caps.can_nntp_listen = r.can_nntp_listen;
        const ratings_box ratings = RatingsBox(r.ini_ratings, f.isratings);
        w->isratings->setEnabled(ratings.enabled);
        w->isratings->setChecked(ratings.checked);
    }
    // Runs after the ticks are set, as the auto-open boxes are enabled according to them.
    w->AutoSubEnabledCheck();
    w->GroupIDCaption();
    // Every setter above may have raised the flag, so it is cleared once the form matches the
    // server.
    w->changed = false;
}

// Copies the shown half of the form into one request. The gid goes along unchanged, so -1 asks for
// a new group and any other value names the one to change.
void TCreateGroup::SaveChanges() {
    CL_FN("TCreateGroup::SaveChanges");
    group_edit_form f;
    f.is_chat = is_chat;
    f.hid = hid;
    f.gid = gid;
    f.intro = StdStr(Introduction->toPlainText());
    f.ugroup = StdStr(UGroup->text());
    group_flags& g = f.flags;
    if (is_chat) {
        title = StdStr(ctitle->text());
        g.isprivate = c_private->isChecked();
        g.isworld = c_world_wide->isChecked();
        g.ispersistent = c_persistent->isChecked();
        g.defaultpost = c_default_post->isChecked();
        g.isautosub = c_autosub->isChecked();
        g.is_auto_open = c_auto_open->isChecked();
        g.ismoderated = c_moderated->isChecked();
        g.isencrypted = c_encrypted->isChecked();
    } else {
        // Checked before anything is posted: without a usable number the form stays as it is and
        // the button stays enabled for another try.
        const std::optional<int> d = DaysValue(StdStr(days->currentText()));
        if (!d) {
            // Any number the server took in its place would drop articles the user meant to keep.
            StatusText(status2, alang_get("The number of days to store items must be a positive number"), true);
            return;
        }
        f.days = *d;
        title = StdStr(dtitle->text());
        f.usenet = StdStr(usenet->text());
        // Pairs each flag with its box, so a new discussion option needs one entry here and one in
        // LoadGroupCallback.
        const std::pair<bool*, ICheckBox*> disc[] = {
            {&g.isprivate, isprivate},     {&g.ismoderated, ismoderated}, {&g.isworld, isworld},
            {&g.ismusic, ismusic},         {&g.iscomputers, iscomputers}, {&g.isscience, isscience},
            {&g.isfilm, isfilm},           {&g.issocial, issocial},       {&g.issports, issports},
            {&g.ispull, ispull},           {&g.isratings, isratings},     {&g.ispullonly, ispullonly},
            {&g.isnntp, isnntp},           {&g.defaultpost, DefaultPost}, {&g.isautosub, AutoSub},
            {&g.is_auto_open, AutoOpen}};
        for (const auto& [flag, box] : disc) *flag = box->isChecked();
    }
    f.title = title;
    TMain::Post(CreateGroupSaveArgs(f), status2, SaveCallback, this);
    // Off while the request is under way, so a second click cannot create the group twice;
    // SaveCallback turns it on again.
    CreateButton->setEnabled(false);
    StatusText(status2, alang_get("Saving Group Details"));
}

void TCreateGroup::SaveCallback(void* context, const std::string& header, const std::string& body) {
    TCreateGroup* w = editor_of(context);
    if (!w) return;
    // Comes before the checks, so a failed or refused save can be tried again.
    w->CreateButton->setEnabled(true);
    if (header.empty()) return;
    if (!Success2(body, w->status2)) return;
    // A first save learns its gid from the reply. Keeping it makes the next save change this group
    // and not create another. If the gid is still -1, the create counts as refused and the window
    // stays in its new-group state.
    if (w->gid == -1) {
        const std::string item = GetItem(body, "gid");
        const int id = WholeNumber(item);
        w->gid = id;
        w->GroupIDCaption();
        if (w->gid == -1) {
            LogErrorLine("Create new group should not give success and gid=[" + item + "]");
            StatusText2(w->status2, LangAnsiStringf("The %s Server would not create the group", CProgramName()));
            return;
        }
    }
    w->setWindowTitle(QStr(alang_get(w->is_chat ? "Modifying Chat Room" : "Modifying Discussion Group")));
    w->changed = false;
    w->MembersButton->setEnabled(true);
    w->GoToGroupButton->show();
    w->DeleteGroupButton->show();
    StatusText(w->status2, alang_get("Group Details Saved"));
    SetCaption(w->CreateButton, alang_get("Save Changes"));
    if (ui::TMainForm* main = ui::Main(); main && main->cons) main->cons->GroupSubReload();
    // Needs the gid stored above, and runs after the two buttons are shown so that the row is laid
    // out with them.
    w->DoCaptions();
}

// Only the answer 1, "&Yes", goes on; any other leaves the group alone.
void TCreateGroup::DeleteGroupButtonClick() {
    LogInfo("Delete Group Clicked");
    // "&No" first: the box's first button is the cautious answer (2), as every delete question here.
    if (TMain::ShowConfirm(this, alang_get("Delete this group?"), alang_get("&No"), alang_get("&Yes")) != 1) {
        LogInfo("Delete Aborted");
        return;
    }
    LogInfo("Doing Delete");
    // All four buttons are off while the delete is pending, so no save or second delete can cross
    // it.
    EnableButtons(false);
    TMain::Post(DeleteGroupArgs(gid), status2, DeleteGroupCallback, this);
}

void TCreateGroup::DeleteGroupCallback(void* context, const std::string& header, const std::string& body) {
    TCreateGroup* w = editor_of(context);
    if (!w) return;
    // Enabled before the reply is judged, so a refused delete leaves a working editor. Success3 is
    // given the header too, so there is no separate test for an empty one.
    w->EnableButtons(true);
    if (!Success3(header, body, w->status2)) return;
    StatusText(w->status2, alang_get("Group Deleted"));
    TMain::CloseWindowSoon(w);
}

// GetTitle reads the box, so the members window gets the title as typed, saved or not.
void TCreateGroup::MembersButtonClick() { TMain::NewMembersWindow(hid, gid, GetTitle(), is_chat); }

void TCreateGroup::GoToGroupButtonClick() {
    group g;
    ClearGroupStruct(g, false);
    g.hid = hid;
    g.gid = gid;
    g.is_chat = is_chat;
    // The title last loaded or handed to a save, not an edit still waiting in the box.
    g.title = title;
    TMain::ShowGroupWindow(g, false);
}

// Builds the menu from the present user groups, each item tagged with its index. A ugid of 7 named
// Staff reads "7 (Staff)", and choosing it puts the same text into the box.
void TCreateGroup::UGroupButtonMouseDown() {
    PopupClear();
    const std::vector<ugroup>& list = TMain_Menu::UGroups();
    for (size_t i = 0; i < list.size(); i++) {
        const std::string caption = std::to_string(list[i].ugid) + " (" + list[i].name + ")";
        MMenuItem* item = PopupAddOption(caption, [this](MMenuItem* sender) {
            // Fetched again at the click, since the list may have changed while the menu was open;
            // a tag beyond its end is ignored.
            const std::vector<ugroup>& now = TMain_Menu::UGroups();
            const int tag = GetMenuTag(sender);
            if (tag >= 0 && static_cast<size_t>(tag) < now.size())
                UGroup->setText(QStr(std::to_string(now[tag].ugid) + " (" + now[tag].name + ")"));
        });
        if (item) item->Tag = static_cast<int>(i);
    }
    PopupShowUnder(UGroupButton);
}

// Runs at each keystroke and keeps an open members window in step with the title. An empty title
// is passed on as "Unnamed Group".
void TCreateGroup::dtitleChange() {
    const std::string t = StdStr((is_chat ? ctitle : dtitle)->text());
    TMain::MembersTitleChange(hid, gid, t.empty() ? alang_get("Unnamed Group") : t);
    changed = true;
    DoCaptions();
}

std::string TCreateGroup::GetTitle() const {
    const std::string t = StdStr((is_chat ? ctitle : dtitle)->text());
    return t.empty() ? alang_get("Unnamed Group") : t;
}

void TCreateGroup::GroupIDCaption() {
    // Covers the -1 of a new group as well as 0, neither of which is shown as an ID.
    if (gid <= 0) {
        GroupID->hide();
        return;
    }
    SetCaption(GroupID, alang_get("Group ID:") + " " + std::to_string(gid));
    // The label was made 60 wide, so it is fitted to the text before it is shown.
    GroupID->adjustSize();
    GroupID->show();
    Panel2->update();
}

void TCreateGroup::EnableButtons(bool on) {
    for (IButton* b : {DeleteGroupButton, MembersButton, CreateButton, GoToGroupButton}) b->setEnabled(on);
}

// Only an administrator may use these boxes, and auto-open also needs its auto-subscribe box
// ticked. Only the enabled state changes: an auto-open tick stays set when its box is disabled and
// is still sent with a save.
void TCreateGroup::AutoSubEnabledCheck() {
    const bool admin = TMain::IsAdmin();
    AutoSub->setEnabled(admin);
    c_autosub->setEnabled(admin);
    AutoOpen->setEnabled(admin && AutoSub->isChecked());
    c_auto_open->setEnabled(admin && c_autosub->isChecked());
}

// Asks the members window to close first; if it refuses, the editor stays open too and the
// question about unsaved changes is not reached.
bool TCreateGroup::CanClose() {
    log("CreateGroup CanClose Stuff");
    if (!TMain::CloseMembersWindow(hid, gid)) return false;
    if (changed) {
        log("Confirming Close");
        // The one-argument question: "&Cancel Close" first, 1 only for "&Don't Save".
        if (TMain::ShowConfirm(this) != 1) return false;
    }
    return true;
}

void TCreateGroup::OpenStuff() { changed = false; }

// Fonts come first, then the texts, then DoCaptions, which measures and aligns controls and so
// needs both settled. The argument is not used.
void TCreateGroup::DoLang(bool) {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    menu_fix_font(MainMenu1);
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    search::MenuTitles(this);
    status_fix_font(status2);
    struct text_row {
        QWidget* control;
        const char* caption;
        const char* hint;
    };
    const char* private_text = "Private, only visible to specified users on the members page";
    const char* usenet_hint =
        "This name is used for forming the email address used to post articles to this discussion and for the "
        "optional news group name. Example name: halvex.jokes";
    // A null caption or hint leaves that part of the control alone: usenet gets only a hint, since
    // its text belongs to the user. Texts that depend on the kind or the gid are set again by
    // DoCaptions.
    const text_row rows[] = {
        {CreateButton, "Create/Modify", nullptr},
        {MembersButton, "Members", nullptr},
        {GoToGroupButton, "Go to Group", nullptr},
        {DeleteGroupButton, "Delete Group", nullptr},
        {GroupID, "Group ID", nullptr},
        {GroupBox4, "Introduction (Optional)", nullptr},
        {Label1, "Title", nullptr},
        {usenetLabel, "Optional NNTP news group name / Email name", usenet_hint},
        {usenet, nullptr, usenet_hint},
        {ispull, "Link to NNTP news group (NNTP name required)",
         "Link to NNTP news group so that articles posted to either are visible in the other (NNTP name required)"},
        {ispullonly, "Fetch articles from NNTP news group only (NNTP name required)",
         "Fetch articles from NNTP news group but don't send out articles (NNTP name required)"},
        {isnntp, "Make visible to NNTP protocol (NNTP name required)",
         "Makes this appear as a newsgroup so that articles can be read using any news reading program"},
        {ismoderated, "Moderated",
         "Articles are only visible to moderator users after a moderator has accepted the article"},
        {isprivate, private_text, "Only visible to specified users"},
        {isworld, "World wide", "Make visible to all users world wide"},
        {DefaultPost, "Default users can post to discussion", nullptr},
        {isratings, "Use Ratings",
         "Users can rate articles and choose only to see articles with minimum ratings above particular values"},
        {AutoSub, "Automatically subscribe new users", nullptr},
        {AutoOpen, "Automatically open discussion group window for new users", nullptr},
        {GroupBox1, "Categories", nullptr},
        {Label5, "Title", nullptr},
        {c_private, private_text, "Only visible to specified users"},
        {c_world_wide, "World wide", "Make Chat Room visible to all users world wide"},
        {c_persistent, "Persistent (non-persistent chat rooms that are empty will be deleted occasionally)",
         "Keep for as long as possible even when the room is empty, empty rooms may be removed on occasions"},
        {c_default_post, "Default users can post to chatroom", nullptr},
        {c_autosub, "Automatically subscribe new users", nullptr},
        {c_auto_open, "Automatically open chat room window for new users", nullptr},
        {c_moderated, "Moderated",
         "Messages are only visible to moderator users after a moderator has accepted the message"},
        {c_encrypted, "Encrypted",
         "all messages sent in the chat room are digitally signed and public key encrypted so that only present "
         "users can read them"},
        {UGroupLabel,
         "Private, only visible to members of this user group who are flagged as receiving messages in the user "
         "group",
         nullptr},
        {UGroupButton, ">>", nullptr},
    };
    for (const text_row& r : rows) {
        if (r.caption) SetCaption(r.control, alang_get(r.caption));
        if (r.hint) SetHint(r.control, r.hint);
    }
    // The numbers follow the order in which the constructor added the pages: General, then
    // Introduction.
    Tabs->setTabText(0, QStr(alang_get("General")));
    Tabs->setTabText(1, QStr(alang_get("Introduction (Optional)")));
    FixItemHeight(days);
    FontsFixMemo(Introduction);
    DoCaptions();
}

// Sets the texts that depend on the group's kind and gid, then lays out what their lengths affect.
// It is called again whenever either may have changed.
void TCreateGroup::DoCaptions() {
    if (!lang_do_change()) return;
    ICheckBox* cats[] = {issports, ismusic, iscomputers, isscience, isfilm, issocial};
    // Matched by position, so the order of cats must stay that of the controller's categories.
    for (int i = 0; i < 6; i++) SetCaption(cats[i], Controller().categories[i]);
    // The labels size to their texts, as auto-sized labels do.
    for (ILabel* l : {Label1, Label5, usenetLabel}) l->adjustSize();
    LabelControlAlign(Label1, dtitle);
    LabelControlAlign(Label5, ctitle);
    LabelControlAlign(usenetLabel, usenet);
    LabelSubEditAlign(GroupBox3, store_label, days, alang_get("Store items for %s days if disk space permits"));
    SetCaption(CreateButton, alang_get(is_chat ? "Create Chat Room" : "Create Discussion"));
    SetCaption(GoToGroupButton, alang_get(is_chat ? "Go To Chat Room Now" : "Go To Discussion Now"));
    SetCaption(DeleteGroupButton, alang_get(is_chat ? "Delete Chat Room" : "Delete Discussion"));
    // Must follow the kind's own caption above, which it replaces once the group has a number.
    if (gid > 0) SetCaption(CreateButton, alang_get("Save Changes"));
    for (IButton* b : {CreateButton, MembersButton, GoToGroupButton, DeleteGroupButton}) CheckControlFix(b);
    ControlsAlign({CreateButton, MembersButton, GoToGroupButton, DeleteGroupButton, GroupID});
    CheckControlFix(UGroupButton);
    // Places the button 8 from the right edge and gives the text box the rest less a gap of 5.
    // With a panel of 552 and a button of 30, the button sits at 514 and a box at x 8 is 501 wide.
    UGroupButton->move(IPanel1->width() - UGroupButton->width() - 8, UGroupButton->y());
    UGroup->resize(UGroupButton->x() - UGroup->x() - 5, UGroup->height());
}

namespace TMain {

// Returns the editor already open for the same hid and gid, brought to the front, or makes a new
// one. If either is -1 there is no group to match, so a new window is made. fill is called only
// for a new window, before it is shown.
TCreateGroup* NewCreateGroupWindow(int hid, int gid, bool is_chat, const std::function<void(TCreateGroup*)>& fill) {
    CL_FN("TMain::NewCreateGroupWindow");
    if (hid != -1 && gid != -1) {
        for (TCreateGroup* e : live_editors()) {
            if (e->hid != hid || e->gid != gid) continue;
            if (OpenWindow(e) < 0) e->show();
            e->raise();
            e->activateWindow();
            return e;
        }
    }
    auto* w = new TCreateGroup;
    w->NewWindow(is_chat);
    // Found by its group from now on, while its load is under way too.
    w->hid = hid;
    if (fill) fill(w);
    ui::TMainForm* main = ui::Main();
    // With no main window to hold it, the editor is shown on its own.
    if (!main) {
        w->show();
        return w;
    }
    main->AdoptWindow(w);
    const int opened = main->OpenWindow(w);
    // A negative result is no index into windows, so only a window that was really placed is
    // marked.
    if (opened >= 0) main->windows[static_cast<size_t>(opened)].wind_type = ui::kWindowGroupEditor;
    return w;
}

void ModifyGroupWindow(int hid, int gid, bool is_chat) {
    TCreateGroup* w = NewCreateGroupWindow(hid, gid, is_chat);
    // An editor already open for the group keeps what the user typed.
    if (w->gid != gid) w->ExistingGroup(gid);
}

// Returns a copy, so a caller may close editors while walking it; the pointers themselves do not
// keep a window alive.
std::vector<TCreateGroup*> CreateGroupWindows() { return live_editors(); }

}  // namespace TMain

}  // namespace cl
