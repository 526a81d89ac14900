/*
 * Shows one discussion article in its own window and keeps those windows in step with the group
 * window they came from. NewArticleWindow creates a viewer, passes the article to SetItem and
 * calls DisplayItem, which fills the header lines and either shows the text or starts a download
 * whose callback runs DisplayItem again. The menu, button and rating handlers work on the shared
 * `article` pointer, and steps to a neighbour go through the group window looked up by the
 * article's ids. The viewer only borrows `article` unless `owned_article` is set as well, and the
 * destructor withdraws its callbacks before it frees anything.
 */
#include "ui/discussions/MivraGroupMessage.h"
#include "core/text.h"

#include "core/discussion_items.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "forms/control.h"
#include "forms/file_menus.h"
#include "forms/fonts.h"
#include "forms/headerlist.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/linkview.h"
#include "forms/menustyle.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/states.h"
#include "forms/status.h"
#include "forms/textprint.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "ui/discussions/ArticleView.h"
#include "ui/discussions/MivraArticleItem.h"
#include "ui/discussions/MivraComposeMessage.h"
#include "ui/discussions/MivraDiscussionExample.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace cl {

namespace {

constexpr int kTopPanelHeight = 57, kReplyPanelWidth = 100, kRatingPanelWidth = 300;

// Null and an item_num of -1 are refused alike, so callers can pass `article` without a check of
// their own. HasText relies on this to call Downloaded() only on a real article.
bool IsReal(const ArticleItem* a) { return a && a->item_num != -1; }
bool HasText(const ArticleItem* a) { return IsReal(a) && a->Downloaded(); }

}  // namespace

// The order matters: MakeControls and MakeMenus must have run before CheckWordWrap and DoLang,
// which use the text control and the actions through plain pointers. The menu actions have no text
// until DoLang sets it.
TGroupMessage::TGroupMessage(QWidget* owner) : TMivraForm(owner) {
    setObjectName("GroupMessage");
    setWindowTitle("Discussion Message");
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    SetAlign(MainMenu1, alTop);
    MakeControls();
    MakeMenus();
    // The designed controls fill 386 pixels: 57 for the top panel, 310 for the text and 19 for the
    // status bar. The menu bar takes its height from the same client area, so it is added on top.
    SetClientSize(506, 386 + MainMenu1->height());
    KestrumFormCreate(this, true);
    SetSizeable(true);
    // Its own task-bar button only when the user's preference asks for one.
    MessageCreateParams(this);
    owned_article = nullptr;
    TMain::RegisterStatus(status2);
    content_shown = false;
    // setChecked does not emit triggered, so the handler does not run here and CheckWordWrap must
    // be called by hand to bring the text control in line with the check mark.
    WordWrapMenu->setChecked(true);
    CheckWordWrap();
    DoLang(true);
    LogDebug("TGroupMessage::FormCreate.2 Bi=%d", static_cast<int>(windowFlags()));
    AddStayOnTopSystemMenu(this);
    OnActivate = [this] { FormActivate(); };
}

TGroupMessage::~TGroupMessage() {
    log("Group Message Destory");
    // A borrowed article can outlive this window, so a running download must drop its pointer to
    // it. This and the rating step have to come before the delete below, because `article` and
    // `owned_article` may be the same object.
    if (article) article->CancelGet(&TGroupMessage::GetArticleCallback, this);
    // A rating answered after the viewer went must not call back into it.
    if (article && article->rating_context == this) article->rating_callback = nullptr;
    TMain::CancelStatusWithParent(this, false);
    // Null for a viewer that only borrows its article, in which case the delete does nothing.
    delete owned_article;
    owned_article = nullptr;
    article = nullptr;
}

void TGroupMessage::MakeControls() {
    status2 = MakeControl<IStatusBar>(this, "status2", 0, 367, 506, 19);
    SetAlign(status2, alBottom);
    TopPanel = MakeControl<IPanel>(this, "TopPanel", 0, 0, 506, kTopPanelHeight);
    SetAlign(TopPanel, alTop);
    auto* top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(2);
    Headers = MakeControl<IListBox>(TopPanel, "Headers");
    Headers->ItemHeight = 16;
    // As the class library's list box: a long line is clipped at the right,
    // no scroll bar takes the room of the last header line.
    Headers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    top->addWidget(Headers, 1);
    const ui::ArticleTopPanels panels = ui::AddArticleTopPanels(TopPanel, top, false, kRatingPanelWidth);
    ReplyPanel = panels.reply;
    ReplyToSenderButton = panels.to_sender;
    ReplyToGroupButton = panels.to_group;
    RatingPanel = panels.rating;
    AverageRatingLabel1 = panels.average_caption;
    RatingPaintBox = panels.paint;
    AverageRatingLabel = panels.average;
    YourRatingLabel = panels.yours;
    RatingCombo = panels.combo;
    ReplyPanel->resize(kReplyPanelWidth, kTopPanelHeight);
    m_data = MakeControl<ZRichEdit>(this, "m_data", 0, kTopPanelHeight, 506, 310);
    SetAlign(m_data, alClient);
    ui::SetupArticleText(m_data);

    // Asked at each paint instead of being stored, so a changed rating shows at the next repaint.
    // Before SetItem there is no article and the level is 0.
    RatingPaintBox->Level = [this] { return article ? article->rating : 0; };
    RatingCombo->OnDrawItem = [this](QPainter& canvas, int index, const QRect& r, bool selected, bool disabled) {
        RatingComboDrawItem(canvas, index, r, selected, disabled);
    };
    Headers->OnDrawItem = [this](QPainter& canvas, int index, const QRect& r, bool selected) {
        HeadersListBoxDrawItem(Headers, canvas, index, r, selected);
    };
    connect(Headers, &QListWidget::itemDoubleClicked, this, [this] { HeadersDblClick(); });
    // Mouse presses reach a Qt list through its viewport, so the hook sits there and not on the
    // list itself. It returns false so that the list still handles the press in its usual way.
    Headers->viewport()->installEventFilter(new ui::EventHook(Headers, [this](QEvent* e) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            HeadersMouseDown(m->button(), m->position().toPoint());
        }
        return false;
    }));
    // Only the user's choice submits: filling the panel sets the index too.
    connect(RatingCombo, qOverload<int>(&QComboBox::activated), this, [this](int i) { RatingComboChange(i); });
    connect(ReplyToSenderButton, &QPushButton::clicked, this, [this] { ReplyToSenderMenuClick(); });
    connect(ReplyToGroupButton, &QPushButton::clicked, this, [this] { ReplyMenuClick(); });
}

void TGroupMessage::MakeMenus() {
    auto menu = [this](const char* name) {
        auto* m = new QMenu(this);
        // Object names are ASCII identifiers of the code, not shown text.
        m->setObjectName(QString::fromLatin1(name));
        // Each new menu goes directly before Windows, so Post and then Article end up to the left
        // of it in the order they are made.
        MainMenu1->insertMenu(Windows1->menuAction(), m);
        return m;
    };
    // Adds an action without text, since DoLang sets the captions and sets them again after a
    // language change. An empty key, as for EditItemMenu, leaves the action without a shortcut.
    auto item = [this](QMenu* m, const char* name, QKeySequence key, void (TGroupMessage::*handler)()) {
        QAction* a = m->addAction(QString());
        // Object names are ASCII identifiers of the code, not shown text.
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    const auto ctrl = [](Qt::Key k) { return QKeySequence(Qt::CTRL | k); };
    using G = TGroupMessage;
    PostMenu = menu("PostMenu");
    ReplyMenu = item(PostMenu, "ReplyMenu", ctrl(Qt::Key_R), &G::ReplyMenuClick);
    ReplyToSenderMenu = item(PostMenu, "ReplyToSenderMenu", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                             &G::ReplyToSenderMenuClick);
    ArticleMenu = menu("ArticleMenu");
    AcceptMenu = item(ArticleMenu, "AcceptMenu", ctrl(Qt::Key_H), &G::AcceptMenuClick);
    AcceptSeparator = ArticleMenu->addSeparator();
    NextArticleMenu = item(ArticleMenu, "NextArticleMenu", ctrl(Qt::Key_I), &G::NextArticleMenuClick);
    NextThreadMenu = item(ArticleMenu, "NextThreadMenu", ctrl(Qt::Key_J), &G::NextThreadMenuClick);
    ArticleMenu->addSeparator();
    SelectSenderMenu = item(ArticleMenu, "SelectSenderMenu", ctrl(Qt::Key_U), &G::SelectSenderMenuClick);
    EditItemMenu = item(ArticleMenu, "EditItemMenu", {}, &G::EditItemMenuClick);
    DeleteMenu = item(ArticleMenu, "DeleteMenu", ctrl(Qt::Key_D), &G::DeleteMenuClick);
    ArticleMenu->addSeparator();
    WordWrapMenu = item(ArticleMenu, "WordWrapMenu", ctrl(Qt::Key_W), &G::WordWrapMenuClick);
    WordWrapMenu->setCheckable(true);
    // The states are worked out as the menu opens. A shortcut can trigger an action without that,
    // which is why the handlers test the article again before they act.
    connect(ArticleMenu, &QMenu::aboutToShow, this, [this] { ArticleMenuClick(); });

    // These two actions are made outside any menu. Adding them to the window itself is what lets
    // their shortcuts work there, and they start disabled because no text is shown yet.
    auto file_item = [this](const char* name, Qt::Key key, void (TGroupMessage::*handler)()) {
        auto* a = new QAction(this);
        // Object names are ASCII identifiers of the code, not shown text.
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(QKeySequence(Qt::CTRL | key));
        a->setEnabled(false);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    PrintArticleItem = file_item("PrintArticleItem", Qt::Key_P, &G::PrintArticle);
    SaveArticleItem = file_item("SaveArticleItem", Qt::Key_S, &G::SaveArticle);
}

// Runs when the text appears and at each activation, so printing and saving are enabled only once
// `content_shown` is set.
void TGroupMessage::FileMenuItems() {
    PrintArticleItem->setEnabled(content_shown);
    SaveArticleItem->setEnabled(content_shown);
    TMain::GetFileMenuItemsWith(File1, PrintArticleItem, SaveArticleItem);
}

void TGroupMessage::resizeEvent(QResizeEvent* e) {
    TMivraForm::resizeEvent(e);
    LogDebug("TGroupMessage::FormResize()");
}

// Must come before DisplayItem, which does nothing without an article. It only ever hides the
// accept entries; ArticleMenuClick decides on their visibility again each time the menu opens.
void TGroupMessage::SetItem(ArticleItem* a) {
    article = a;
    if (a && !a->can_moderate) {
        AcceptMenu->setVisible(false);
        AcceptSeparator->setVisible(false);
    }
}

// A hid of 0 is accepted but a uid of 0 is not: hid 0 with uid 7 is a known author, hid 0 with uid
// 0 is not.
bool TGroupMessage::AuthorKnown() const { return article && article->from.hid >= 0 && article->from.uid > 0; }

// Runs twice for an article that has yet to be downloaded: first with the placeholder text, then
// from GetArticleCallback with the content. Headers, enabled states and the rating panel are
// therefore refreshed both times. An article with item_num -1 gets its headers only, and the text
// control is left as it was.
void TGroupMessage::DisplayItem() {
    log("Display Item");
    if (!article) return;
    setWindowTitle(QStr(TitleWith(article->group_record.title, article->title)));
    ui::AddHeaderItems(Headers, article);
    // Room is kept for at least three lines. With a line height of 16, two headers give 3 * 16 + 5
    // = 53 pixels and five give 5 * 16 + 5 = 85.
    TopPanel->setFixedHeight(std::max(Headers->count(), 3) * Headers->ItemHeight + 5);
    if (article->item_num != -1) {
        if (!article->Downloaded()) {
            m_data->setPlainText(QStr(alang_get("{Downloading message content}")));
            // The article now holds a raw pointer to this window as callback context; the
            // destructor's CancelGet call is its counterpart.
            article->GetArticle(static_cast<StatusBar*>(status2), &TGroupMessage::GetArticleCallback, this);
        } else {
            if (ui::TLoginForm* login = ui::Login())
                login->ZRichEditSetText(m_data, *article->content);
            else
                m_data->setPlainText(QStr(*article->content));
            // Has to be set before FileMenuItems, which reads it to enable printing and saving.
            content_shown = true;
            FileMenuItems();
            // The window is only ever widened here, never narrowed, so a width the user has made
            // larger is kept. The height stays the same in this step.
            if (Prefs().show_ratings && article->show_ratings && width() < RatingsWidth())
                AskClientSize(this, QSize(RatingsWidth(), height()));
            ResizeFormToMemo(this, m_data, true);
        }
    }
    // The top panel's height may have changed above, so the children are laid out again to give
    // the text control the space that is left.
    AlignChildren(this);
    ReplyMenu->setEnabled(HasText(article) && article->can_post);
    // A search hit's author is only a name until an article reply names the user.
    ReplyToSenderMenu->setEnabled(HasText(article) && AuthorKnown());
    // The buttons copy the state of their menu actions, so each rule for replying is written only
    // once, above.
    ReplyToGroupButton->setEnabled(ReplyMenu->isEnabled());
    ReplyToSenderButton->setEnabled(ReplyToSenderMenu->isEnabled());
    SelectSenderMenu->setEnabled(AuthorKnown());
    FillRatingPanel();
}

int TGroupMessage::RatingsWidth() const {
    // The rating panel and 300 pixels more: the header list's 200 beside the
    // reply panel at its designed width. A reply panel that needs more for its
    // captions widens the window by as much, so the header list keeps its room.
    const int reply = std::max(ReplyPanel->sizeHint().width(), ReplyPanel->minimumWidth());
    const int gaps = 2 * TopPanel->layout()->spacing();
    // With a rating panel of 300, a spacing of 2 and a reply panel that needs 130, this gives 300
    // + 300 + 30 + 4 = 634. A reply panel that needs 90 adds nothing, and the result is 604.
    return RatingPanel->width() + 300 + std::max(0, reply - kReplyPanelWidth) + gaps;
}

// Static because the article takes a plain function pointer; the window comes back as `self`, the
// `this` that DisplayItem passed to GetArticle.
void TGroupMessage::GetArticleCallback(void* self, bool success, int) {
    // A failure keeps "{Downloading message content}"; the article put the reason in the status bar.
    if (success) static_cast<TGroupMessage*>(self)->DisplayItem();
}

void TGroupMessage::FormActivate() {
    LogDebug("TGroupMessage::FormActivate. Bi=%d", static_cast<int>(windowFlags()));
    FileMenuItems();
    GetMenuItems(Edit1, Windows1, Help1);
    // The preference is read at each activation, so a changed setting takes effect the next time
    // the window comes to the front.
    ReplyToSenderMenu->setVisible(Prefs().UseIM());
}

// Looked up anew for each use, so the viewer keeps no pointer to a group window that may close
// before it does. Null is a result the callers must handle: the menu disables its steps,
// NextGeneral gives up and the rating callback skips the group window.
TDiscussionExample* TGroupMessage::GetGroupWindow() const {
    if (!article) return nullptr;
    TDiscussionExample* w = TMain::GetGroupWindow(article->hid, article->gid);
    if (!w) LogError("Should be a group window %d:%d open", article->hid, article->gid);
    return w;
}

void TGroupMessage::ArticleMenuClick() {
    TDiscussionExample* w = GetGroupWindow();
    // Passes false because only the answer is wanted here; NextGeneral passes true when it really
    // takes the step.
    NextArticleMenu->setEnabled(w && w->NextArticle(article, false));
    NextThreadMenu->setEnabled(w && w->NextThread(article, false));
    DeleteMenu->setEnabled(article && article->can_del);
    EditItemMenu->setEnabled(article && article->can_edit);
    SelectSenderMenu->setEnabled(AuthorKnown());
    // Accept is offered only to a moderator and only until the article is accepted. The separator
    // follows it, so no stray line is left in the menu.
    const bool accept = article && article->can_moderate && !article->accepted;
    AcceptMenu->setVisible(accept);
    AcceptSeparator->setVisible(accept);
}

// Serves both the article and the thread step. The neighbour's window is opened before this one is
// closed, and if there is no neighbour this window stays open. The neighbour is passed without
// ownership, and closing comes last so that no member is used after it.
void TGroupMessage::NextGeneral(bool thread) {
    log(thread ? "Next Thread" : "Next Article");
    TDiscussionExample* w = GetGroupWindow();
    if (!w) return;
    ArticleItem* next = thread ? w->NextThread(article, true) : w->NextArticle(article, true);
    if (!next) {
        log(thread ? "No next thread" : "No next article");
        return;
    }
    log((thread ? "Got the next thread " : "Got the next article ") + next->title);
    TMain::NewArticleWindow(next);
    TMain::CloseWindow(this);
}

void TGroupMessage::NextArticleMenuClick() { NextGeneral(false); }
void TGroupMessage::NextThreadMenuClick() { NextGeneral(true); }

void TGroupMessage::ReplyMenuClick() {
    if (!HasText(article)) {
        LogInfo("Can't reply to message until it's downloaded");
        return;
    }
    TMain::ComposeNewMessage(article->group_record, article);
}

void TGroupMessage::ReplyToSenderMenuClick() {
    if (!article || !AuthorKnown()) return;
    TMain::GroupMessageReplyToSender(*article);
}

void TGroupMessage::SelectSenderMenuClick() {
    if (AuthorKnown()) UserWindow(article->from);
}

// Guards the edit, delete, accept and rating calls, so none of them is made for a null article or
// one with item_num -1.
bool TGroupMessage::ArticleReal() const { return article && article->item_num != -1; }

void TGroupMessage::EditItemMenuClick() {
    if (ArticleReal() && article->can_edit) article->Edit();
}
void TGroupMessage::DeleteMenuClick() {
    if (ArticleReal() && article->can_del) article->Delete(static_cast<StatusBar*>(status2));
}
void TGroupMessage::AcceptMenuClick() {
    if (ArticleReal() && !article->accepted) article->Accept(static_cast<StatusBar*>(status2));
}
void TGroupMessage::RatingComboChange(int index) {
    // `this` is handed over as the callback context. If the window goes before the answer comes,
    // the destructor finds itself in `rating_context` and clears the callback.
    if (ArticleReal()) article->SubmitRating(index, static_cast<StatusBar*>(status2), &TGroupMessage::SubmitRatingCallback, this);
}

void TGroupMessage::RatingComboDrawItem(QPainter& canvas, int index, const QRect& r, bool selected, bool disabled) {
    ui::GenericRatingComboDrawItem(article, RatingCombo, index, selected, disabled, r, canvas);
}

// Success and failure are treated alike: the panel is filled again from what the article now
// holds, so after a failure the combo box does not keep a choice the article did not take.
void TGroupMessage::SubmitRatingCallback(void* self, bool, int) {
    auto* v = static_cast<TGroupMessage*>(self);
    v->FillRatingPanel();
    // The group window may show the same article: its panel takes the new values too.
    if (TDiscussionExample* w = v->GetGroupWindow()) {
        w->FillRatingPanel();
        w->RedrawSelectedMessage();
    }
}

void TGroupMessage::SaveArticle() {
    if (article) ui::SaveArticle(*article, this);
}

void TGroupMessage::PrintArticle() {
    if (article) ui::PrintArticle(*article, this, m_data->font().pixelSize());
}

void TGroupMessage::WordWrapMenuClick() {
    // The action flipped its own check mark already.
    CheckWordWrap();
}

void TGroupMessage::CheckWordWrap() { ui::SetArticleWordWrap(m_data, WordWrapMenu->isChecked()); }

void TGroupMessage::HeadersDblClick() {
    // The first press of the double click has already made the line current, so currentRow() names
    // the line that was hit.
    ui::HeaderLineAction(Headers, article, Headers->currentRow(), false, {}, status2);
}

void TGroupMessage::HeadersMouseDown(Qt::MouseButton button, const QPoint& at) {
    if (button != Qt::RightButton || !IsReal(article)) return;
    log("user popup");
    const int i = Headers->ItemAtPos(at, true);
    // A press below the last line does nothing, whether it is reported as a negative index or as
    // the line count.
    if (i < 0 || i >= Headers->count()) return;
    Headers->setFocus();
    // The line is made current first, so the user can see which header the action belongs to.
    Headers->setCurrentRow(i);
    ui::HeaderLineAction(Headers, article, i, true, at, status2);
}

void TGroupMessage::FillRatingPanel() {
    // Both the article and the user's preference must allow ratings. A missing article gives
    // false, which hides the panel.
    const bool show = article && article->show_ratings && Prefs().show_ratings;
    ui::GenericFillRatingPanel(show, RatingPanel, AverageRatingLabel1, RatingPaintBox, AverageRatingLabel, RatingCombo,
                               YourRatingLabel, article);
}

// The parameter is ignored; lang_do_change() alone decides whether anything happens. Fonts are set
// first, then captions, and sizes last, because the row heights depend on the font and the button
// and rating layout on the caption widths.
void TGroupMessage::DoLang(bool) {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    menu_fix_font(MainMenu1);
    status_fix_font(status2);
    // The menu font may have changed just above, so the fixed height from the constructor is
    // measured again.
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    const std::pair<QMenu*, const char*> menus[] = {{File1, "&File"},   {Edit1, "&Edit"},       {Windows1, "&Windows"},
                                                    {Help1, "&Help"},   {PostMenu, "&Post"},    {ArticleMenu, "&Article"}};
    for (auto [m, caption] : menus) m->setTitle(QStr(alang_get(caption)));
    SetCaption(AverageRatingLabel1, alang_get("Average Rating:"));
    SetCaption(YourRatingLabel, alang_get("Your Rating:"));
    // Only a starting text: FillRatingPanel replaces it with the article's own count when the
    // panel is shown.
    SetCaption(AverageRatingLabel, alang_get("(1 time)"));
    SetCaption(ReplyToSenderButton, alang_get("Reply To Sender"));
    SetCaption(ReplyToGroupButton, alang_get("Reply To Discussion"));
    const std::pair<QAction*, const char*> actions[] = {{ReplyMenu, "&Reply to discussion group"},
                                                        {ReplyToSenderMenu, "Reply to &sender"},
                                                        {AcceptMenu, "Accept"},
                                                        {NextArticleMenu, "Next &Article"},
                                                        {NextThreadMenu, "Next &Thread"},
                                                        {SelectSenderMenu, "Se&lect Sender"},
                                                        {EditItemMenu, "Edit Article"},
                                                        {DeleteMenu, "&Delete from Server"},
                                                        {WordWrapMenu, "&Word Wrap"},
                                                        {PrintArticleItem, "&Print Article"},
                                                        {SaveArticleItem, "&Save Article"}};
    for (auto [a, caption] : actions) a->setText(QStr(alang_get(caption)));
    FixItemHeight(Headers);
    FixItemHeight(RatingCombo);
    FontsFixRichEdit(m_data);
    Panel2ButtonsFill(ReplyPanel, ReplyToSenderButton, ReplyToGroupButton);
    DoCaptions();
}

void TGroupMessage::DoCaptions() {
    if (!lang_do_change()) return;
    ui::AlignRatingPanel(AverageRatingLabel1, RatingPaintBox, AverageRatingLabel, YourRatingLabel, RatingCombo);
}

namespace TMain {

// Matches with Equals and not by pointer, so a second object for the same article still finds its
// viewer. Windows of another type are passed over, as qobject_cast yields null for them.
TGroupMessage* FindArticleWindow(const ArticleItem* article) {
    ui::TMainForm* main = ui::Main();
    if (!main || !article) return nullptr;
    for (const ui::window& w : main->windows)
        if (w.wind_type == ui::kWindowArticle)
            if (auto* v = qobject_cast<TGroupMessage*>(w.form); v && article->Equals(v->article)) return v;
    return nullptr;
}

// With `owned` set, the caller gives the article up on every path: it is freed here when there is
// no main window or another object is already on show, and otherwise it stays with a viewer.
void NewArticleWindow(ArticleItem* article, bool owned) {
    ui::TMainForm* main = ui::Main();
    if (!article || !main) {
        if (owned) delete article;
        return;
    }
    TGroupMessage* found = nullptr;
    for (const ui::window& w : main->windows)
        if (w.wind_type == ui::kWindowArticle)
            if (auto* v = qobject_cast<TGroupMessage*>(w.form); v && article->Equals(v->article)) found = v;
    if (found) {
        main->OpenWindow(found);
        // The viewer found may be showing this very object, and freeing it would leave that viewer
        // with a dangling pointer. Only a separate, equal copy is deleted.
        if (owned && found->article != article) delete article;
        return;
    }
    auto* v = new TGroupMessage();
    main->AdoptWindow(v);
    v->SetItem(article);
    if (owned) v->owned_article = article;
    v->DisplayItem();
    ui::OpenWindowParameters p = ui::DefaultOpenWindowParameters();
    p.show_while_modal = false;
    p.spare = false;
    const int opened = main->OpenWindow(v, p);
    // The searches in this namespace look only at entries marked kWindowArticle, so without this
    // mark a second viewer would open for the same article. A negative index means there is no
    // entry to mark.
    if (opened >= 0) main->windows[static_cast<size_t>(opened)].wind_type = ui::kWindowArticle;
}

// Has to run before the group window's items are freed, or the viewers would be left pointing at
// deleted articles. A viewer becomes owner only when ReleaseArticle reports that the list gave the
// article up; one that already owns its article is skipped.
void ArticleWindowsTakeOver(DiscussionItems& items) {
    ui::TMainForm* main = ui::Main();
    if (!main) return;
    for (const ui::window& w : main->windows)
        if (w.wind_type == ui::kWindowArticle)
            if (auto* v = qobject_cast<TGroupMessage*>(w.form); v && v->article && !v->owned_article)
                if (items.ReleaseArticle(v->article)) v->owned_article = v->article;
}

}  // namespace TMain

}  // namespace cl
