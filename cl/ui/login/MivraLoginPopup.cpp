// The text pop-up menu RichPop that every text field and rich text view of
// the client shows, with its font and background-image actions, and the
// login window's Upgrade and Save Password handlers.
#include "ui/login/MivraLogin.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/login_accounts.h"
#include "core/prefs.h"
#include "core/saved_users.h"
#include "core/looks.h"
#include "core/trace.h"
#include "forms/linkopen.h"
#include "forms/linkview.h"
#include "forms/menustyle.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "forms/wutil.h"
#include "ui/main/MivraMain.h"
#include "ui/prefs/MivraPreferences.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace cl::ui {

namespace {

// The fixed-width preference of a text kind (the view's tag), none for other tags.
std::uint8_t* FixedFontPref(int tag) {
    TPreferences& p = Prefs();
    switch (tag) {
        case 1: return &p.im_fixed_font;
        case 2: return &p.disc_fixed_font;
        case 3: return &p.data_fixed_font;
        default: return nullptr;
    }
}

// RichPop's items in menu order; null entries are its separators.
struct PopItem {
    QAction* TLoginForm::*item;
    const char* name;
    const char* caption;
    QKeyCombination key;
};

const PopItem kPopItems[] = {
    {&TLoginForm::PopupCopyLink, "PopupCopyLink", "Copy link location", {}},
    {&TLoginForm::PopupLinkNewWindow, "PopupLinkNewWindow", "Open link in new window", {}},
    {&TLoginForm::PopupLinkExistingWindow, "PopupLinkExistingWindow", "Open link in existing window", {}},
    {nullptr, nullptr, nullptr, {}},
    {&TLoginForm::PopupUndo, "PopupUndo", "Undo", Qt::CTRL | Qt::Key_Z},
    {nullptr, nullptr, nullptr, {}},
    {&TLoginForm::PopupCut, "PopupCut", "Cut", Qt::CTRL | Qt::Key_X},
    {&TLoginForm::PopupCopy, "PopupCopy", "Copy", Qt::CTRL | Qt::Key_C},
    {&TLoginForm::PopupPaste, "PopupPaste", "Paste", Qt::CTRL | Qt::Key_V},
    {&TLoginForm::PopupDelete, "PopupDelete", "Delete", {}},
    {nullptr, nullptr, nullptr, {}},
    {&TLoginForm::PopupSelectAll, "PopupSelectAll", "Select all", Qt::CTRL | Qt::Key_A},
    {nullptr, nullptr, nullptr, {}},
    {&TLoginForm::PopupFindText, "PopupFindText", "Find", Qt::CTRL | Qt::Key_F},
    {nullptr, nullptr, nullptr, {}},
    {&TLoginForm::ChangeFontMenu, "ChangeFontMenu", "Change Font/Background Image ...", {}},
    {&TLoginForm::FixedWidthFontMenu, "FixedWidthFontMenu", "Fixed Width Font", {}},
    {&TLoginForm::BackgroundImageMenu, "BackgroundImageMenu", "Background Image", {}},
    {&TLoginForm::TextBackgroundImageMenu, "TextBackgroundImageMenu", "Text Background Image", {}},
};

}  // namespace

void TLoginForm::BuildRichPop() {
    // No parent: the login window is disabled while logged in, and a child
    // menu with it; the window deletes the menu itself.
    RichPop = new QMenu(nullptr);
    RichPop->setObjectName("RichPop");
    for (const PopItem& p : kPopItems) {
        if (!p.item) {
            RichPop->addSeparator();
            continue;
        }
        QAction* a = RichPop->addAction(QString());
        a->setObjectName(p.name);
        if (p.key != QKeyCombination()) {
            // Shown in the menu; the fields handle the keys themselves.
            a->setShortcut(QKeySequence(p.key));
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        this->*p.item = a;
    }
    // The entries a click can take, as the menu opens: a run that picks
    // them by the keyboard counts them from here.
    connect(RichPop, &QMenu::aboutToShow, this, [this] {
        std::string items;
        for (const QAction* a : RichPop->actions())
            if (!a->isSeparator() && a->isVisible() && a->isEnabled()) items += " [" + StdStr(a->text()) + "]";
        LogDebug("Text menu%s:%s", RichPop->isEnabled() ? "" : " (disabled)", items.c_str());
    });
    connect(ChangeFontMenu, &QAction::triggered, this, [this] { ChangeFontMenuClick(); });
    connect(BackgroundImageMenu, &QAction::triggered, this, [this] { BackgroundImageMenuClick(); });
    connect(TextBackgroundImageMenu, &QAction::triggered, this, [this] { TextBackgroundImageMenuClick(); });
}

void TLoginForm::RichPopCaptions() {
    menu_fix_font(RichPop);
    for (const PopItem& p : kPopItems)
        if (p.item) (this->*p.item)->setText(QStr(alang_get(p.caption)));
}

void TLoginForm::RichEditSetup(ZRichEdit* view) { WireRichPop(view, true); }

void TLoginForm::WireRichPop(ZRichEdit* view, bool full) {
    ZRichEditPopup p;
    p.menu = RichPop;
    p.undo = PopupUndo;
    p.cut = PopupCut;
    p.copy = PopupCopy;
    p.paste = PopupPaste;
    p.del = PopupDelete;
    p.select_all = PopupSelectAll;
    p.copy_link = PopupCopyLink;
    p.open_existing = PopupLinkExistingWindow;
    p.open_new = PopupLinkNewWindow;
    p.find = PopupFindText;
    p.font = ChangeFontMenu;
    p.fixed_width = FixedWidthFontMenu;
    p.background = BackgroundImageMenu;
    p.text_background = TextBackgroundImageMenu;
    // A label carries no fixed-width choice: its font and picture items stay hidden.
    p.fixed_width_state = full ? &pop_fixed_ : nullptr;
    p.background_state = &pop_background_;
    p.text_background_state = &pop_text_background_;
    // The font and picture items are for the views of a text kind only,
    // ticked by the settings in force when the menu opens.
    p.before_show = [this, full](ZRichEdit* v) {
        bool kind = full && ComponentTag(v) > 0;
        for (QAction* a : {ChangeFontMenu, FixedWidthFontMenu, BackgroundImageMenu, TextBackgroundImageMenu})
            a->setVisible(kind);
        std::uint8_t* fixed = FixedFontPref(ComponentTag(v));
        FixedWidthFontMenu->setCheckable(true);
        FixedWidthFontMenu->setChecked(fixed && *fixed);
        const BackgroundImageType& b = GetBackgroundImageInfo();
        BackgroundImageMenu->setChecked(b.on != 0);
        TextBackgroundImageMenu->setChecked(b.apply_to_text);
    };
    view->SetPopup(p);
    ZRichEditCallbacks c;
    c.link_clicked = [this](const std::string& link) { LinkClicked(link); };
    c.open_existing = [this](const std::string& link) { LinkExistingWindow(link); };
    c.open_new = [this](const std::string& link) { LinkNewWindow(link); };
    c.copy_link = [this](const std::string& link) { LinkCopy(link); };
    if (full) {
        c.change_font = [](ZRichEdit*) { ChangeFontMenuClickDo(); };
        c.fixed_width = [this](ZRichEdit* v) { FixedWidthFontMenuClick(v); };
        c.background = [this](ZRichEdit*) { BackgroundImageMenuClickRich(); };
        c.text_background = [this](ZRichEdit*) { TextBackgroundImageMenuClickRich(); };
        c.find = [this](ZRichEdit* v) { RichEditFindText(v); };
        c.find_again = [this](ZRichEdit* v) { RichEditFindTextRepeat(v); };
    }
    view->SetCallbacks(c);
}

void TLoginForm::MemoPopupSetup(QWidget* field) {
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(field, &QWidget::customContextMenuRequested, this,
            [this, field](const QPoint& at) { MemoPopup(field, field->mapToGlobal(at)); });
}

namespace {
QLineEdit* LineOf(QWidget* field) { return qobject_cast<QLineEdit*>(field); }
QPlainTextEdit* MemoOf(QWidget* field) { return qobject_cast<QPlainTextEdit*>(field); }
}  // namespace

void TLoginForm::MemoPopup(QWidget* field, const QPoint& at) {
    auto* line = LineOf(field);
    auto* memo = MemoOf(field);
    if (!line && !memo) return;
    LogDebug("MemoPopup(%s)", StdStr(field->objectName()).c_str());
    // A plain field has no links; its tag says whether it is a text of a kind.
    for (QAction* a : {PopupCopyLink, PopupLinkNewWindow, PopupLinkExistingWindow}) a->setVisible(false);
    PopupEdit = field;
    int tag = ComponentTag(field);
    for (QAction* a : {ChangeFontMenu, FixedWidthFontMenu, BackgroundImageMenu, TextBackgroundImageMenu})
        a->setVisible(tag > 0);
    std::uint8_t* fixed = FixedFontPref(tag);
    for (QAction* a : {FixedWidthFontMenu, BackgroundImageMenu, TextBackgroundImageMenu}) a->setCheckable(true);
    FixedWidthFontMenu->setChecked(fixed && *fixed);
    const BackgroundImageType& b = GetBackgroundImageInfo();
    BackgroundImageMenu->setChecked(b.on != 0);
    TextBackgroundImageMenu->setChecked(b.apply_to_text);
    PopupFindText->setVisible(true);
    bool read_only = line ? line->isReadOnly() : memo->isReadOnly();
    bool selected = line ? line->hasSelectedText() : memo->textCursor().hasSelection();
    // A hidden password is never copied out.
    bool secret = line && line->echoMode() != QLineEdit::Normal;
    for (QAction* a : {PopupUndo, PopupCut, PopupCopy, PopupPaste, PopupDelete, PopupSelectAll}) a->setVisible(true);
    PopupUndo->setEnabled(line ? line->isUndoAvailable() : memo->document()->isUndoAvailable());
    PopupCut->setEnabled(!read_only && selected && !secret);
    PopupCopy->setEnabled(selected && !secret);
    PopupPaste->setEnabled(!read_only);
    PopupDelete->setEnabled(!read_only && selected);
    PopupSelectAll->setEnabled(true);
    auto bind = [this](QAction* a, void (TLoginForm::*command)()) {
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        connect(a, &QAction::triggered, this, command);
    };
    bind(PopupUndo, &TLoginForm::MemoUndo);
    bind(PopupCut, &TLoginForm::MemoCut);
    bind(PopupCopy, &TLoginForm::MemoCopy);
    bind(PopupPaste, &TLoginForm::MemoPaste);
    bind(PopupDelete, &TLoginForm::MemoDelete);
    bind(PopupSelectAll, &TLoginForm::MemoSelectAll);
    bind(PopupFindText, &TLoginForm::MemoFind);
    bind(ChangeFontMenu, &TLoginForm::ChangeFontMenuClick);
    bind(FixedWidthFontMenu, &TLoginForm::MemoFixedWidthFont);
    bind(BackgroundImageMenu, &TLoginForm::BackgroundImageMenuClick);
    bind(TextBackgroundImageMenu, &TLoginForm::TextBackgroundImageMenuClick);
    RichPop->popup(at);
}

void TLoginForm::MemoUndo() {
    if (auto* l = LineOf(PopupEdit)) l->undo();
    else if (auto* m = MemoOf(PopupEdit)) m->undo();
}

void TLoginForm::MemoCut() {
    if (auto* l = LineOf(PopupEdit)) l->cut();
    else if (auto* m = MemoOf(PopupEdit)) m->cut();
}

void TLoginForm::MemoCopy() {
    if (auto* l = LineOf(PopupEdit)) l->copy();
    else if (auto* m = MemoOf(PopupEdit)) m->copy();
}

void TLoginForm::MemoPaste() {
    if (PopupEdit) MyPasteFromClipboard(PopupEdit);
}

void TLoginForm::MemoDelete() {
    if (auto* l = LineOf(PopupEdit)) l->del();
    else if (auto* m = MemoOf(PopupEdit)) m->textCursor().removeSelectedText();
}

void TLoginForm::MemoSelectAll() {
    if (auto* l = LineOf(PopupEdit)) l->selectAll();
    else if (auto* m = MemoOf(PopupEdit)) m->selectAll();
}

void TLoginForm::MemoFind() {
    if (PopupEdit) MyFindDialog(PopupEdit);
}

void TLoginForm::MemoFixedWidthFont() {
    CL_FN("TLogin::MemoFixedWidthFont");
    LogDebug("MemoFixedWidthFont()");
    int tag = PopupEdit ? ComponentTag(PopupEdit) : 0;
    if (std::uint8_t* pref = FixedFontPref(tag)) *pref = *pref ? 0 : 1;
    Prefs().ServerSavePrefs();
    TMain::FixedWidthFontChangeCheck(tag);
}

void TLoginForm::MyFindDialog(QWidget* field) { cl::MyFindDialog(field); }

void TLoginForm::ChangeFontMenuClick() { ChangeFontMenuClickDo(); }

void TLoginForm::ChangeFontMenuClickDo() {
    CL_FN("TLogin::ChangeFontMenuClickDo");
    LogDebug("ChangeFontMenuClickDo()");
    ui::OpenPreferences("Appearance");
}

void TLoginForm::FixedWidthFontMenuClick(QWidget* view) {
    CL_FN("TLogin::FixedWidthFontMenuClick");
    LogDebug("FixedWidthFontMenuClick()");
    int tag = ComponentTag(view);
    if (std::uint8_t* pref = FixedFontPref(tag)) *pref = *pref ? 0 : 1;
    Prefs().ServerSavePrefs();
    TMain::FixedWidthFontChangeCheck(tag);
}

void TLoginForm::BackgroundImageMenuClick() {
    CL_FN("TLogin::BackgroundImageMenuClick");
    BackgroundImageType& b = GetBackgroundImageInfo();
    b.on = b.on ? 0 : 1;
    BackgroundImageManualChange();
}

void TLoginForm::TextBackgroundImageMenuClick() {
    CL_FN("TLogin::TextBackgroundImageMenuClick");
    BackgroundImageType& b = GetBackgroundImageInfo();
    b.apply_to_text = !b.apply_to_text;
    BackgroundImageManualChange();
}

void TLoginForm::BackgroundImageMenuClickRich() {
    LogDebug("BackgroundImageMenuClickRich");
    BackgroundImageMenuClick();
}

void TLoginForm::TextBackgroundImageMenuClickRich() {
    LogDebug("TextBackgroundImageMenuClickRich");
    TextBackgroundImageMenuClick();
}

void TLoginForm::UpgradeButtonClick() {
    CL_FN("TLogin::UpgradeButtonClick");
    CancelBackgroundOrInProgressLogin();
    UpgradeNow();
}

void TLoginForm::SavePasswordClick() {
    CL_FN("TLogin::SavePasswordClick");
    TLogin::Members& f = TLogin::self();
    // The window is filling its controls from a saved account.
    if (f.PasswordOptionsBusy) return;
    f.PasswordOptionsBusy = true;
    TakeFields();
    // Without a name there is no account to keep the choice in.
    if (!f.Controls.c_username.empty()) {
        TLogin::LoadUsers(false);
        SetUser(f.Controls.c_username, f.Controls.t_password, f.Controls.SavePassword);
        TLogin::SaveUsers();
    }
    f.PasswordOptionsBusy = false;
}

}  // namespace cl::ui
