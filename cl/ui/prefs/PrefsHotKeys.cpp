/*
 * Edits the application's system wide key combinations through a list and an input field. Each
 * entry of the shared hotkey_list refers to a stored key and also carries a pending key and the
 * list row it occupies. FillFromValues copies stored keys to pending ones, the controls change
 * pending keys, and ReadHotKeys writes them back and registers them. Entries can be hidden, so
 * rows and entry indexes differ and are translated through list_index, which FillHotKey assigns.
 * Key and focus events from the two controls lead to RecordHotKey, which keeps a combination from
 * belonging to two entries.
 */
#include "ui/prefs/PrefsHotKeys.h"

#include "core/colors.h"
#include "core/controller.h"
#include "core/hotkeys.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/startconfig.h"
#include "core/trace.h"
#include "forms/appearance.h"
#include "forms/control.h"
#include "forms/linkview.h"
#include "forms/qtext.h"
#include "forms/textprint.h"
#include "core/text.h"
#include "forms/ownerdraw.h"
#include "net/deferred.h"
#include "ui/login/MivraLogin.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/prefs/PrefsPageGroup.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>

namespace cl::ui {

namespace {

// What the field shows until SelectHotKey puts a selected entry's key there.
constexpr int kAltA = scAlt | 'A';

// Returns the preferences' own list, not a copy, so pending keys and rows written through it
// outlive the call.
std::vector<HotKeyEntry>& Entries() { return Prefs().hotkey_list; }

// The size is cast to int to keep the comparison signed, so the -1 of HotKeyListToIndex is
// refused. With 5 entries, 0 to 4 pass.
bool ValidIndex(int index) { return index >= 0 && index < static_cast<int>(Entries().size()); }

std::string KeyText(int key) { return HotKeyToText(key, [](const std::string& s) { return alang_get(s.c_str()); }); }

}  // namespace

HotKeyPage::HotKeyPage(ITabSheet* sheet, QWidget* form) : QObject(sheet), form_(form) {
    // The page scrolls as the others do where the window is narrower or lower than it.
    if (!sheet->layout()) new QVBoxLayout(sheet);
    QVBoxLayout* column = PageColumn(sheet);
    // The list takes the height the page leaves.
    column->setAlignment(Qt::Alignment());
    QWidget* body = column->parentWidget();
    HotKeyHelp = new ZRichEdit(body);
    HotKeyHelp->setObjectName("HotKeyHelp");
    HotKeyHelp->setReadOnly(true);
    HotKeyHelp->setFixedHeight(80);
    HotKeyList = new IListBox(body);
    HotKeyList->setObjectName("HotKeyList");
    HotKeyList->ItemHeight = 16;
    // Rows are painted by the page from the entries themselves, so a changed pending key needs a
    // repaint of its row.
    HotKeyList->OnDrawItem = [this](QPainter& canvas, int row, const QRect& r, bool selected) {
        HotKeyListDrawItem(canvas, row, r, selected);
    };
    HotKeyBox = new IGroupBox(body);
    HotKeyBox->setObjectName("HotKeyBox");
    auto* box = new QHBoxLayout(HotKeyBox);
    HotKeyLabel = new ILabel(HotKeyBox);
    HotKeyLabel->setObjectName("HotKeyLabel");
    HotKeyField = new IHotKey(HotKeyBox);
    HotKeyField->setObjectName("HotKeyField");
    HotKeyField->SetHotKey(kAltA);
    box->addWidget(HotKeyLabel);
    box->addWidget(HotKeyField, 1);
    int at = 0;
    // Positions 0, 1 and 2 put the controls ahead of anything the column already holds; the
    // stretch then goes to position 1, the list.
    for (QWidget* w : std::initializer_list<QWidget*>{HotKeyHelp, HotKeyList, HotKeyBox}) column->insertWidget(at++, w);
    column->setStretch(1, 1);

    // FillHotKey blocks this signal while it rebuilds the list and calls SelectHotKey itself.
    connect(HotKeyList, &QListWidget::currentRowChanged, this, [this] { SelectHotKey(); });
    HotKeyList->installEventFilter(this);
    HotKeyField->installEventFilter(this);
    HotKeyField->OnChange = [this] {
        // A key without Ctrl or Alt would take that key from every program: Alt is added.
        const int value = HotKeyField->HotKey();
        // A plain A becomes Alt+A. Zero is left alone so that a key can be cleared, and once Alt
        // is added the test fails, so a repeated change report ends here.
        if (value && !(value & (scCtrl | scAlt))) HotKeyField->SetHotKey(value | scAlt);
    };
    HotKeyField->OnFocusChanged = [this](bool focused) {
        // While the field has the focus a combination in use must reach it rather than run its action.
        TMain_Menu::EnableAllHotKeys(!focused);
        if (!focused) RecordHotKey();
    };
    // Key releases queue RecordSoon calls that hold this page's pointer. The cancel repeats until
    // it returns false, so that no queued call runs on a destroyed page.
    connect(this, &QObject::destroyed, [this] {
        while (TLogin::MakeCallSoonCancel(&HotKeyPage::RecordSoon, this, 0)) {
        }
    });
    DoLang();
}

// The action number selects the feature that must be on. An action without a case falls to the
// default, so a new entry depends on UseIM() until it gets its own case.
bool HotKeyPage::HotKeyShow(int index) const {
    if (!ValidIndex(index)) return false;
    const TPreferences& p = Prefs();
    switch (Entries()[index].action) {
        case 4: return p.UseUGroups();
        case 5: return p.UseChat() || p.UseDisc();
        case 10: return TMain::Features().todo;
        case 16:
        case 17: return TLogin::self().AvailableForOnlineSupport != 0 && p.UseIM();
        default: return p.UseIM();
    }
}

int HotKeyPage::HotKeyListToIndex(int row) const {
    if (row < 0) return -1;  // hidden entries carry a negative row
    // If the second of three entries is hidden, their list_index values are 0, -2 and 1, so row 1
    // yields index 2.
    for (std::size_t i = 0; i < Entries().size(); i++)
        if (Entries()[i].list_index == row) return static_cast<int>(i);
    return -1;
}

// An invalid index gives the same -2 that marks a hidden entry, so callers need to test only for a
// negative row.
int HotKeyPage::HotKeyIndexToList(int index) const { return ValidIndex(index) ? Entries()[index].list_index : -2; }

// This is the text stored in the list item; HotKeyListDrawItem composes the painted row
// separately, with the caption first.
std::string HotKeyPage::HotKeyListText(int index) const {
    if (!ValidIndex(index)) return "";
    const HotKeyEntry& e = Entries()[index];
    const std::string caption = alang_get(e.label.c_str());
    return e.pending_value ? KeyText(e.pending_value) + " " + caption : caption;
}

// Overwrites the pending keys, so edits not yet applied are dropped.
void HotKeyPage::FillFromValues() {
    for (HotKeyEntry& e : Entries()) e.pending_value = *e.value;
    FillHotKey();
}

void HotKeyPage::FillHotKey() {
    {
        // Without the blocker, clear and setCurrentRow would run SelectHotKey while list_index
        // still mixes old and new rows.
        const QSignalBlocker quiet(HotKeyList);
        HotKeyList->clear();
        int row = 0;
        for (std::size_t i = 0; i < Entries().size(); i++) {
            HotKeyEntry& e = Entries()[i];
            if (!HotKeyShow(static_cast<int>(i))) {
                // A hidden entry does not advance row, so the shown entries stay numbered without
                // gaps.
                e.list_index = -2;
                continue;
            }
            e.list_index = row++;
            HotKeyList->addItem(QStr(HotKeyListText(static_cast<int>(i))));
        }
        HotKeyList->setCurrentRow(0);
    }
    SelectHotKey();
}

// Shows the pending key, so an unapplied edit is seen again on return to its row. With no row
// selected, the field and the box caption keep what they had.
void HotKeyPage::SelectHotKey() {
    const int index = HotKeyListToIndex(HotKeyList->currentRow());
    if (index < 0) return;
    const HotKeyEntry& e = Entries()[index];
    HotKeyField->SetHotKey(e.pending_value);
    SetCaption(HotKeyBox, alang_get(e.label.c_str()));
}

// Can be called for hidden entries and before the list is filled: a row without an item is
// skipped.
void HotKeyPage::UpdateRowText(int index) {
    const int row = HotKeyIndexToList(index);
    if (QListWidgetItem* item = row >= 0 ? HotKeyList->item(row) : nullptr) item->setText(QStr(HotKeyListText(index)));
}

void HotKeyPage::RepaintRows(int a, int b) {
    for (int row : {a, b}) {
        if (QListWidgetItem* item = row >= 0 ? HotKeyList->item(row) : nullptr)
            HotKeyList->viewport()->update(HotKeyList->visualItemRect(item));
    }
}

void HotKeyPage::RecordHotKey() {
    const int row = HotKeyList->currentRow();
    const int index = HotKeyListToIndex(row);
    LogDebug("i=%d ind2=%d", row, index);
    if (index < 0) return;
    std::vector<HotKeyEntry>& list = Entries();
    const int value = HotKeyField->HotKey();
    list[index].pending_value = value;
    UpdateRowText(index);
    int other_row = -1;
    // Zero means no key and may be held by many entries, so it takes nothing from the others.
    if (value != 0) {
        // One combination belongs to one action; hidden entries lose it too.
        for (std::size_t i = 0; i < list.size(); i++) {
            if (static_cast<int>(i) == index || list[i].pending_value != value) continue;
            list[i].pending_value = 0;
            if (list[i].list_index >= 0) {
                UpdateRowText(static_cast<int>(i));
                other_row = list[i].list_index;
            }
        }
    }
    RepaintRows(row, other_row);
}

// An event filter runs before the field handles the release itself. The value is therefore
// recorded now and once more from the queue, when the field is up to date.
void HotKeyPage::HotKeyFieldKeyPressCheck() {
    if (!HotKeyField->hasFocus()) return;
    RecordHotKey();
    TLogin::MakeCallSoonDo(&HotKeyPage::RecordSoon, this, 0, __FILE__, __LINE__);
}

void HotKeyPage::RecordSoon(int) { RecordHotKey(); }

void HotKeyPage::HotKeyListKeyPress() {
    const int row = HotKeyList->currentRow();
    if (row < 0 || row >= HotKeyList->count()) return;
    const int index = HotKeyListToIndex(row);
    if (index < 0) return;
    Entries()[index].pending_value = 0;
    // The cleared key has to reach the field first, because RecordHotKey reads the field and would
    // otherwise store the old combination again.
    SelectHotKey();
    RecordHotKey();
}

bool HotKeyPage::ReadHotKeys() {
    CL_FN("HotKeyPage::ReadHotKeys");
    // Picks up a combination still in the field, whose focus may not have left it yet.
    RecordHotKey();
    bool changed = false;
    for (HotKeyEntry& e : Entries()) {
        if (*e.value != e.pending_value) changed = true;
        *e.value = e.pending_value;
        // Runs for every entry, changed or not, including hidden ones and those with key 0.
        TMain_Menu::HotKeyEnabled(e.target, e.action, "", e.pending_value);
    }
    return changed;
}

void HotKeyPage::HotKeyListDrawItem(QPainter& canvas, int row, const QRect& r, bool selected) {
    ListBoxColorFix(canvas, selected, HotKeyList, r);
    // A search flashes its row: tag = row * 10 + phase.
    if (HotKeyList->Tag / 10 == row && HotKeyList->Tag % 10 != 0) {
        const int phase = HotKeyList->Tag % 10;
        // Tag 31 fills row 3 red and 32 fills it green; later phases paint nothing extra.
        if (phase == 1 || phase == 2) canvas.fillRect(r, phase == 1 ? Qt::red : Qt::green);
    }
    const int index = HotKeyListToIndex(row);
    if (index < 0) return;
    const HotKeyEntry& e = Entries()[index];
    const QString caption = QStr(alang_get(e.label.c_str()));
    const QFontMetrics metrics(HotKeyList->font());
    const QRect text(r.left() + 2, r.top(), r.width() - 2, r.height());
    canvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, caption);
    if (e.pending_value == 0) return;
    canvas.setPen(QColorOf(ColorUnimportantText(), HotKeyList));
    // With r starting at 0 and a caption 100 pixels wide, the key starts at 2 + 100 + 12 = 114.
    const int after = text.left() + metrics.horizontalAdvance(caption) + 12;
    canvas.drawText(QRect(after, r.top(), r.right() - after, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    QStr(KeyText(e.pending_value)));
}

bool HotKeyPage::eventFilter(QObject* watched, QEvent* e) {
    if (watched == HotKeyList && e->type() == QEvent::KeyPress) {
        // Arrow keys carry no text and go on to the list. A key with text, such as a letter,
        // clears the row's combination and is swallowed.
        if (static_cast<QKeyEvent*>(e)->text().isEmpty()) return false;  // moving keys still move
        HotKeyListKeyPress();
        return true;
    }
    if (watched == HotKeyField && e->type() == QEvent::KeyRelease) HotKeyFieldKeyPressCheck();
    return QObject::eventFilter(watched, e);
}

void HotKeyPage::DoLang() {
    const std::string help = LangAnsiStringf(
        "System wide hot keys lets you specify key combinations that you can press in any application to perform "
        "actions in %s. To assign a key combination to an event, select the item from the list box, click in the "
        "hot key box, and hold down the new hot key. To create a hot key to send messages to a specific friend, "
        "right click on them in the friends window and choose the hot key option.",
        CProgramName());
    if (TLoginForm* login = Login()) login->ZRichEditSetLabelText(HotKeyHelp, help);
    else HotKeyHelp->setPlainText(QStr(help));
    SetCaption(HotKeyLabel, alang_get("Press new shortcut key:"));
    // Rows as high as their text at the page's font.
    FixItemHeight(HotKeyList);
    for (std::size_t i = 0; i < Entries().size(); i++) UpdateRowText(static_cast<int>(i));
    // Only the caption is renewed, not the whole selection, so a combination being entered in the
    // field is not replaced.
    const int index = HotKeyListToIndex(HotKeyList->currentRow());
    if (index >= 0) SetCaption(HotKeyBox, alang_get(Entries()[index].label.c_str()));
}

HotKeyPage* OpenHotKeyPreferences() {
    CL_FN_HERE();
    return OpenPreferences("System Wide Hot Keys")->hot_key_page;
}

}  // namespace cl::ui
