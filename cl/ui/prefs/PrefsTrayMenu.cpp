#include "ui/prefs/PrefsTrayMenu.h"

#include "core/controller.h"
#include "core/lang.h"
#include "forms/appearance.h"
#include "forms/control.h"
#include "forms/layout.h"
#include "forms/qtext.h"
#include "forms/textprint.h"
#include "forms/user_action.h"
#include "net/capabilities.h"
#include "ui/prefs/PrefsPageGroup.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace cl::ui {

tray_menu_env TrayMenuEnv() {
    const TPreferences& p = Prefs();
    tray_menu_env env;
    env.admin = TMain::IsAdmin() || TMain::Capabilities().is_root2;
    env.todo = Controller().ser.features.todo;
    env.use_im = p.UseIM();
    env.use_disc = p.UseDisc();
    env.use_chat = p.UseChat();
    return env;
}

tray_menu_model TrayRightClickMenu() {
    tray_menu_model menu;
    AddTrayRightClickMenuItems(menu, Prefs(), TrayMenuEnv());
    return menu;
}

void RCDrawItem(IListBox* list, QPainter& canvas, int row, const QRect& r, bool selected) {
    ListBoxColorFix(canvas, selected, list, r);
    const int mark = list->Tag % 10;
    if ((mark == 1 || mark == 2) && row == list->Tag / 10) {
        canvas.fillRect(r, mark == 1 ? Qt::red : Qt::green);
    }
    const QListWidgetItem* item = list->item(row);
    if (!item) return;
    canvas.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, item->text());
}

namespace {

// Made again only when a row differs, so the list keeps its scroll position.
void ShowRows(IListBox* list, const std::vector<std::string>& rows, int selected) {
    bool same = list->count() == static_cast<int>(rows.size());
    for (int i = 0; same && i < list->count(); i++) same = StdStr(list->item(i)->text()) == rows[static_cast<size_t>(i)];
    if (same) return;
    const QSignalBlocker quiet(list);
    list->clear();
    for (const std::string& row : rows) list->addItem(QStr(row));
    list->setCurrentRow(selected);
}

}  // namespace

TrayMenuPage::TrayMenuPage(QWidget* sheet) : QObject(sheet), editor(Prefs(), TrayMenuEnv()) {
    RCItemsInit();
    // The page scrolls as the others do where the window is narrower or lower than it.
    new QVBoxLayout(sheet);
    QVBoxLayout* column = PageColumn(sheet);
    // The lists take the height the page leaves.
    column->setAlignment(Qt::Alignment());
    QWidget* page = column->parentWidget();
    OnlyShowSimple = MakeControl<ICheckBox>(page, "OnlyShowSimple");
    column->addWidget(OnlyShowSimple);
    auto* row = new QHBoxLayout;
    column->addLayout(row, 1);

    AvailableBox = MakeControl<IGroupBox>(page, "AvailableMenuItems");
    rc1 = MakeControl<IListBox>(AvailableBox, "rc1");
    (new QVBoxLayout(AvailableBox))->addWidget(rc1);
    row->addWidget(AvailableBox, 1);

    auto* buttons = new QVBoxLayout;
    RCRight = MakeControl<IButton>(page, "RCRight");
    RCLeft = MakeControl<IButton>(page, "RCLeft");
    RCUp = MakeControl<IButton>(page, "RCUp");
    RCDown = MakeControl<IButton>(page, "RCDown");
    RCMerge = MakeControl<IButton>(page, "RCMerge");
    RCRight2 = MakeControl<IButton>(page, "RCRight2");
    RCLeft2 = MakeControl<IButton>(page, "RCLeft2");
    buttons->addStretch(1);
    for (IButton* b : {RCRight, RCLeft, RCUp, RCDown, RCMerge, RCRight2, RCLeft2}) buttons->addWidget(b);
    buttons->addStretch(1);
    row->addLayout(buttons);

    CurrentBox = MakeControl<IGroupBox>(page, "CurrentMenuItems");
    rc2 = MakeControl<IListBox>(CurrentBox, "rc2");
    (new QVBoxLayout(CurrentBox))->addWidget(rc2);
    row->addWidget(CurrentBox, 1);
    // The lists' titles never make the window wider than the screen at a
    // large font, as the other pages' scrolling columns do not: a list box
    // gives up the rest of its title's width first.
    for (IGroupBox* box : {AvailableBox, CurrentBox}) {
        box->setMinimumWidth(100);
        box->installEventFilter(this);
    }

    for (IListBox* list : {rc1, rc2}) {
        list->OnDrawItem = [list](QPainter& canvas, int i, const QRect& r, bool selected) {
            RCDrawItem(list, canvas, i, r, selected);
        };
        list->installEventFilter(this);
        connect(list, &QListWidget::currentRowChanged, this, [this] {
            TakeSelection();
            editor.RCButtonsCheck();
            Show();
        });
    }
    connect(rc2, &QListWidget::itemDoubleClicked, this, [this] { rc2DblClick(); });
    const std::pair<IButton*, void (TrayMenuEditor::*)()> commands[] = {
        {RCRight, &TrayMenuEditor::RCRightClick},   {RCLeft, &TrayMenuEditor::RCLeftClick},
        {RCUp, &TrayMenuEditor::RCUpClick},         {RCDown, &TrayMenuEditor::RCDownClick},
        {RCMerge, &TrayMenuEditor::RCMergeClick},   {RCRight2, &TrayMenuEditor::RCRight2Click},
        {RCLeft2, &TrayMenuEditor::RCLeft2Click},
    };
    for (const auto& [button, command] : commands)
        connect(button, &QPushButton::clicked, this, [this, command = command] { Run(command); });
    RCRight->setText(">");
    RCLeft->setText("<");
    DoLang();
    Fill();
}

void TrayMenuPage::Fill() {
    OnlyShowSimple->setChecked(Prefs().only_show_simple != 0);
    editor.SetEnv(TrayMenuEnv());
    editor.RCFill(Prefs().tray_menu_items);
    Show();
}

void TrayMenuPage::Parse() {
    Prefs().only_show_simple = OnlyShowSimple->isChecked() ? 1 : 0;
    Prefs().tray_menu_items = editor.RCParse();
}

void TrayMenuPage::DoLang() {
    SetCaption(OnlyShowSimple, alang_get("Simple Mode"));
    SetCaption(AvailableBox, alang_get("Available Menu Items"));
    SetCaption(CurrentBox, alang_get("Current Menu Items"));
    FitTitles();
    SetCaption(RCUp, alang_get("Up"));
    SetCaption(RCDown, alang_get("Down"));
    SetCaption(RCRight2, alang_get("Default Items"));
    SetCaption(RCLeft2, alang_get("Clear All"));
    // Rows as high as their text at the page's font.
    for (IListBox* list : {rc1, rc2}) FixItemHeight(list);
    editor.RCRetext();
    editor.RCButtonsCheck();
    Show();
}

void TrayMenuPage::TakeSelection() {
    editor.rc1_index = rc1->currentRow();
    editor.rc2_index = rc2->currentRow();
}

void TrayMenuPage::Run(void (TrayMenuEditor::*command)()) {
    TakeSelection();
    (editor.*command)();
    Show();
}

void TrayMenuPage::Show() {
    ShowRows(rc1, editor.rc1_rows, editor.rc1_index);
    ShowRows(rc2, editor.rc2_rows, editor.rc2_index);
    {
        const QSignalBlocker quiet1(rc1), quiet2(rc2);
        rc1->setCurrentRow(editor.rc1_index);
        rc2->setCurrentRow(editor.rc2_index);
    }
    const rc_buttons& b = editor.buttons;
    RCRight->setEnabled(b.right);
    RCLeft->setEnabled(b.left);
    RCUp->setEnabled(b.up);
    RCDown->setEnabled(b.down);
    RCMerge->setEnabled(b.merge);
    RCRight2->setEnabled(b.default_items);
    RCLeft2->setEnabled(b.clear_all);
    SetCaption(RCMerge, b.merge_caption);
}

// Each list as wide as the longest word of its title at its font at least;
// a title wider than its list takes its lines above it.
void TrayMenuPage::FitTitles() {
    for (IGroupBox* box : {AvailableBox, CurrentBox}) {
        int word = 0;
        for (const QString& w : GroupTitle(box).split(' ', Qt::SkipEmptyParts))
            word = std::max(word, box->fontMetrics().horizontalAdvance(w));
        box->setMinimumWidth(std::max(100, word + 16));
        GroupTitleInLines(box);
    }
}

bool TrayMenuPage::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FontChange && (watched == AvailableBox || watched == CurrentBox)) FitTitles();
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
        TakeSelection();
        editor.RCButtonsCheck();
        Show();
    } else if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (watched == rc1 && key == Qt::Key_Right) {
            Run(&TrayMenuEditor::RCRightClick);
            return true;
        }
        if (watched == rc2 && (key == Qt::Key_Left || key == Qt::Key_Delete)) {
            Run(&TrayMenuEditor::RCLeftClick);
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

}  // namespace cl::ui
