/*
 * Builds the window in which a group article is written, answered or edited, and carries it
 * through to the server. The entry functions at the end create a window with NewCompose, fill it
 * and show it with OpenCompose. Posting and saving a draft while connected both go through
 * PostMessageDo, whose answer arrives in the static PostCallback; that either gives the window
 * back to the user or closes it. The fields article_number, edit_mode, draft_mid and save_draft
 * decide what the request means, so they must be right before it is sent.
 */
#include "ui/discussions/MivraComposeMessage.h"

#include "core/address.h"
#include "core/compose.h"
#include "core/controller.h"
#include "core/group_reply.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_arrival.h"
#include "core/message_cleanup.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/sizes.h"
#include "core/text.h"
#include "core/textconv.h"
#include "core/times.h"
#include "core/trace.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/menustyle.h"
#include "forms/qtext.h"
#include "DComponents/DAttachmentsBox.h"
#include "DComponents/IListBox.h"
#include "forms/status.h"
#include "forms/wutil.h"
#include "net/cons_calls.h"
#include "net/connection_state.h"
#include "ui/common/LocalDrafts.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainPrefs.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <ctime>

namespace cl::ui {

namespace {

std::string T(const char* english) { return alang_get(english); }
QString Q(const std::string& s) { return QStr(s); }
std::string S(const QString& s) { return StdStr(s); }

template <typename W>
W* Named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

// The one placement record all compose windows share in this run.
window_placement& ComposePlacement() {
    // SavePrefs writes this record when a compose window closes and OpenCompose reads it, so the
    // next window opens where the last one closed.
    static window_placement p{0, 0, -1, -1, 0};
    return p;
}

// Returns a blank window that is not shown yet. The ids and the group are set after ClearAll, and
// the caller still has to fill in article_number and the text before OpenCompose.
TComposeMessage* NewCompose(const group& g) {
    auto* w = new TComposeMessage(Main());
    w->OnCloseQuery = [w](bool& can_close) { can_close = w->CanClose(); };
    w->ClearAll();
    w->hid_text = std::to_string(g.hid);
    w->gid_text = std::to_string(g.gid);
    w->grp = g;
    return w;
}

void OpenCompose(TComposeMessage* w, bool focus_text) {
    // Needed here although typing a subject also updates the title: a new message has had no
    // subject change yet, and EditMessage sets edit_mode only after its subject change has been
    // handled.
    w->GetTitle();
    const window_placement& at = ComposePlacement();
    if (TMainForm* main = Main()) {
        const int index = main->OpenWindow(w, false, false, at.width, at.height, at.left, at.top, at.state);
        // A negative index means there is no window entry to mark.
        if (index >= 0) main->windows[static_cast<size_t>(index)].wind_type = kWindowCompose;
    } else {
        w->show();
    }
    if (focus_text) w->m_data->setFocus();
    else w->m_subject->setFocus();
}

}  // namespace

// Creates the controls first, then connects them, and only then runs DoLang and builds the
// attachments box, since both work on controls that must already exist.
TComposeMessage::TComposeMessage(QWidget* owner) : TMivraForm(owner) {
    setObjectName("ComposeMessage");
    setWindowTitle("New Message for DiscussionTitle");
    SetClientSize(504, 326);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->setMenuBar(MainMenu1);

    GroupBox2 = Named(new QWidget, "GroupBox2");
    GroupBox2->setFixedHeight(41);
    auto* subject_row = new QHBoxLayout(GroupBox2);
    Label1 = Named(new QLabel, "Label1");
    m_subject = Named(new QLineEdit, "m_subject");
    SaveDrafIButton = Named(new QPushButton, "SaveDrafIButton");
    SaveDrafIButton->setFixedSize(75, 19);
    subject_row->addWidget(Label1);
    subject_row->addWidget(m_subject, 1);
    subject_row->addWidget(SaveDrafIButton);
    top->addWidget(GroupBox2);

    MainTabs = Named(new QTabWidget, "MainTabs");
    MainTabs->setFocusPolicy(Qt::NoFocus);
    MessageTab = Named(new QWidget, "MessageTab");
    m_data = Named(new QPlainTextEdit, "m_data");
    m_data->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* message_col = new QVBoxLayout(MessageTab);
    message_col->setContentsMargins(0, 0, 0, 0);
    message_col->addWidget(m_data);
    AttachmentTab = Named(new QWidget, "AttachmentTab");
    auto* attach_col = new QVBoxLayout(AttachmentTab);
    auto* attach_row = new QHBoxLayout;
    attach_name = Named(new QLineEdit, "attach_name");
    Browse = Named(new QPushButton, "Browse");
    attach_row->addWidget(attach_name, 1);
    attach_row->addWidget(Browse);
    attach_col->addLayout(attach_row);
    Attachments = Named(new IListBox, "Attachments");
    attach_col->addWidget(Attachments, 1);
    MainTabs->addTab(MessageTab, "");
    MainTabs->addTab(AttachmentTab, "");
    top->addWidget(MainTabs, 1);

    Panel1 = Named(new QWidget, "Panel1");
    Panel1->setFixedHeight(25);
    auto* bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(2, 2, 2, 2);
    PosIButton = Named(new QPushButton, "PosIButton");
    PosIButton->setFixedSize(75, 21);
    bottom->addWidget(PosIButton);
    bottom->addStretch(1);
    top->addWidget(Panel1);
    status = MakeControl<IStatusBar>(this, "status", 0, 307, 504, 19);
    status->setFixedHeight(19);
    top->addWidget(status);
    NoDefaultButtons({SaveDrafIButton, PosIButton, Browse});

    connect(PosIButton, &QPushButton::clicked, this, [this] { PostMessage(); });
    connect(SaveDrafIButton, &QPushButton::clicked, this, [this] { SaveDraft(); });
    connect(m_subject, &QLineEdit::textChanged, this, [this] {
        // The title follows the subject even when the program sets the text; setting_ only holds
        // back the change mark.
        GetTitle();
        if (setting_) return;
        log_compose("subject change");
        SetChangesMade(true);
    });
    connect(m_data, &QPlainTextEdit::textChanged, this, [this] {
        if (!setting_) SetChangesMade(true);
    });
    connect(MainTabs, &QTabWidget::currentChanged, this, [this] {
        if (MainTabs->currentWidget() == AttachmentTab) attach_name->setFocus();
    });
    // The text box handles its key presses itself, so Ctrl+Enter has to be caught in eventFilter
    // before it gets there.
    m_data->installEventFilter(this);

    // FormCreate.
    setAcceptDrops(true);
    TMain::RegisterStatus(status);
    DoLang(true);
    attachments_box = new DAttachmentsBox(this, status, AttachmentTab, Attachments, attach_name, Browse);
    attachments_box->OnChangesMade = [this](bool flag) { SetChangesMade(flag); };
    MainTabs->setCurrentWidget(MessageTab);
    // Preferences are read again on each activation, so a changed tab setting reaches a window
    // that is already open.
    OnActivate = [this] {
        FormActivate();
        m_data->setTabChangesFocus(!Prefs().allow_tabs);
    };
    OnHide = [this] { log_compose("Composition Hiding"); };
    SetChangesMade(false);
}

// The pending request holds this window as its context, and PostCallback casts that pointer back
// and uses it. The cancel must name the same function and context pair that PostMessageDo passed.
TComposeMessage::~TComposeMessage() {
    log_compose("Destroying Message Composition");
    if (TMainForm* main = Main(); main && main->cons) {
        main->cons->CancelStatusWithParent(status, false);
        main->cons->CancelConnectionWithCallback({&PostCallback, this}, false);
    }
}

void TComposeMessage::log_compose(const std::string& text) { LogDebug("COMPOSE MESSAGE:%s", text.c_str()); }

// Resets the visible fields only; article_number, draft_mid and edit_mode keep their values. The
// controls are enabled before the focus is set, because Qt gives no focus to a disabled widget.
void TComposeMessage::ClearAll() {
    // While setting_ is true the textChanged handlers don't count the new text as the user's
    // change. Without it a fresh window would ask for confirmation on closing.
    setting_ = true;
    m_subject->clear();
    m_data->setPlainText(Q(ComposeNewText(Prefs().discussion_signature)));
    attach_name->clear();
    setting_ = false;
    MakeEnabled(true);
    m_subject->setFocus();
    SetChangesMade(false);
}

// With no article, or one numbered -1, the text stays as it is and article_number becomes -1, the
// value ComposeNewMessage uses for a new thread.
void TComposeMessage::ReplyMessage(const ArticleItem* item) {
    if (!item || item->item_num == -1) {
        article_number = -1;
        return;
    }
    ReplyMessage2(item->item_num, item->ModeratedTitle(), item->content.value_or(""), item->from.display, item->date);
}

void TComposeMessage::ReplyMessage2(int article, const std::string& subject, const std::string& text,
                                    const std::string& author, const std::string& date) {
    article_number = article;
    const TPreferences& p = Prefs();
    compose_text r = ComposeReplyText(date, author, text, p.discussion_signature, p.reply_below,
                                      p.signature_below_original);
    setting_ = true;
    m_subject->setText(Q(AddRePrefix(subject)));
    m_data->setPlainText(Q(r.text));
    setting_ = false;
    // Setting the text puts the cursor at the start, so the caret is placed afterwards. r.caret is
    // an offset into the std::string, whereas a QTextCursor counts QChar positions in the
    // document; TextBoxPosition gets the text before the caret to translate between the two.
    QTextCursor c = m_data->textCursor();
    c.setPosition(TextBoxPosition(r.text.substr(0, static_cast<size_t>(r.caret))));
    m_data->setTextCursor(c);
    SetChangesMade(false);
}

// Turns the window into an editor for an existing article. Attachments are left out of an edit:
// the tab is hidden here and PostMessageDo skips its file loop when edit_mode is set.
void TComposeMessage::EditMessage(const ArticleItem* item) {
    if (!item || item->item_num == -1) {
        article_number = -1;
        return;
    }
    setting_ = true;
    m_subject->setText(Q(item->ModeratedTitle()));
    m_data->setPlainText(Q(item->content.value_or("")));
    setting_ = false;
    MainTabs->setTabVisible(MainTabs->indexOf(AttachmentTab), false);
    PosIButton->setText("Save");
    edit_mode = true;
    edited_author = item->from.display;
    article_number = item->item_num;
    // Only -1 was turned away above, so 0 can still get here. The window then opens with this
    // error, and PostMessageDo refuses to send.
    if (article_number <= 0) StatusText(status, "Error - edit article number " + std::to_string(article_number));
    SetChangesMade(false);
}

void TComposeMessage::SetDraftMessage(const message& m) {
    // The text is fetched from a copy, which keeps the caller's record unchanged.
    message copy = m;
    setting_ = true;
    m_data->setPlainText(Q(FixLF(TMain_Menu::GetMessageDataP(copy, false))));
    m_subject->setText(Q(m.subject));
    setting_ = false;
    // Remembered so that the next save or post names the draft it came from, and so that
    // PostCallback can remove a local one.
    draft_mid = m.mid;
    // A reply's draft keeps the article it answers, so that it is not posted as a new thread.
    article_number = ArticleFromToGroup(m.to_group);
    SetChangesMade(false);
}

void TComposeMessage::GetTitle() {
    if (edit_mode)
        setWindowTitle(Q(LangAnsiStringf("Editing message to %s from %s", grp.title.c_str(), edited_author.c_str())));
    else
        setWindowTitle(Q(TitleWith(LangAnsiStringf("Compose new message for %s", grp.title.c_str()),
                                   S(m_subject->text()))));
}

// Answer 1 lets the window close and the text go; any other answer keeps it open. A posted article
// or a saved draft has cleared changes_made, so no question is asked then.
bool TComposeMessage::CanClose() {
    if (!changes_made) return true;
    log_compose("Confirming Composition Close");
    return TMain::ShowConfirm(this, T("Message has not been posted"), T("&Cancel Close"), T("&Discard it")) == 1;
}

// The placement is recorded before the base class goes on with closing.
void TComposeMessage::CloseStuff(int& allow) {
    SavePrefs();
    TMivraForm::CloseStuff(allow);
}

void TComposeMessage::SavePrefs() { TMain::SaveWinInfo(this, ComposePlacement()); }

// The argument is not used. Tab texts are set by position, so 0 and 1 must match the order of the
// addTab calls in the constructor.
void TComposeMessage::DoLang(bool) {
    if (!lang_do_change()) return;
    // The person's font, as every window takes it, and its menu bar and status bar.
    lang_fix_font(this);
    menu_fix_font(MainMenu1);
    status_fix_font(status);
    Label1->setText(Q(T("Subject:")));
    PosIButton->setText(Q(T("&Post")));
    MainTabs->setTabText(0, Q(T("Message")));
    MainTabs->setTabText(1, Q(T("Attachment")));
    Browse->setText(Q(T("&Browse")));
    SaveDrafIButton->setText(Q(T("Save &Draft")));
    File1->setTitle(Q(T("&File")));
    Edit1->setTitle(Q(T("&Edit")));
    Windows1->setTitle(Q(T("&Windows")));
    Help1->setTitle(Q(T("&Help")));
    DoCaptions();
}

void TComposeMessage::DoCaptions() {
    if (!lang_do_change()) return;
    EdiIButtonAlign(attach_name, Browse);
    SaveDrafIButton->setVisible(Prefs().UseIM() && !edit_mode);
}

// One flag serves two purposes: CanClose asks before unsaved text is lost, and the draft button
// works only while there is something new to save.
void TComposeMessage::SetChangesMade(bool flag) {
    changes_made = flag;
    SaveDrafIButton->setEnabled(flag);
}

void TComposeMessage::MakeEnabled(bool flag) {
    // Kept as a field too, because eventFilter reads it to swallow keys while a request is under
    // way.
    enabled = flag;
    for (QWidget* w : std::initializer_list<QWidget*>{PosIButton, m_subject, m_data, attach_name, Browse})
        w->setEnabled(flag);
}

// save_draft must be cleared here: a draft save that failed leaves it true, and the article would
// otherwise go out as a draft.
void TComposeMessage::PostMessage() {
    save_draft = false;
    PostMessageDo();
}

// Sends the window's content as an article, an edit or a draft, depending on the fields. All
// checks come before the controls are disabled, so each early return leaves a window the user can
// correct and send again. The outcome is known only in PostCallback.
void TComposeMessage::PostMessageDo() {
    CL_FN("TComposeMessage::PostMessageDo");
    StatusText(status, T(save_draft ? "Saving Draft" : edit_mode ? "Saving Message" : "Posting Message"));
    const server_values& ser = Controller().ser;
    if (static_cast<int>(attachments_box->Files().size()) > ser.max_attachments) {
        StatusText2(status, LangAnsiStringf("Maximum number of attachments is %d. Try removing some",
                                            ser.max_attachments), true);
        return;
    }
    compose_post p;
    if (!edit_mode) {
        if (!attachments_box->AddAttachment()) return;
        // A negative limit is passed on as 0: -5 becomes 0, while 2000 stays 2000.
        const long long limit = grp.value_c > 0 ? grp.value_c : 0;
        for (const std::string& file : attachments_box->Files()) {
            if (!lib_exists(file.c_str())) {
                StatusText2(status, LangAnsiStringf("Could not find attachment (%s)", file.c_str()), true);
                return;
            }
            // Stays null if the size check gives no reason, hence the test before it is shown.
            const char* why = nullptr;
            if (!file_size_ok2(file, limit, &why)) {
                StatusText2(status, why ? why : "", true);
                return;
            }
            // Each file is read whole into memory and then moved into the request, so a large one
            // is not held twice.
            std::string data;
            if (!LoadFile(file, data)) {
                StatusText2(status, LangAnsiStringf("Could not read file: %s", file.c_str()), true);
                return;
            }
            p.files.emplace_back(file, std::move(data));
        }
    }
    p.subject = S(m_subject->text());
    p.text = S(m_data->toPlainText());
    // The text box keeps bare line feeds; the article goes out with CR LF.
    p.text = FixLF(p.text);
    // The tenth login value: the server refuses articles without text.
    if (p.text.empty() && ser.article_content) {
        StatusText2(status, T("You must specify some content for the article"), true);
        return;
    }
    // For an edit this is the article to change, for a reply the one being answered, and -1 for a
    // new thread.
    p.article = article_number;
    p.gid_text = gid_text;
    p.hid_text = hid_text;
    p.save_draft = save_draft;
    p.draft_mid = draft_mid;
    p.edit = edit_mode;
    if (edit_mode && article_number <= 0) {
        StatusText(status, "Error - edit article number " + std::to_string(article_number));
        return;
    }
    // Done before sending, so that an answer, however early, finds the controls disabled and can
    // enable them again; in the reverse order they could stay disabled.
    MakeEnabled(false);
    const int hid = hid_text.empty() ? -1 : FirstIntValueFrom(hid_text);
    TMainForm* main = Main();
    if (main && main->cons)
        main->cons->PostMime(hid, RPostParts(p), status, {&PostCallback, this});
    else  // no answer can come; the window may be gone before the failure is told
        QTimer::singleShot(0, this, [this] { PostCallback(this, "", T("Not connected to the server")); });
}

// Static, so that it can be passed as a plain function with the window as context. An empty header
// means that no answer came, and a body that Success2 rejects is a refusal. Both paths keep the
// text, draft_mid and the change mark and enable the controls, so the user can try again.
void TComposeMessage::PostCallback(void* self, const std::string& header, const std::string& body) {
    auto* w = static_cast<TComposeMessage*>(self);
    if (header.empty()) {
        Success3(header, body, w->status);
        w->MakeEnabled(true);
        return;
    }
    if (!Success2(body, w->status)) {
        w->MakeEnabled(true);
        return;
    }
    // The local copy goes only after the server has accepted the content, and before draft_mid is
    // overwritten below, since the old number is what identifies it.
    if (IsLocalDraft(w->draft_mid)) TMain_Menu::MessageIDDeleted(w->draft_mid);
    if (w->save_draft) {
        // The server's number for the draft replaces the old one, so a later save or post refers
        // to it. A negative result is stored as 0.
        w->draft_mid = std::max(WholeNumber(GetItem(body, "message")), 0);
        StatusText2(w->status, "");
        StatusText(w->status, T("Draft saved"));
        w->SetChangesMade(false);
        w->save_draft = false;
        w->MakeEnabled(true);
        return;
    }
    StatusText(w->status, T("Message Posted"));
    // The controls stay disabled until the window is gone, so the same article can't be posted
    // twice. Clearing the change mark lets it close without a question.
    w->MakeEnabled(false);
    w->SetChangesMade(false);
    w->log_compose("Closing this composition window");
    TMain::CloseWindowSoon(w);
    // The lines after the close request still use w, so the close must not destroy the window at
    // once. For an edit the cached text is dropped before the group refresh, as it no longer
    // matches the article.
    if (w->edit_mode) TMain::GroupClearCachedArticleContent(w->grp.hid, w->grp.gid, w->article_number);
    TMain::GroupRefresh(w->grp.hid, w->grp.gid);
    w->log_compose("Closed it");
}

// While connected the draft goes to the server and PostCallback clears the change mark on success.
// Otherwise a local record is kept, and the mark is cleared only if SaveLocalDraft reports
// success.
void TComposeMessage::SaveDraft() {
    if (TMain_Menu::Connected()) {
        save_draft = true;
        PostMessageDo();
        return;
    }
    if (SaveLocalDraft(status, draft_mid, [this] { return CreateDraftMessage(); })) SetChangesMade(false);
}

message TComposeMessage::CreateDraftMessage() {
    // Read once, so that the raw time and the local time in the record describe the same moment.
    const std::time_t now = static_cast<std::time_t>(ClientNow());
    return ComposeDraftRecord(NextLocalDraftMid(), OwnUser(), now, MvLocalTime(now), grp, hid_text, gid_text,
                              article_number, S(m_subject->text()), FixLF(S(m_data->toPlainText())));
}

// Returning true keeps a key from the text box. Key_Return is the main key and Key_Enter the
// keypad's, so both are tested. Only the Ctrl bit is checked, which means Ctrl+Shift+Enter posts
// as well.
bool TComposeMessage::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_data && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (!enabled) return true;
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && (k->modifiers() & Qt::ControlModifier)) {
            PostMessage();
            return true;
        }
    }
    return TMivraForm::eventFilter(watched, e);
}

void TComposeMessage::dragEnterEvent(QDragEnterEvent* e) {
    // Qt delivers the drop only if the drag was accepted here.
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TComposeMessage::dropEvent(QDropEvent* e) {
    std::vector<std::string> files;
    // Links that are not local files are skipped; a drop of two files and one web address passes
    // on two paths.
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) files.push_back(S(url.toLocalFile()));
    attachments_box->WMDropFiles(files);
    e->acceptProposedAction();
}

}  // namespace cl::ui

namespace cl::TMain {

// Opens a new message, a reply or an edit. An item numbered -1 counts as no item, so even with
// edit set it leads to an empty new message. The download check precedes NewCompose, so a refusal
// creates no window.
void ComposeNewMessage(const group& g, const ArticleItem* item, bool edit) {
    if (item && item->item_num == -1) item = nullptr;
    LogInfo("ComposeNewMessage()");
    if (item && !item->Downloaded()) {
        LogInfo("Can't reply to message until content has been downloaded");
        return;
    }
    ui::TComposeMessage* w = ui::NewCompose(g);
    if (item && edit) w->EditMessage(item);
    else if (item) w->ReplyMessage(item);
    else w->article_number = -1;
    // Files dropped on the group: an article carries the first one only.
    const std::vector<std::string>& dropped = TMain_Menu::ComposeAttachments();
    if (!item && !dropped.empty()) w->attachments_box->SetAttachments({dropped.front()});
    ui::OpenCompose(w, item != nullptr);
}

void EditGroupMessage(const group& g, const ArticleItem* item) { ComposeNewMessage(g, item, true); }

// Answers a group message that came as an instant message. The quoted text and the number of the
// article to answer are both taken from that message, so no ArticleItem is needed.
void ComposeReplyToGroupMessage(const message& m) {
    ui::TComposeMessage* w = GroupComposeFromInstantMessage(m);
    if (!w) return;
    message copy = m;
    const group_reply_parts r = GroupReplyParts(TMain_Menu::GetMessageDataP(copy, false), m.subject, m.to_group,
                                                alang_get("Subject") + ": ");
    w->ReplyMessage2(r.reply_id, r.subject, r.quoted, m.from.display, m.send_date);
    GroupComposeFromInstantMessageOpen(w);
}

}  // namespace cl::TMain

namespace cl {

// Returns null unless the message names a host, a group and an article. The article number is
// expected as a negative value in to_group: -12 gives 12 and passes, while 0 or 12 fails. The
// window is not shown until GroupComposeFromInstantMessageOpen is called, which lets the caller
// fill it first.
ui::TComposeMessage* GroupComposeFromInstantMessage(const message& m) {
    const int hid = FirstIntValueFrom(m.real_to_hid), gid = FirstIntValueFrom(m.real_to_uid);
    if (hid < 1 || gid < 1 || -FirstIntValueFrom(m.to_group) < 1) return nullptr;
    group g;
    g.hid = hid;
    g.gid = gid;
    g.title = m.to_display;
    return ui::NewCompose(g);
}

void GroupComposeFromInstantMessageOpen(ui::TComposeMessage* w) { ui::OpenCompose(w, true); }

}  // namespace cl
