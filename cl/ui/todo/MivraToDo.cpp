#include "ui/todo/MivraToDo.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/login_items.h"
#include "core/message_cache.h"
#include "core/prefs.h"
#include "core/scheduled_notices.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/times.h"
#include "core/todo.h"
#include "core/trace.h"
#include "core/ugroups_tab.h"
#include "forms/control.h"
#include "forms/file_menus.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/menustyle.h"
#include "forms/qtext.h"
#include "forms/states.h"
#include "forms/status.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainPrefs.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace cl {

namespace {
// Windows whose reply may come after they are gone.
std::vector<TToDo*>& live_windows() {
    // The constructor adds each window and the destructor removes it, so the list holds exactly
    // the windows that may still be used.
    static std::vector<TToDo*> list;
    return list;
}
// Compares addresses only and never reads through p, so a pointer to a destroyed window can be
// passed; the result is then null.
TToDo* window_of(void* p) {
    for (TToDo* w : live_windows())
        if (w == p) return w;
    return nullptr;
}

// Brings the index into the list's range: with 5 entries 7 becomes 4 and -1 becomes 0. The inner
// max keeps the upper bound at 0 for an empty list, since std::clamp needs a lower bound no
// greater than the upper.
void SelectEntry(QComboBox* list, int index) {
    list->setCurrentIndex(std::clamp(index, 0, std::max(0, list->count() - 1)));
}
}  // namespace

TToDo::TToDo(QWidget* parent) : TMivraForm(parent) {
    CL_FN("TToDo::TToDo");
    setObjectName("ToDo");
    setWindowTitle(QStr(alang_get("To Do")));
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    SetAlign(MainMenu1, alTop);
    // The design positions leave out the menu bar, so its height is added to each top. Below it
    // the parts follow without gaps: text 0 to 237, buttons to 264, reminder to 289, status bar to
    // 308.
    const int menu = MainMenu1->height();
    SetClientSize(514, 308 + menu);
    // From the bottom upwards: the status bar, the reminder, the buttons.
    status = MakeControl<IStatusBar>(this, "status", 0, 289 + menu, 514, 19);
    SetAlign(status, alBottom);
    CheckboxPanel = MakeControl<IPanel>(this, "CheckboxPanel", 0, 264 + menu, 514, 25);
    SetAlign(CheckboxPanel, alBottom);
    ButtonPanel = MakeControl<IPanel>(this, "ButtonPanel", 0, 237 + menu, 514, 27);
    SetAlign(ButtonPanel, alBottom);
    Panel1 = MakeControl<IPanel>(this, "Panel1", 0, menu, 514, 237);
    SetAlign(Panel1, alClient);
    ToDoBox = MakeControl<IGroupBox>(Panel1, "ToDoBox", 0, 0, 514, 237);
    SetAlign(ToDoBox, alClient);
    ToDo = MakeControl<IMemo>(ToDoBox, "ToDo", 8, 18, 498, 211);
    // The memo fills the box below its title.
    auto* box_layout = new QVBoxLayout(ToDoBox);
    box_layout->setContentsMargins(4, 4, 4, 4);
    box_layout->addWidget(ToDo);
    ToDo->setProperty("Tag", 1);
    ToDo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SaveButton = MakeControl<IButton>(ButtonPanel, "SaveButton", 2, 2, 75, 23);
    SaveAndCloseButton = MakeControl<IButton>(ButtonPanel, "SaveAndCloseButton", 88, 2, 113, 23);
    NoDefaultButtons({SaveButton, SaveAndCloseButton});
    VisibleLabel = MakeControl<ILabel>(ButtonPanel, "VisibleLabel", 300, 6, 60, 13);
    ToDoVisible = MakeControl<IComboBox>(ButtonPanel, "ToDoVisible", 369, 2, 145, 21);
    for (QWidget* w : {static_cast<QWidget*>(VisibleLabel), static_cast<QWidget*>(ToDoVisible)})
        SetAnchors(w, akTop | akRight);
    ShowCheckbox = MakeControl<ICheckBox>(CheckboxPanel, "ShowCheckbox", 2, 2, 510, 17);
    SetAnchors(ShowCheckbox, akLeft | akTop | akRight);
    ShowEdit = MakeControl<IEdit>(CheckboxPanel, "ShowEdit", 72, 0, 41, 21);
    ShowCombo = MakeControl<IComboBox>(CheckboxPanel, "ShowCombo", 120, 0, 57, 21);
    // The edit and the list stand inside the check box's sentence, so they must lie above it to be
    // seen and clicked.
    ShowEdit->raise();
    ShowCombo->raise();

    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(SaveAndCloseButton, &QPushButton::clicked, this, [this] { SaveAndCloseButtonClick(); });
    // Every control the user can alter reports here. The same signals fire when the code fills the
    // controls, which is why those places raise caption_depth.
    connect(ToDo, &QPlainTextEdit::textChanged, this, [this] { ChangesMade(true); });
    connect(ToDoVisible, &QComboBox::currentIndexChanged, this, [this] { ChangesMade(true); });
    connect(ShowCheckbox, &QCheckBox::toggled, this, [this] { ChangesMade(true); });
    connect(ShowEdit, &QLineEdit::textChanged, this, [this] { ChangesMade(true); });
    connect(ShowCombo, &QComboBox::currentIndexChanged, this, [this] { ChangesMade(true); });
    ToDo->installEventFilter(this);
    ToDo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ToDo, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (ui::TLoginForm* login = ui::Login()) login->MemoPopup(ToDo, ToDo->mapToGlobal(at));
    });
    // Makes a File menu action that also belongs to the window, so its Ctrl shortcut works without
    // the menu being open. It starts disabled, as there is nothing to save yet; FileMenuItems
    // enables it.
    auto file_item = [this](const char* name, Qt::Key key, void (TToDo::*handler)()) {
        auto* a = new QAction(this);
        a->setObjectName(name);
        a->setShortcut(QKeySequence(Qt::CTRL | key));
        a->setShortcutContext(Qt::WindowShortcut);
        a->setEnabled(false);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    SaveItem = file_item("SaveItem", Qt::Key_S, &TToDo::SaveButtonClick);
    SaveAndCloseItem = file_item("SaveAndCloseItem", Qt::Key_D, &TToDo::SaveAndCloseButtonClick);
    OnActivate = [this] { FormActivate(); };

    // FormCreate.
    caption_depth = 0;
    KestrumFormCreate(this, true);
    SetSizeable(true);
    TMain::RegisterStatus(status);
    MessageCreateParams(this);
    DoLang(true);
    AddStayOnTopSystemMenu(this);
    // Comes after DoLang, and the text stays disabled until FillForm has put the real one in.
    EnableAll(false);
    // Has to happen before LoadToDo or Save sends a request, or the callback would not find the
    // window and would drop the reply.
    live_windows().push_back(this);
    lang_window_ = LangWindowAdd(LangWindowKind::kOther, [this] { DoLang(false); });
}

// Once the window is off the list a late reply finds nothing and is ignored. The language callback
// captures this window too, so it is removed here as well.
TToDo::~TToDo() {
    LangWindowRemove(lang_window_);
    auto& list = live_windows();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    TMain::CancelStatusWithParent(this, false);
}

bool TToDo::eventFilter(QObject* watched, QEvent* e) {
    if (watched == ToDo && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        int key = k->key();
        // The key is handed over as a variable: if it comes back as 0 the key press has been dealt
        // with, and the memo must not see it again.
        MemoKeyDownSearchCheck(ToDo, key, static_cast<int>(k->modifiers()));
        if (key == 0) return true;
    }
    return TMivraForm::eventFilter(watched, e);
}

void TToDo::FormActivate() {
    FileMenuItems();
    GetMenuItems(Edit1, Windows1, Help1);
}

// Tries the held text, then the disk copy, then the server. In the last case it returns with the
// window still disabled, and LoadCallback calls FillForm when the reply has come.
void TToDo::LoadToDo() {
    CL_FN("TToDo::LoadToDo");
    todo_state& s = ToDoState();
    // The introduction put in below is not an edit by the user, so it must not enable the saves.
    caption_depth++;
    if (s.server_validity == 0)
        ToDo->setPlainText(QStr(alang_get("To Do") + ".\n\n" +
                                alang_get("This feature lets you type any text you want here and be able to access "
                                          "it from any where you may connect from. Additionally you can choose to be "
                                          "reminded to view this text at given times or allow other users to view "
                                          "this text")));
    caption_depth--;
    if (!ToDoHeldIsCurrent()) {
        ToDoDiskCacheLoad();
        // Asked again because the disk copy may have made the held text current; if so, no request
        // is sent.
        if (!ToDoHeldIsCurrent()) {
            StatusText(status, stringf("Loading %s list", alang_get("To Do").c_str()));
            // The window goes along as a plain pointer, which LoadCallback checks with window_of
            // before using it.
            TMain::Get(ToDoLoadArgs(), status, LoadCallback, this);
            return;
        }
    }
    FillForm();
}

void TToDo::LoadCallback(void* context, const std::string& header, const std::string& body) {
    TToDo* w = window_of(context);
    if (!w) return;
    // The reply is taken into the shared state only after Success3 accepts it. If either step
    // fails the form is not filled and the text stays disabled.
    if (!Success3(header, body, w->status) || !ToDoTakeLoadReply(body)) return;
    w->FillForm();
    MySetFocus(w->ToDo);
}

void TToDo::FillForm() {
    CL_FN("TToDo::FillForm");
    caption_depth++;
    ToDo->setPlainText(QStr(ToDoState().text));
    caption_depth--;
    DoCaptions();
    // EnableAll also enables the two save buttons, so ChangesMade(false) must follow it to switch
    // them off again for the unedited text.
    EnableAll(true);
    ChangesMade(false);
    LastModifedCaption();
    LogDebug("ToDo: filled (%d bytes)", static_cast<int>(ToDoState().text.size()));
}

// Ignored while the code itself fills controls. Calls may nest, so caption_depth is a counter:
// only when the outermost fill has ended do changes count again.
void TToDo::ChangesMade(bool flag) {
    if (caption_depth > 0) return;
    if (flag != changes_made) {
        // Set before FileMenuItems, which reads it to enable the menu's items. The menu is redone
        // only when the state changes.
        changes_made = flag;
        FileMenuItems();
    }
    changes_made = flag;
    // Set even if the flag is unchanged, because EnableAll may have switched the buttons in the
    // meantime.
    SaveButton->setEnabled(flag);
    SaveAndCloseButton->setEnabled(flag);
}

void TToDo::EnableAll(bool flag) {
    for (QWidget* w : std::initializer_list<QWidget*>{ToDo, SaveButton, SaveAndCloseButton, ToDoVisible, VisibleLabel})
        w->setEnabled(flag);
}

void TToDo::FileMenuItems() {
    // The texts are set anew each time, so the items follow a change of language.
    SaveItem->setText(QStr(alang_get("&Save")));
    SaveAndCloseItem->setText(QStr(alang_get("Save and &Close")));
    SaveItem->setEnabled(changes_made);
    SaveAndCloseItem->setEnabled(changes_made);
    TMain::GetFileMenuItemsWith(File1, SaveItem, SaveAndCloseItem);
}

bool TToDo::CanClose() {
    if (!changes_made) return true;
    const int answer = TMain::ShowConfirm(this, alang_get("Changes have not been saved"), alang_get("&Cancel Close"),
                                          alang_get("&Discard it"));
    return answer != 2;
}

void TToDo::SavePrefs() {
    // Stores only the window's own information; the text and the reminder are kept by Save.
    if (local_prefs* block = TMain_Menu::LocalPrefsBlock()) TMain::SaveWinInfo(this, block->todo_window);
}

// The fonts and button captions come first, as DoCaptions fits the rows to the sizes they result
// in.
void TToDo::DoLang(bool) {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    status_fix_font(status);
    FontsFixMemo(ToDo);
    SetCaption(VisibleLabel, alang_get("Visible To:"));
    SetCaption(SaveButton, alang_get("&Save"));
    SetCaption(SaveAndCloseButton, alang_get("Save and &Close"));
    MenuLang();
    DoCaptions();
}

// Refills the reminder and visibility controls from Prefs, then fits the layout to them. The
// memo's text is left alone. Clearing and filling lists emits change signals, hence the raised
// caption_depth.
void TToDo::DoCaptions() {
    CL_FN("TToDo::DoCaptions");
    caption_depth++;
    const TPreferences& p = Prefs();
    ShowCheckbox->setChecked(p.todo_show != 0);
    ShowCombo->clear();
    for (int minutes : ToDoRepeats()) ShowCombo->addItem(QStr(TimeCaption(minutes)));
    SelectEntry(ShowCombo, ToDoRepeatIndex(p.todo_show_repeat));
    CheckControlFix(ShowCombo);
    std::tm at{};
    // The time is held as minutes since midnight: 545 gives 545 / 60 = 9 hours and 545 % 60 = 5
    // minutes, so 9:05.
    at.tm_hour = p.todo_show_time / 60;
    at.tm_min = p.todo_show_time % 60;
    ShowEdit->setText(QStr(TimeString(at)));
    // Sized to the time's text, so it takes no more room in the sentence than needed; this has to
    // precede the wrapping below.
    ShowEdit->resize(ShowEdit->fontMetrics().horizontalAdvance(ShowEdit->text()) + 10, ShowEdit->height());
    CheckboxSubEditWrap(ShowCheckbox, ShowEdit, ShowCombo,
                        lang_getf("At %s show me my To Do list if I am online and repeat every %s"), CaptionRoom());
    setWindowTitle(QStr(alang_get("To Do")));
    const std::vector<todo_visibility_entry> entries =
        ToDoVisibilityEntries(TMain_Menu::LoginItemsState().visibility_level_names, TMain_Menu::UGroups());
    ToDoVisible->clear();
    visibility_values.clear();
    for (const todo_visibility_entry& e : entries) {
        ToDoVisible->addItem(QStr(e.name));
        visibility_values.push_back(e.value);
    }
    SelectEntry(ToDoVisible, ToDoVisibilityIndex(entries, p.todo_visibility));
    CheckControlFix(ToDoVisible);
    CheckControlFix(VisibleLabel);
    VisibleLabel->adjustSize();
    // The label ends 5 pixels before the list, so it must have its final width first.
    SetLeft(VisibleLabel, Left(ToDoVisible) - VisibleLabel->width() - 5);
    ControlsAlign({SaveButton, SaveAndCloseButton});
    FitCaptions();
    caption_depth--;
    LastModifedCaption();
}

// The widest the check box may be: the window as wide as the work area of its screen.
int TToDo::CaptionRoom() const {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return QWIDGETSIZE_MAX;
    // Before it is framed the frame is taken to be as wide as the status bar's grip.
    const int frame = isVisible() && frameGeometry().width() > width() ? frameGeometry().width() - width()
                                                                       : style()->pixelMetric(QStyle::PM_SizeGripSize);
    // The margin is taken off on both sides. A work area of 1920 with a frame of 16 and a margin
    // of 2 leaves 1920 - 16 - 4 = 1900.
    return screen->availableGeometry().width() - frame - 2 * Left(ShowCheckbox);
}

// The reminder's sentence and the row of buttons at the window's font: the
// sentence breaks into rows where the screen is too narrow for it in one, the
// visibility list goes below the buttons where the row cannot hold it, and
// the window is at least as wide as they need with the margins they keep.
void TToDo::FitCaptions() {
    const int margin = Left(ShowCheckbox);
    // The space between the two buttons, used again between the buttons and the label: 88 - 2 - 75
    // = 11 at the design sizes.
    const int gap = Left(SaveAndCloseButton) - Left(SaveButton) - Width(SaveButton);
    const int buttons = Left(SaveAndCloseButton) + Width(SaveAndCloseButton);
    const int list = VisibleLabel->width() + 5 + Width(ToDoVisible);
    // CaptionRoom has the margins taken off, so they are added back to compare with the full
    // width. At design sizes the row needs 201 + 11 + 210 = 422 pixels.
    visible_below_ = buttons + gap + list > CaptionRoom() + 2 * margin;
    const bool one_row = !ShowCheckbox->text().contains('\n');
    // A caption in rows is as wide as its widest, as the style measures it.
    const int sentence = one_row ? CheckBoxWidth(ShowCheckbox) : ShowCheckbox->sizeHint().width();
    const int need = std::max({2 * margin + sentence,
                               visible_below_ ? std::max(buttons, Left(SaveButton) + list) : buttons + gap + list});
    // The buttons' top as the font's scaling placed them, and the row's
    // design margin below the highest: a margin taken from their design top
    // left them a pixel past the row at a large font.
    const int row = SaveButton->y() +
                    std::max({ToDoVisible->height(), SaveButton->height(), SaveAndCloseButton->height()}) + 2;
    // At design sizes a single row is 2 + 23 + 2 = 27 high. With the list below, it starts at 27
    // and the panel becomes 27 + 21 + 2 = 50.
    ButtonPanel->setFixedHeight(visible_below_ ? VisibleBelowTop() + ToDoVisible->height() + 2 : row);
    // Only the one-row sentence is placed here; a sentence in several rows keeps the places that
    // CheckboxSubEditWrap gave its controls.
    if (one_row) {
        ShowCheckbox->move(Left(ShowCheckbox), 2);
        ShowCheckbox->resize(Width(ShowCheckbox), ShowCombo->height() - 4);
        for (QWidget* c : {static_cast<QWidget*>(ShowEdit), static_cast<QWidget*>(ShowCombo)}) c->move(c->x(), 0);
    }
    // No lower than what it holds reaches, the sentence's edit and list in
    // its rows too: a pixel short at a large font cut them at their bottom.
    int reach = 0;
    for (QWidget* c : std::initializer_list<QWidget*>{ShowCheckbox, ShowEdit, ShowCombo})
        if (!c->isHidden()) reach = std::max(reach, c->y() + c->height());
    // At design sizes one row gives 21 + 4 = 25, while the lowest control reaches 21 and asks for
    // 23, so the panel keeps its 25.
    CheckboxPanel->setFixedHeight(std::max(one_row ? ShowCombo->height() + 4 : ShowCheckbox->height() + 4, reach + 2));
    setMinimumWidth(need);
    // The window is only ever widened here; a wider one chosen by the user stays as it is.
    if (width() < need) AskClientSize(this, QSize(need, height()));
    // As high as its bar, rows and status take with a few lines of the list:
    // a height kept from a smaller font laid the rows over the menu bar.
    const int least = MainMenu1->height() + ButtonPanel->height() + CheckboxPanel->height() + status->height() +
                      3 * fontMetrics().lineSpacing();
    setMinimumHeight(least);
    if (height() < least) AskClientSize(this, QSize(width(), least));
    // The panels must have their new widths before PlaceRows, which places the controls by them.
    AlignChildren(this);
    PlaceRows();
}

// The controls of the panels at the window's width: the check box to the
// panel's right margin, the visibility list at the right of its row or
// below the buttons, the text's box filling what is left.
void TToDo::PlaceRows() {
    // Uses the choice that FitCaptions left in visible_below_ and does not make it again, so
    // resizing alone never moves the list to the other row.
    const int margin = Left(ShowCheckbox);
    ShowCheckbox->resize(std::max(0, CheckboxPanel->width() - 2 * margin), ShowCheckbox->height());
    const int top = visible_below_ ? VisibleBelowTop() : SaveButton->y();
    ToDoVisible->move(visible_below_ ? Left(SaveButton) + VisibleLabel->width() + 5 : ButtonPanel->width() - Width(ToDoVisible),
                      top);
    // Centred on the list's height: (21 - 13) / 2 = 4 below a top of 2 gives the label's design
    // top of 6.
    VisibleLabel->move(Left(ToDoVisible) - VisibleLabel->width() - 5,
                       top + (ToDoVisible->height() - VisibleLabel->height()) / 2);
    AlignChildren(Panel1);
}

// The visibility list's row below the buttons: 2 under them, wherever the
// font has put their top.
int TToDo::VisibleBelowTop() const { return SaveButton->y() + SaveButton->height() + 2; }

void TToDo::resizeEvent(QResizeEvent* e) {
    TMivraForm::resizeEvent(e);
    // The list keeps to the panel's right edge and the check box spans its width, so both depend
    // on the new size.
    PlaceRows();
}

void TToDo::LastModifedCaption() {
    const std::string caption = ToDoModifiedCaption();
    SetCaption(ToDoBox, caption);
    LogDebug("ToDo caption: %s", caption.c_str());
}

bool TToDo::FetchFromForm() {
    TPreferences& p = Prefs();
    ToDoState().text = StdStr(ToDo->toPlainText());
    const int entry = ToDoVisible->currentIndex();
    // No selection, or one beyond the known values, is stored as 0.
    p.todo_visibility = entry >= 0 && entry < static_cast<int>(visibility_values.size())
                            ? visibility_values[static_cast<size_t>(entry)]
                            : 0;
    p.todo_show = ShowCheckbox->isChecked() ? 1 : 0;
    int hour = 0, minute = 0;
    if (!ParseTimeString(StdStr(ShowEdit->text()), hour, minute)) {
        StatusText(status, alang_get("Invalid time format"), true);
        return false;
    }
    // Back to minutes since midnight, the reverse of DoCaptions: 9:05 becomes 9 * 60 + 5 = 545.
    p.todo_show_time = hour * 60 + minute;
    const int repeat = ShowCombo->currentIndex();
    // Without a valid selection the previous repeat stays.
    if (repeat >= 0 && repeat < static_cast<int>(ToDoRepeats().size()))
        p.todo_show_repeat = ToDoRepeats()[static_cast<size_t>(repeat)];
    return true;
}

void TToDo::Save() {
    CL_FN("TToDo::Save");
    if (!FetchFromForm()) return;
    const TPreferences& p = Prefs();
    todo_save_values v;
    v.text = ToDoState().text;
    v.visibility = p.todo_visibility;
    v.show = p.todo_show != 0;
    v.repeat = p.todo_show_repeat;
    v.show_time = p.todo_show_time;
    StatusText(status, alang_get("Saving"));
    // Written before the request goes out, because SaveCallback counts on the disk copy when the
    // server refuses the save.
    ToDoDiskCacheSave();
    TMain::Post(ToDoSaveArgs(v), status, SaveCallback, this);
}

void TToDo::SaveButtonClick() {
    // Set before Save, since SaveCallback reads it when the reply comes; it also clears the wish
    // left by an earlier Save and Close.
    close_after_save = false;
    Save();
}

void TToDo::SaveAndCloseButtonClick() {
    close_after_save = true;
    Save();
}

// On success the window takes over the reply and may close. On failure with the message cache
// enabled the disk copy counts as the save, and the status bar gives the reason. On failure
// without it the changes stay marked as unsaved.
void TToDo::SaveCallback(void* context, const std::string& header, const std::string& body) {
    TToDo* w = window_of(context);
    if (!w) return;
    if (Success3(header, body, w->status)) {
        ToDoTakeSaveSuccess(body);
        StatusText(w->status, alang_get("Saved on server"));
        w->ChangesMade(false);
        // The lines below still use the window, so this close must not destroy it at once.
        if (w->close_after_save) TMain::CloseWindowSoon(w);
        w->DoCaptions();
    } else if (MessageCacheEnabled()) {
        const std::string reason = ToDoSaveFailureReason(header, body);
        // The server gave no time for this version, so the client's clock supplies the one to
        // show.
        ToDoState().modified_time = ClientNow();
        StatusText2(w->status, "");
        StatusText(w->status, LangAnsiStringf("Failed to save on server (%s), so saved on local disk drive instead",
                                              reason.c_str()));
        w->changes_made = false;
        w->DoCaptions();
    }
    TMain_Menu::ClearCheckToDo();
    // Run for every outcome, so the box title also matches the state after a failed save.
    w->LastModifedCaption();
}

}  // namespace cl
