/*
 * Runs a private talk window: the other side's lines on top, the user's own below, and a field to
 * send from. Finished lines and text still being typed come in through the AddMessage methods and
 * pass through SetFinalLines, which wraps them into list rows; the rows of unfinished text stand
 * last and are painted grey. The sides me and him hold the unwrapped text, so AddAllAgain can
 * rebuild the rows at a new width. Send posts a line and saying_timer posts the text being typed;
 * their replies reach static callbacks through a plain pointer, so the destructor has to cancel
 * them.
 */
#include "ui/talk/MivraTalk.h"

#include "core/args.h"
#include "core/colors.h"
#include "core/controller.h"
#include "core/lang.h"
#include "core/links.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/message_arrival.h"
#include "core/message_display.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/sizes.h"
#include "core/startconfig.h"
#include "core/times.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "core/userref.h"
#include "forms/appearance.h"
#include "forms/control.h"
#include "forms/dialogs.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/linkopen.h"
#include "forms/menustyle.h"
#include "forms/ownerdraw.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/scrollpage.h"
#include "forms/states.h"
#include "forms/status.h"
#include "forms/textprint.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "net/MivraConsManager.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainPrefs.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <ctime>

namespace cl {

namespace {

constexpr int kInputLimit = 240;  // typed characters
constexpr int kPasteLimit = 998;  // characters appended by one paste
constexpr int kBottomHeight = 127;
// The input row's design height, and where its buttons end in it.
constexpr int kInputHeight = 29, kInputButtonsBottom = 24;

// Null while there is no main window or it has no connection manager, so callers test the result
// before using it.
MivraConsManager* Cons() {
    ui::TMainForm* main = ui::Main();
    return main ? main->cons.get() : nullptr;
}

// False also when there is no manager; Send and SendCallback then take the path that reads the new
// lines from the reply.
bool CanListen(int hid) {
    MivraConsManager* m = Cons();
    return m && m->CanListen(hid);
}

std::string Text(const QLineEdit* edit) { return StdStr(edit->text()); }

// The list's items made like the kept ones: only changed rows are touched.
void SyncList(IListBox* list, const talk_list_items& items) {
    // With 5 rows and 3 wanted, rows 4 and 3 are deleted from the end; with 3 rows and 5 wanted,
    // three are compared and two added. takeItem gives up ownership, hence the delete.
    const int want = static_cast<int>(items.items.size());
    while (list->count() > want) delete list->takeItem(list->count() - 1);
    for (int i = 0; i < want; i++) {
        const QString text = QStr(items.items[static_cast<size_t>(i)]);
        if (i < list->count()) {
            if (list->item(i)->text() != text) list->item(i)->setText(text);
        } else {
            list->addItem(text);
        }
    }
    // Set last, when the rows it refers to exist and no later change can scroll the list.
    list->SetTopIndex(items.top);
}

// The reverse of SyncList: rows and scroll position as plain data, which cl::SetFinalLines can
// work on without the control.
talk_list_items ItemsOf(const IListBox* list) {
    talk_list_items items;
    for (int i = 0; i < list->count(); i++) items.items.push_back(StdStr(list->item(i)->text()));
    items.top = list->TopIndex();
    return items;
}

}  // namespace

// Builds the controls from top to bottom, connects them, then loads the preferences and fits the
// heights. The order counts: captions and fonts must be in place before heights are measured, and
// created_ is set at the very end.
TTalk::TTalk(QWidget* owner) : TIForm(owner) {
    setObjectName("Talk");
    setWindowTitle(QStr(alang_get("Talk")));
    HelpContext = 2300;
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    BuildMenus();
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    SetAlign(MainMenu1, alTop);
    // The height is the sum of the parts below the menu bar: 141 for the upper frame, 3 for the
    // splitter, 233 for the lower frame and 19 for the status bar make 396.
    SetClientSize(498, 396 + MainMenu1->height());

    status = MakeControl<IStatusBar>(this, "status", 0, 377, 498, 19);
    SetAlign(status, alBottom);
    he_said_panel = MakeControl<IGroupBox>(this, "he_said_panel", 0, 0, 498, 141);
    SetAlign(he_said_panel, alTop);
    Splitter1 = MakeControl<TSplitter>(this, "Splitter1", 0, 141, 498, 3);
    SetAlign(Splitter1, alTop);
    you_said_panel = MakeControl<IGroupBox>(this, "you_said_panel", 0, 144, 498, 233);
    SetAlign(you_said_panel, alClient);

    auto list_in = [](IGroupBox* box, const char* name) {
        auto* list = MakeControl<IListBox>(box, name, 0, 0, 100, 100);
        list->ItemHeight = 13;
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->setSpacing(0);
        layout->addWidget(list, 1);
        return list;
    };
    he_said = list_in(he_said_panel, "he_said");
    you_said = list_in(you_said_panel, "you_said");

    BottomPanel = MakeControl<IPanel>(you_said_panel, "BottomPanel", 0, 0, 498, kBottomHeight);
    // The list was added with stretch 1 and this panel has a fixed height, so the list takes up
    // whatever height is left in the frame.
    you_said_panel->layout()->addWidget(BottomPanel);
    auto* bottom = new QVBoxLayout(BottomPanel);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(2);
    BottomPanelInput = MakeControl<IPanel>(BottomPanel, "BottomPanelInput", 0, 0, 498, kInputHeight);
    BottomPanelInput->setFixedHeight(kInputHeight);
    bottom->addWidget(BottomPanelInput);
    auto* input_row = new QHBoxLayout(BottomPanelInput);
    input_row->setContentsMargins(0, 0, 0, 0);
    input_row->setSpacing(0);
    Panel1 = MakeControl<IPanel>(BottomPanelInput, "Panel1", 0, 0, 259, kInputHeight);
    input_row->addWidget(Panel1, 1);
    auto* edit_row = new QHBoxLayout(Panel1);
    edit_row->setContentsMargins(2, 4, 2, 4);
    submit_text = MakeControl<IEdit>(Panel1, "submit_text", 2, 4, 255, 21);
    edit_row->addWidget(submit_text);
    ButtonsPanel = MakeControl<IPanel>(BottomPanelInput, "ButtonsPanel", 259, 0, 239, kInputHeight);
    ButtonsPanel->setFixedWidth(239);
    input_row->addWidget(ButtonsPanel);
    submiIButton = MakeControl<IButton>(ButtonsPanel, "submiIButton", 4, 4, 75, 20);
    RefreshButton = MakeControl<IButton>(ButtonsPanel, "RefreshButton", 84, 4, 141, 20);
    NoDefaultButtons({submiIButton, RefreshButton});
    auto box = [this, bottom](const char* name) {
        auto* b = MakeControl<ICheckBox>(BottomPanel, name, 4, 0, 480, 17);
        bottom->addWidget(b);
        return b;
    };
    alwaystop = box("alwaystop");
    FocusCheck = box("FocusCheck");
    TalkPlaySound = box("TalkPlaySound");
    ShowTyping = box("ShowTyping");
    bottom->addStretch(1);
    // A menu item toggles its box, whose click stores and saves.
    const std::pair<QAction*, ICheckBox*> toggles[] = {
        {OnTopMenu, alwaystop}, {NotifyMenu, FocusCheck}, {ShowMyTypingMenu, ShowTyping}, {PlaySoundMenu, TalkPlaySound}};
    // The init-capture copies the pointer out of the structured binding, which a lambda could not
    // capture directly before C++20; it also outlives the local array.
    for (const auto& [action, check] : toggles)
        connect(action, &QAction::triggered, this, [this, b = check] {
            if (menu_updating) return;
            b->setChecked(!b->isChecked());
            // Called by hand because setChecked does not emit clicked, the signal the boxes are
            // connected to.
            OptionBoxClicked(b);
        });
    // This setting has no check box, so the item flips the preference itself; View1Click sets the
    // tick from it when the menu next opens.
    connect(NotifyPartialMenu, &QAction::triggered, this, [this] {
        if (menu_updating) return;
        Prefs().talk_notify_partial_typing = !Prefs().talk_notify_partial_typing;
        Prefs().ServerSavePrefs();
    });
    connect(ShowOptionsMenu, &QAction::triggered, this, [this] {
        if (!menu_updating) ShowOptionsMenuClick();
    });

    saying_timer = NewTTimer2(this, __FILE__, __LINE__);
    saying_timer->setInterval(500);
    connect(saying_timer, &QTimer::timeout, this, [this] { SendSayingTime(); });

    // typing_count is read at each paint, not stored here, so a row turns from grey to normal as
    // soon as the count drops and the list repaints.
    he_said->OnDrawItem = [this](QPainter& c, int i, const QRect& r, bool) {
        SaidDrawItem(he_said, him.typing_count, c, i, r);
    };
    you_said->OnDrawItem = [this](QPainter& c, int i, const QRect& r, bool) {
        SaidDrawItem(you_said, me.typing_count, c, i, r);
    };
    // A double click on a row with a link goes to the link; on a row without one it opens the
    // other user's window. The user's own list below has only the link part.
    connect(he_said, &QListWidget::itemDoubleClicked, this, [this] {
        if (!LinkCheck(he_said)) UserWindow(talk_to);
    });
    connect(you_said, &QListWidget::itemDoubleClicked, this, [this] { LinkCheck(you_said); });
    connect(submiIButton, &QPushButton::clicked, this, [this] { Send(); });
    connect(RefreshButton, &QPushButton::clicked, this, [this] { ReconnectExecute(); });
    for (ICheckBox* b : {alwaystop, FocusCheck, TalkPlaySound, ShowTyping})
        connect(b, &QCheckBox::clicked, this, [this, b] { OptionBoxClicked(b); });
    // Mouse events over the rows arrive at the list's viewport, not at the list, so the viewport
    // needs the filter too.
    for (QWidget* w : {static_cast<QWidget*>(submit_text), static_cast<QWidget*>(he_said), he_said->viewport(),
                       static_cast<QWidget*>(he_said_panel)})
        w->installEventFilter(this);

    OnShow = [this] {
        log("TTalk showing");
        // Makes the next FormActivate put the focus in the input field once, so later activations
        // leave the focus where the user had it.
        just_shown = true;
        // The controls have the form's font only now.
        SetBottomPanelHeight();
    };
    OnActivate = [this] { FormActivate(); };

    // FormCreate.
    created_at = ClientNow();
    KestrumFormCreate(this, true);
    SetSizeable(true);
    // No shorter than its panels: at a large font on a small screen its page scrolls.
    KeepsAlignedLeastHeight(this);
    MessageCreateParams(this);
    TMain::RegisterStatus(status);
    connected = true;
    const TPreferences& p = Prefs();
    menu_updating = true;
    alwaystop->setChecked(p.talk_on_top2);
    FocusCheck->setChecked(p.notify_talks);
    TalkPlaySound->setChecked(p.talk_play_sound);
    ShowTyping->setChecked(p.talk_show_typing);
    menu_updating = false;
    // Done before the window is first shown: changing a window flag on a visible widget hides it
    // until it is shown again.
    if (p.talk_on_top2) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    DoLang();
    // The bar is as high as its captions in the font the language gave.
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    // Runs after the bar's height is settled, because the panels below are placed from it.
    AlignChildren(this);
    AddStayOnTopSystemMenu(this);
    SetBottomPanelHeight();
    // From here on resizeEvent and changeEvent may work on the lists and panels; before this they
    // could meet controls that have not been made.
    created_ = true;
}

TTalk::~TTalk() {
    // FormDestroy: no reply reaches the window after this.
    DeleteTimer(saying_timer);
    saying_timer = nullptr;
    // These are the same pairs of function and pointer that Post was given. Both callbacks cast
    // the pointer back to a TTalk, so one that ran after this would use freed memory.
    if (MivraConsManager* m = Cons()) {
        m->CancelConnectionWithCallback({SendCallback, this}, false);
        m->CancelConnectionWithCallback({SendSayingCallback, this}, false);
    }
}

void TTalk::BuildMenus() {
    // Captioned at once: the bar's height comes from its captions.
    auto menu = [this](const char* name, const char* caption) {
        QMenu* m = MainMenu1->addMenu(QStr(alang_get(caption)));
        m->setObjectName(name);
        return m;
    };
    File1 = menu("File1", "&File");
    Edit1 = menu("Edit1", "&Edit");
    View1 = menu("View1", "&Options");
    Windows1 = menu("Windows1", "&Windows");
    Help1 = menu("Help1", "&Help");
    auto item = [this](const char* name, const QKeySequence& key) {
        QAction* a = View1->addAction(QString());
        a->setObjectName(name);
        a->setCheckable(true);
        a->setShortcut(key);
        // The window holds the action as well as the menu, so its shortcut is tied to the window
        // too.
        addAction(a);
        return a;
    };
    OnTopMenu = item("OnTopMenu", QKeySequence(Qt::CTRL | Qt::Key_T));
    View1->addSeparator();
    NotifyMenu = item("NotifyMenu", QKeySequence(Qt::CTRL | Qt::Key_N));
    NotifyPartialMenu = item("NotifyPartialMenu", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    ShowMyTypingMenu = item("ShowMyTypingMenu", QKeySequence(Qt::CTRL | Qt::Key_O));
    View1->addSeparator();
    PlaySoundMenu = item("PlaySoundMenu", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    View1->addSeparator();
    ShowOptionsMenu = item("ShowOptionsMenu", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(View1, &QMenu::aboutToShow, this, [this] { View1Click(); });
}

void TTalk::log(const std::string& text) { LogDebug("TALK:%s", text.c_str()); }

// ---- What the controller calls.

void TTalk::ClearAll() {
    ClearMessages();
    submit_text->clear();
    // A tick still pending would find the emptied field different from last_saying_sent and could
    // post it as typing.
    saying_timer->stop();
}

void TTalk::SetTalkTo(const user& u) {
    // talk_to is set first, since the titles here and the check box caption made in DoCaptions
    // take the name from it.
    talk_to = u;
    setWindowTitle(QStr(LangAnsiStringf("Talk with %s", u.display.c_str())));
    he_said_panel->setTitle(QStr(LangAnsiStringf("%s said", u.display.c_str())));
    log("Setting talk to =" + UserString(u));
    DoCaptions();
}

void TTalk::AddMessageMe(int line, const std::string& text) {
    // A line that TakeTalkLine refuses adds neither a transcript entry nor rows.
    if (!TakeTalkLine(me, line, text)) return;
    transcript.push_back(Controller().own_user.display + ": " + text);
    SetFinalLines(you_said, text, me.typing_count, true, true);
}

void TTalk::AddMessageHim(int line, const std::string& text) {
    if (line <= him.last_line) return;
    // Lines that arrive while the window is new make no sound: with created_at at 100, one at 102
    // is silent and one at 103 beeps.
    if (Prefs().talk_play_sound && ClientNow() - 2 > created_at) TMain::MyBeep();
    if (!text.empty() && !IsAbsenceNotice(text)) TalkNotify(false);
    TakeTalkLine(him, line, text);
    // The number and the length: what was said stays out of the log.
    log("him said " + std::to_string(line) + " [" + std::to_string(text.size()) + " characters]");
    transcript.push_back(talk_to.display + ": " + text);
    SetFinalLines(he_said, text, him.typing_count, true, true);
}

void TTalk::AddMessageMeSaying(const std::string& text) {
    me.typing = text;
    SetFinalLines(you_said, text, me.typing_count, false, true);
}

void TTalk::AddMessageHimSaying(const std::string& text) {
    // Compared before typing is overwritten: the same unfinished text arriving again gives no
    // second notice.
    if (text != him.typing) TalkNotify(true);
    him.typing = text;
    SetFinalLines(he_said, text, him.typing_count, false, true);
}

void TTalk::ClearMessages() {
    he_said->clear();
    you_said->clear();
    ClearTalkSides(me, him, transcript);
}

void TTalk::TalkFailure(const std::string& text) {
    log("Failure : " + text);
    StatusText(status, LangAnsiStringf("Lost Connection to %s Server", CProgramName()));
    StatusText2(status, text);
    // Both flags change before FileMenuItems reads them; with both false it shows the Reconnect
    // button and enables it.
    connected = reconnecting = false;
    SendEnabled(false);
    FileMenuItems();
}

void TTalk::SetConnected(bool on) {
    // The status is cleared only on the change from lost to connected, so calls made while already
    // connected leave a text such as "Message sent" standing.
    if (!connected && on) {
        StatusText(status, "");
        StatusText2(status, "");
    }
    connected = on;
    SendEnabled(on);
    FileMenuItems();
}

// While connected this only asks for the talk's news. Otherwise it starts listening again and sets
// reconnecting before FileMenuItems runs, which keeps the button disabled during the attempt.
void TTalk::ReconnectToTalk() {
    ui::TMainForm* main = ui::Main();
    if (connected) {
        if (main) main->RefreshTalkNow(hid, tid);
        return;
    }
    reconnecting = true;
    if (main) main->TalkListen(hid, tid, 0);
    StatusText(status, alang_get("Reconnecting..."));
    StatusText2(status, "");
    FileMenuItems();
}

// Serves the button and the menu item. When not connected it passes only hid to the main window
// and changes no state here, unlike ReconnectToTalk.
void TTalk::ReconnectExecute() {
    ui::TMainForm* main = ui::Main();
    if (!main) return;
    if (connected)
        main->RefreshTalkNow(hid, tid);
    else
        main->ReconnectOn(hid);
}

// TalkNotify adds the notice and FormActivate removes it with this same text, so both have to
// build it here; a different wording in one of them would name another notice.
std::string TTalk::FocusMessage() const {
    return LangAnsiStringf("Something said in private talk with %s", talk_to.display.c_str());
}

// One placement that all talk windows share, in the account's live block.
void TTalk::SavePrefs() {
    // Without a block there is nowhere to store the placement, and nothing is saved.
    if (local_prefs* p = TMain_Menu::LocalPrefsBlock()) TMain::SaveWinInfo(this, p->talk_window);
}

// Field and button change together because each is tested elsewhere: Send looks at the button,
// DoPaste at the field.
void TTalk::SendEnabled(bool on) {
    submit_text->setEnabled(on);
    submiIButton->setEnabled(on);
}

// ---- Sending.

void TTalk::Send() {
    // Enter calls this directly from eventFilter, so the button's state has to be tested here; a
    // disabled button alone would stop only clicks.
    if (!connected || submit_text->text().isEmpty() || !submiIButton->isEnabled()) return;
    std::string args;
    AddArgs(args, "cmd", "cmd_talk_say");
    AddArgs(args, "tid", tid);
    AddArgs(args, "message", Text(submit_text));
    AddArgs(args, "this_id", request_counter++);
    // A listening window gets its lines by that route, so the reply need not carry them. Otherwise
    // SendCallback takes them from the reply.
    if (CanListen(hid)) AddArgs(args, "no_data_response", "true");
    StatusText(status, alang_get("Sending message"));
    // Stopped before the field is emptied, or a tick could report the empty field as typing. The
    // sending flag then keeps SendSayingCallback from starting the timer again before this post is
    // answered.
    saying_timer->stop();
    sending = true;
    LogInfo("Talk Posting to %d", hid);
    // Kept before the field is cleared, so that SendCallback can put the line back if the post
    // fails.
    line_being_sent = Text(submit_text);
    submit_text->clear();
    MySetFocus(submit_text);
    if (MivraConsManager* m = Cons()) m->Post(hid, args, status, {SendCallback, this});
}

void TTalk::SendCallback(void* self, const std::string& header, const std::string& body) {
    auto* t = static_cast<TTalk*>(self);
    LogInfo("Talk Send Callback");
    t->sending = false;
    // The connection may have been lost while the post was out; the controls then stay as
    // TalkFailure left them.
    if (t->connected) t->SendEnabled(true);
    // An empty header means no reply came. It is tested first, so Success2 sees the body only when
    // there was a reply and the window is still connected.
    if (!header.empty() && t->connected && Success2(body, t->status)) {
        StatusText(t->status, alang_get("Message sent"));
        if (!CanListen(t->hid)) {
            t->log("Calling the group items success");
            if (MivraConsManager* m = Cons()) m->GroupItemsSuccess(t->hid, t->tid, false, header, body);
        }
        // The field was emptied by Send, so the next tick compares two empty texts and posts
        // nothing. If "he" was typed meanwhile, it differs and is posted.
        t->last_saying_sent.clear();
        t->saying_timer->start();
        return;
    }
    // The unsent line comes back unless something new was typed meanwhile.
    if (t->submit_text->text().isEmpty()) {
        t->submit_text->setText(QStr(t->line_being_sent));
        // Puts the cursor at the end, so typing goes on after the restored line.
        t->submit_text->setCursorPosition(static_cast<int>(t->submit_text->text().size()));
    }
}

void TTalk::SendSayingTime() {
    // Stopping first makes each start good for one tick. If the text is unchanged nothing restarts
    // the timer, and it rests until the next key, paste or answered post.
    saying_timer->stop();
    if (Text(submit_text) != last_saying_sent) SendSaying();
}

void TTalk::SendSaying() {
    // Typing is shared only while the preference allows it, and it is asked at each post, so
    // switching it off takes effect at the next tick.
    if (!connected || !Prefs().talk_show_typing) return;
    std::string args;
    AddArgs(args, "cmd", "cmd_talk_saying");
    AddArgs(args, "tid", tid);
    AddArgs(args, "this_id", request_counter++);
    AddArgs(args, "message", Text(submit_text));
    // Noted when posted, not when answered, so a tick that comes while the request is out does not
    // post the same text again.
    last_saying_sent = Text(submit_text);
    if (MivraConsManager* m = Cons()) m->Post(hid, args, nullptr, {SendSayingCallback, this});
}

void TTalk::SendSayingCallback(void* self, const std::string& header, const std::string& body) {
    auto* t = static_cast<TTalk*>(self);
    // Whether it was taken, not what it repeats: that is typed text.
    std::string reply = body;
    const bool taken = !header.empty() && Success(reply);
    LogInfo("SendSayingCallback(%s,%s)", header.empty() ? "no reply" : "reply", taken ? "taken" : "refused");
    // Starting again after a taken reply lets the next tick pick up what was typed while the
    // request was out. After a refusal the timer waits for the next key.
    if (taken && !t->sending) t->saying_timer->start();
}

// ---- The lists.

void TTalk::SetFinalLines(IListBox* list, const std::string& text, int& typing_count, bool finished, bool lock) {
    // Turns painting off while rows change. A caller that has already done so passes lock as
    // false, because the last line here would turn painting on again too early.
    if (lock) list->setUpdatesEnabled(false);
    StringArray wrapped;
    // Wraps to the list's width less 20, in the list's own font, so rows fit only the width they
    // were made for; resizeEvent therefore has them made anew.
    cl::SplitDataToLines(text, list->width() - 20, QFontMetrics(list->font()), wrapped, false, 0, false);
    talk_list_items items = ItemsOf(list);
    // The cl:: is needed: inside the class the plain name would find this method instead of the
    // function in the namespace.
    cl::SetFinalLines(items, wrapped, typing_count, finished);
    SyncList(list, items);
    if (lock) list->setUpdatesEnabled(true);
}

// Rebuilds the rows from the unwrapped lines of both sides. Finished lines go in first and
// unfinished text after them, as the grey rows must be the last ones.
void TTalk::AddAllAgain() {
    for (auto [list, side] : {std::pair{he_said, &him}, std::pair{you_said, &me}}) {
        list->setUpdatesEnabled(false);
        list->clear();
        // The rows it counted are gone; an old count would make the first line added treat
        // finished rows as unfinished ones.
        side->typing_count = 0;
        for (const std::string& line : side->lines) SetFinalLines(list, line, side->typing_count, true, false);
        if (!side->typing.empty()) SetFinalLines(list, side->typing, side->typing_count, false, false);
        list->setUpdatesEnabled(true);
    }
}

// Paints a row in up to three pieces: the text before its first link, the link in its own colour,
// and the rest.
void TTalk::SaidDrawItem(IListBox* list, int typing_count, QPainter& canvas, int index, const QRect& r) {
    LogInfo("Drawing ind %d,%d", index, typing_count);
    LogDebug("Index=%d count=%d topindex=%d grey_num=%d", index, list->count(), list->TopIndex(), typing_count);
    const bool selected = list->Selected(index);
    // Comes before the fill and the text colour, which are both read back from the canvas below.
    ListBoxColorFix(canvas, selected, list, r);
    if (index < 0 || index >= list->count() || index < list->TopIndex()) return;
    canvas.fillRect(r, canvas.brush());
    // The last typing_count rows are unfinished text: of 10 rows with a count of 2, rows 8 and 9
    // are grey. A count of 0 gives a limit of 10, so none is.
    const bool grey = index >= list->count() - typing_count;
    const QColor colour = grey ? QColorOf(ColorUnimportantText(), list) : canvas.pen().color();
    std::string before = StdStr(list->item(index)->text()), link, after;
    const bool has_link = SplitAtFirstLink(before, link, after);
    const QFontMetrics metrics(canvas.font());
    // drawText at a point wants the baseline, not the top. A row 13 high with ascent 10 and
    // descent 3 gives (13 + 10 - 3) / 2 = 10, which centres the text.
    const int baseline = r.top() + (r.height() + metrics.ascent() - metrics.descent()) / 2;
    int x = r.left() + 2;
    canvas.setPen(colour);
    canvas.drawText(x, baseline, QStr(before));
    if (!has_link) return;
    // Each piece starts where the one before it ends, so x grows by the advance of the text just
    // drawn.
    x += metrics.horizontalAdvance(QStr(before));
    canvas.setPen(QColorOf(ColorHyperlinks(), list));
    canvas.drawText(x, baseline, QStr(link));
    x += metrics.horizontalAdvance(QStr(link));
    canvas.setPen(colour);
    canvas.drawText(x, baseline, QStr(after));
}

// Returns whether the current row held a link, which is how the double click on the upper list
// decides between the link and the user's window. As in the drawing, only the row's first link
// counts.
bool TTalk::LinkCheck(IListBox* list) {
    const int i = list->ItemIndex();
    if (i < 0 || i >= list->count()) return false;
    const std::string link = FindFirstLink(StdStr(list->item(i)->text()));
    if (link.empty()) return false;
    // Only web, ftp and mail links open, each after the confirmation; a path is shown only.
    dolink(LinkAddScheme(link));
    return true;
}

// A notice needs the check box ticked and this window inactive; for unfinished text it also needs
// the separate preference for partial typing.
void TTalk::TalkNotify(bool partial) {
    if (!FocusCheck->isChecked()) return;
    if (partial && !Prefs().talk_notify_partial_typing) return;
    if (isActiveWindow()) return;
    const std::string text = FocusMessage();
    // The length only: the name is the user's, not what was said.
    LogDebug("focus - AddMsg(%d characters)", static_cast<int>(text.size()));
    TMain_Menu::AddFocusChat(hid, 0, tid, text);
}

// ---- Clipboard.

void TTalk::CopyMessageToClipboard() {
    LogInfo("CopyMessageToClipboard()");
    // Only the list that has the focus is copied from; with the focus in the input field nothing
    // happens.
    QWidget* active = focusWidget();
    for (IListBox* list : {he_said, you_said}) {
        if (active != list) continue;
        const int i = list->ItemIndex();
        if (i >= 0 && i < list->count()) SetClipboardText(StdStr(list->item(i)->text()));
    }
}

void TTalk::DoPaste() {
    // Limits what one paste adds, not the whole field: 200 characters typed and 2000 on the
    // clipboard give 200 + 998 = 1198. The text goes to the end, wherever the cursor is.
    QString text = QApplication::clipboard()->text().left(kPasteLimit);
    if (!submit_text->isEnabled()) return;
    submit_text->setText(submit_text->text() + text);
    // The key filter returns right after a paste, before its own start of the timer, so the timer
    // is started here.
    if (!saying_timer->isActive()) saying_timer->start();
}

// ---- Options.

void TTalk::OptionBoxClicked(ICheckBox* b) {
    // Asks whether the window itself is visible, so the menu items still work while the row of
    // check boxes is hidden.
    if (!isVisible()) return;
    TPreferences& p = Prefs();
    const bool on = b->isChecked();
    if (b == alwaystop) {
        if (on)
            MakeTopMost(this);
        else
            MakeNotTopMost(this);
        p.talk_on_top2 = on;
        p.ServerSavePrefs();
        // The main window is told which window made the change as well as the new value.
        if (ui::TMainForm* main = ui::Main()) main->StayOnTopPrefChanged(this, on);
        return;
    }
    if (b == FocusCheck) p.notify_talks = on;
    if (b == TalkPlaySound) p.talk_play_sound = on;
    if (b == ShowTyping) p.talk_show_typing = on;
    p.ServerSavePrefs();
}

// Changes only the tick: setChecked does not emit clicked, so no preference is stored and
// OptionBoxClicked does not run.
void TTalk::SetOnTopBox(bool on) {
    menu_updating = true;
    alwaystop->setChecked(on);
    menu_updating = false;
}

// Runs each time the menu is about to open. The ticks come from the preferences, since a shortcut
// toggles an item's own tick and two of the items have no check box to copy.
void TTalk::View1Click() {
    const TPreferences& p = Prefs();
    menu_updating = true;
    OnTopMenu->setChecked(p.talk_on_top2);
    NotifyMenu->setChecked(p.notify_talks);
    NotifyPartialMenu->setChecked(p.talk_notify_partial_typing);
    ShowMyTypingMenu->setChecked(p.talk_show_typing);
    PlaySoundMenu->setChecked(p.talk_play_sound);
    ShowOptionsMenu->setChecked(p.talk_show_checkboxes);
    menu_updating = false;
}

void TTalk::ShowOptionsMenuClick() {
    Prefs().talk_show_checkboxes = !Prefs().talk_show_checkboxes;
    Prefs().ServerSavePrefs();
    SetBottomPanelHeight();
}

// Shrunk to the input row, the panel hides its check boxes. The input row
// is as high as its field and buttons at the font in use, and the panel as
// its rows: at their design heights a larger font cut the field and Send.
void TTalk::SetBottomPanelHeight() {
    const bool shown = Prefs().talk_show_checkboxes;
    const QMargins edit = Panel1->layout()->contentsMargins();
    // The field needs its own height plus the margins of 4 above and 4 below: a field 27 high
    // makes the row 35.
    int row = std::max(kInputHeight, submit_text->sizeHint().height() + edit.top() + edit.bottom());
    // Keeps the 29 - 24 = 5 below the buttons that the design has. A button at 4 and 20 high gives
    // 29; one 28 high gives 37.
    for (const QWidget* b : {submiIButton, RefreshButton})
        row = std::max(row, b->y() + b->height() + kInputHeight - kInputButtonsBottom);
    BottomPanelInput->setFixedHeight(row);
    for (ICheckBox* b : {alwaystop, FocusCheck, TalkPlaySound, ShowTyping}) b->setVisible(shown);
    // The boxes were just shown or hidden, so the sizes the layout remembers must be dropped
    // before its minimum is read.
    BottomPanel->layout()->invalidate();
    BottomPanel->setFixedHeight(shown ? std::max(kBottomHeight, BottomPanel->layout()->minimumSize().height()) : row);
    // The window no lower than its bars and the other side's list take with
    // the "You said" frame at its least: kept at its design height, the frame
    // cut the rows it holds.
    you_said_panel->layout()->invalidate();
    const int least = MainMenu1->height() + he_said_panel->height() + Splitter1->height() +
                      you_said_panel->minimumSizeHint().height() + status->height();
    setMinimumHeight(least);
    // Only ever grows the window; when the options are hidden again it keeps its height.
    if (height() < least) resize(width(), least);
}

// ---- Menus and activation.

void TTalk::FileMenuItems() {
    // The window's own items, made once: "Save Transcript", then "Reconnect" while not connected.
    if (!SaveTranscriptItem) {
        SaveTranscriptItem = MakeMenu(this, alang_get("Save Transcript"), [this](MMenuItem*) { SaveExecute(); }, 'S', true);
        ReconnectItem = MakeMenu(this, alang_get("Reconnect"), [this](MMenuItem*) { ReconnectExecute(); }, 'R', true);
    }
    // Set at each call, not only when the items are made, so they follow a change of language.
    SaveTranscriptItem->setText(QStr(alang_get("Save Transcript")));
    ReconnectItem->setText(QStr(alang_get("Reconnect")));
    TMain::GetFileMenuItemsWith(File1, SaveTranscriptItem, connected ? nullptr : ReconnectItem);
    SetCaption(RefreshButton, alang_get("Reconnect"));
    RefreshButton->setVisible(!connected);
    RefreshButton->setEnabled(!connected && !reconnecting);
    // The button may just have appeared, disappeared or changed its caption, so the buttons are
    // aligned again there.
    DoCaptions();
}

void TTalk::FormActivate() {
    log("TTalk Activating");
    GetMenuItems(Edit1, Windows1, Help1);
    FileMenuItems();
    if (just_shown) {
        MySetFocus(submit_text);
        just_shown = false;
    }
    // The user is now looking at the talk, so the notice TalkNotify may have added is taken back,
    // named by the same values.
    TMain_Menu::RemoveFocusChatMessage(hid, 0, tid, FocusMessage());
}

void TTalk::SaveExecute() {
    const std::time_t now = std::time(nullptr);
    // Time and date both come from this single reading, so they cannot fall on different sides of
    // midnight.
    const std::tm local = MvLocalTime(now);
    std::string text = LangAnsiStringf("Transcript of talk session with %s at %s on %s", talk_to.display.c_str(),
                                       TimeString(local).c_str(), DateString(local).c_str());
    text += "\r\n\r\n";
    // Text still being typed on either side is passed along with the finished lines.
    text += TranscriptBody(transcript, talk_to.display, him.typing, Controller().own_user.display, me.typing);
    const std::string proposed =
        LangAnsiStringf("%s transcript.txt", SafeFileNamePart(talk_to.display).c_str());
    const std::string path = MySaveDialog(this, proposed, "txt");
    // An empty path means no file was chosen, and nothing is written.
    if (!path.empty()) SaveFileWithErrorBox(path, text, true);
}

// ---- Language.

void TTalk::DoLang(bool) {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    // Row heights depend on the font, so they are fitted after lang_fix_font.
    FixItemHeight(he_said);
    FixItemHeight(you_said);
    SetCaption(submiIButton, alang_get("&Send"));
    SetCaption(RefreshButton, alang_get("&Check for new messages"));
    SetCaption(alwaystop, alang_get("Keep this window on top of other windows"));
    SetCaption(FocusCheck, alang_get("Notify me when anything is said while I don't have this window focussed"));
    SetCaption(TalkPlaySound, alang_get("Play sound when anything is said"));
    SetCaption(ShowTyping, alang_get("Allow other users to see text as you type it"));
    you_said_panel->setTitle(QStr(alang_get("You said")));
    status_fix_font(status);
    // The menus keep the system's drawing, as the other windows' bars do: the
    // owner-drawn style measures a bar's captions too narrow.
    File1->setTitle(QStr(alang_get("&File")));
    Edit1->setTitle(QStr(alang_get("&Edit")));
    View1->setTitle(QStr(alang_get("&Options")));
    Windows1->setTitle(QStr(alang_get("&Windows")));
    Help1->setTitle(QStr(alang_get("&Help")));
    OnTopMenu->setText(QStr(alang_get("Keep this window on top of other windows")));
    NotifyMenu->setText(
        QStr(alang_get("Notify me when anything is said while I don't have this window focussed")));
    NotifyPartialMenu->setText(
        QStr(alang_get("Notify me when anything is partially typed while I don't have this window focussed")));
    ShowMyTypingMenu->setText(QStr(alang_get("Allow other users to see text as you type it")));
    PlaySoundMenu->setText(QStr(alang_get("Play sound when anything is said")));
    ShowOptionsMenu->setText(QStr(alang_get("Show checkbox options in the bottom of this window")));
    // Comes after the captions above: it replaces the general wording of ShowTyping with the one
    // that names the other user, and aligns the buttons to their new captions.
    DoCaptions();
}

void TTalk::DoCaptions() {
    if (!lang_do_change()) return;
    SetCaption(ShowTyping, LangAnsiStringf("Allow %s to see text as you type it", talk_to.display.c_str()));
    PanelControlsAlign(ButtonsPanel, {submiIButton, RefreshButton});
}

// ---- Events.

bool TTalk::eventFilter(QObject* watched, QEvent* e) {
    if (watched == submit_text && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Send();
            return true;
        }
        // Tested before the length limit, so a paste is taken by DoPaste whatever the field
        // already holds.
        if (key->matches(QKeySequence::Paste)) {
            DoPaste();
            return true;
        }
        // The limit holds for typing only: pasted text may go past it.
        const QString typed = key->text();
        // Keys without printable text, such as Backspace and the arrows, pass. Selected text is
        // not counted because typing replaces it: a field of 240 with 10 selected counts as 230
        // and takes the key, with none selected it beeps.
        if (!typed.isEmpty() && typed[0].isPrint() &&
            submit_text->text().size() - submit_text->selectedText().size() >= kInputLimit) {
            TMain::MyBeep();
            return true;
        }
        // A running timer is left alone, so steady typing cannot put the post off: keys at 0, 200
        // and 400 ms share the tick at 500 ms. The field gets this key only after the filter
        // returns, but the tick reads it later.
        if (!saying_timer->isActive()) saying_timer->start();
        return false;
    }
    if (e->type() == QEvent::MouseButtonPress && (watched == he_said->viewport() || watched == he_said_panel)) {
        auto* mouse = static_cast<QMouseEvent*>(e);
        if (mouse->button() == Qt::RightButton) {
            auto* control = static_cast<QWidget*>(watched);
            // The position is relative to the control clicked, the viewport or the frame, which is
            // why that control is passed with it.
            const QPoint at = mouse->position().toPoint();
            UserPopup(talk_to, status, control, at.x(), at.y());
            return true;
        }
    }
    if (e->type() == QEvent::MouseButtonDblClick && watched == he_said_panel) {
        UserWindow(talk_to);
        return true;
    }
    return TIForm::eventFilter(watched, e);
}

void TTalk::changeEvent(QEvent* e) {
    TIForm::changeEvent(e);
    // After the form has scaled its controls to the new font.
    if (e->type() == QEvent::FontChange && created_) SetBottomPanelHeight();
}

void TTalk::resizeEvent(QResizeEvent* e) {
    TIForm::resizeEvent(e);
    // Only the new width matters for the wrapping, but each resize rebuilds both lists from the
    // sides.
    if (created_) AddAllAgain();
}

}  // namespace cl
