/*
 * Shows one tip at a time from a list loaded on demand and stores how far the user has got.
 * PrepareShow has to run before the window is shown: it loads the list and takes the position and
 * the display choice from the preferences. Every move changes tip_index and then goes through
 * SelectTip, which brings the index back into range and fills the view. ClosingNow moves on by one
 * and saves. DoLang sets fonts and captions and ends in DoCaptions, which measures the button row
 * and fits the window to it.
 */
#include "ui/todo/MivraTips.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/scheduled_notices.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/tips.h"
#include "core/trace.h"
#include "forms/appearance.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/linkview.h"
#include "forms/qtext.h"
#include "forms/states.h"
#include "forms/wutil.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

namespace cl {

namespace {
// The order matters: the position in this table is what is stored as tip_combo_index.
constexpr const char* kTipsOptions[] = {"Never show tips", "Show tips on startup and once a day",
                                        "Show tips on startup", "Show tips once a day"};
// Must equal the number of entries above, since DoCaptions passes it as the bound when it restores
// the selection.
constexpr int kTipsOptionCount = 4;
}  // namespace

TTips::TTips(QWidget* parent) : TIForm(parent) {
    CL_FN("TTips::TTips");
    setObjectName("Tips");
    setWindowTitle(QStr(alang_get("Tips")));
    SetClientSize(375, 210);
    ButtonPanel = MakeControl<IPanel>(this, "ButtonPanel", 0, 176, 375, 34);
    SetAlign(ButtonPanel, alBottom);
    PreviousButton = MakeControl<IButton>(ButtonPanel, "PreviousButton", 4, 4, 75, 25);
    NextButton = MakeControl<IButton>(ButtonPanel, "NextButton", 88, 4, 75, 25);
    CloseButton = MakeControl<IButton>(ButtonPanel, "CloseButton", 168, 4, 49, 25);
    NoDefaultButtons({PreviousButton, NextButton, CloseButton});
    TipsCombo = MakeControl<IComboBox>(ButtonPanel, "TipsCombo", 224, 4, 145, 21);
    Panel1 = MakeControl<IPanel>(this, "Panel1", 0, 0, 375, 176);
    SetAlign(Panel1, alClient);
    TipText = new ZRichEdit(Panel1);
    TipText->setObjectName("TipText");
    TipText->setGeometry(4, 4, 367, 168);
    // The view keeps its 4-pixel margin whatever the window's size.
    auto* tip_layout = new QVBoxLayout(Panel1);
    tip_layout->setContentsMargins(4, 4, 4, 4);
    tip_layout->addWidget(TipText);
    TipText->setProperty("Tag", 1);
    TipText->setReadOnly(true);
    TipText->setUndoRedoEnabled(false);

    connect(NextButton, &QPushButton::clicked, this, [this] { NextTip(); });
    connect(PreviousButton, &QPushButton::clicked, this, [this] { PreviousTip(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { CloseNow(); });
    TipsCombo->installEventFilter(this);
    // The focus goes to the list because its event filter is what turns Enter and Escape into
    // closing the window.
    OnShow = [this] {
        TMain_Menu::ClearCheckTip();
        MySetFocus(TipsCombo);
    };
    OnClose = [] { LogDebug("Tips::FormClose()"); };

    KestrumFormCreate(this, true);
    SetSizeable(true);
    OtherCreateParams(this);
    if (ui::TLoginForm* login = ui::Login()) login->RichEditSetup(TipText);
    // Needs all the controls to exist, because it captions and measures them; it also fills
    // TipsCombo, which PrepareShow relies on.
    DoLang(true);
    AddStayOnTopSystemMenu(this);
    setTabOrder(PreviousButton, NextButton);
    setTabOrder(NextButton, CloseButton);
    setTabOrder(CloseButton, TipsCombo);
    lang_window_ = LangWindowAdd(LangWindowKind::kOther, [this] { DoLang(false); });
}

// The registered callback captures this window, so it must be gone before the window is.
TTips::~TTips() { LangWindowRemove(lang_window_); }

// Escape and both Enter keys close the window while the list has the focus. Returning true keeps
// the key from the list itself.
bool TTips::eventFilter(QObject* watched, QEvent* e) {
    if (watched == TipsCombo && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            CloseNow();
            return true;
        }
    }
    return TIForm::eventFilter(watched, e);
}

void TTips::PrepareShow() {
    CL_FN("TTips::PrepareShow");
    tips = LoadTips(TipsSourcePath(), TipsFilePath());
    const TPreferences& p = Prefs();
    tip_index = p.cur_tip_index;
    // The list's own count is the bound here, so the entries must have been added by DoCaptions
    // before.
    TipsCombo->setCurrentIndex(TipsOptionIndex(p.tip_combo_index, TipsCombo->count()));
    SelectTip();
}

// Callers may step past either end: the wrapped index is written back to tip_index, so the next
// step starts from a valid position.
void TTips::SelectTip() {
    tip_index = TipIndexWrap(tip_index, static_cast<int>(tips.size()));
    const std::string text = TipShownText(tips, tip_index);
    if (ui::TLoginForm* login = ui::Login()) login->ZRichEditSetText(TipText, text);
    else TipText->setPlainText(QStr(text));
    // Logs the first line only; without a line break find gives npos and the whole text is logged.
    LogDebug("Tips: showing %s", text.substr(0, text.find('\n')).c_str());
}

std::string TTips::ShownText() const { return StdStr(TipText->toPlainText()); }

void TTips::NextTip() {
    tip_index++;
    SelectTip();
}

void TTips::PreviousTip() {
    tip_index--;
    SelectTip();
}

void TTips::SavePrefs() {
    TPreferences& p = Prefs();
    p.cur_tip_index = tip_index;
    // An empty list has the current index -1, which is stored as 0.
    p.tip_combo_index = std::max(0, TipsCombo->currentIndex());
    p.ServerSavePrefs();
}

// The position is stored one past the tip just shown, without wrapping; SelectTip wraps it when
// the next window is prepared.
void TTips::ClosingNow() {
    CL_FN("TTips::ClosingNow");
    tip_index++;
    SavePrefs();
    TMain_Menu::ClearCheckTip();
}

void TTips::CloseNow() {
    // Where CloseWindow reports false the window is only hidden.
    if (!TMain::CloseWindow(this)) hide();
}

void TTips::DoCaptions() {
    // Read before clear(), which drops the selection. On the first call the list is still empty,
    // so this is -1 and PrepareShow makes the choice later.
    const int selected = TipsCombo->currentIndex();
    setWindowTitle(QStr(LangAnsiStringf("%s Tips", CProgramName())));
    TipsCombo->clear();
    for (const char* option : kTipsOptions) TipsCombo->addItem(QStr(alang_get(option)));
    if (selected >= 0) TipsCombo->setCurrentIndex(TipsOptionIndex(selected, kTipsOptionCount));
    ControlsAlign({PreviousButton, NextButton, CloseButton, TipsCombo});
    // The list after the buttons, or below them where the screen's work area
    // is too narrow for the row at this font.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // The frame's width can be measured only while the window is visible; until then it counts as
    // 0.
    const int frame = isVisible() && frameGeometry().width() > width() ? frameGeometry().width() - width() : 0;
    const int room = screen ? screen->availableGeometry().width() - frame : QWIDGETSIZE_MAX;
    // At the design positions the list ends at 224 + 145 = 369, so it moves below the buttons only
    // if fewer than 377 pixels are available.
    const bool below = Left(TipsCombo) + TipsCombo->width() + 8 > room;
    if (below) TipsCombo->move(Left(PreviousButton), PreviousButton->y() + PreviousButton->height() + 4);
    else TipsCombo->move(TipsCombo->x(), PreviousButton->y());
    // With the design sizes the second value is 4 + 25 + 5 = 34, the panel's original height.
    const int row_height =
        std::max(FontRowHeight(PreviousButton, 34), PreviousButton->y() + PreviousButton->height() + 5);
    const int panel_height = below ? TipsCombo->y() + TipsCombo->height() + 5 : row_height;
    const int list_end = Left(TipsCombo) + TipsCombo->width();
    // With the list below, the wider of the two rows counts: at design sizes the buttons end at
    // 217 and the list at 4 + 145 = 149, giving 217 + 8 = 225.
    const int least = (below ? std::max(Left(CloseButton) + CloseButton->width(), list_end) : list_end) + 8;
    // May be negative, which narrows the window. A row needing 377 in a panel of 375 gives 2, and
    // the window grows by that much.
    const int grow = least - ButtonPanel->width();
    if (grow != 0 || ButtonPanel->height() != panel_height) {
        ButtonPanel->resize(ButtonPanel->width(), panel_height);
        AskClientSize(this, QSize(width() + grow, height()));
        AlignChildren(this);
    }
    // The row is the window's least width: a width kept from a smaller font
    // cut the list at the row's end.
    setMinimumWidth(least);
}

// The flag is ignored. DoCaptions comes last because it measures the controls with the new font
// and captions.
void TTips::DoLang(bool) {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    SetCaption(CloseButton, alang_get("Close"));
    SetCaption(NextButton, alang_get("Next Tip"));
    SetCaption(PreviousButton, alang_get("Previous Tip"));
    QPalette palette = TipText->palette();
    palette.setColor(QPalette::Base, LookupQColor(clWindow));
    TipText->setPalette(palette);
    FontsFixRichEdit(TipText);
    DoCaptions();
}

}  // namespace cl
