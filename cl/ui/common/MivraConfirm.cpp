#include "ui/common/MivraConfirm.h"

#include <QAbstractButton>

#include "core/friend_lists.h"
#include "core/friend_notices.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_items.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/text.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "forms/textprint.h"
#include "forms/wutil.h"
#include "core/login_state.h"
#include "ui/main/FriendActions.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/prefs/MivraPreferences.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalBlocker>
#include <QCoreApplication>

namespace cl {

TConfirm::TConfirm(QWidget* parent) : TIForm(parent) {
    setObjectName("Confirm");
    // Fitted into a small area its text wraps and scrolls in its own view.
    PageWhenShort = false;
    // A single border with the system menu only; a tool window tied to no
    // other window, so it has no task-bar button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStr(alang_get("Confirm")));
    SetClientSize(356, 248);
    message_font = DefaultFormFont();
    ButtonPanel = MakeControl<IPanel>(this, "ButtonPanel", 0, 220, 356, 28);
    SetAlign(ButtonPanel, alBottom);
    Check1Panel = MakeControl<IPanel>(this, "Check1Panel", 0, 198, 356, 22);
    SetAlign(Check1Panel, alBottom);
    Check2Panel = MakeControl<IPanel>(this, "Check2Panel", 0, 176, 356, 22);
    SetAlign(Check2Panel, alBottom);
    RadioPanel = MakeControl<IPanel>(this, "RadioPanel", 0, 106, 356, 70);
    SetAlign(RadioPanel, alBottom);
    Panel1 = MakeControl<IPanel>(this, "Panel1", 0, 0, 356, 106);
    SetAlign(Panel1, alClient);
    ImagePanel = MakeControl<IGroupBox>(Panel1, "ImagePanel", 283, 0, 73, 106);
    SetAlign(ImagePanel, alRight);
    ImagePanel->setContentsMargins(2, 2, 2, 2);
    ImPanel = MakeControl<IPanel>(ImagePanel, "ImPanel", 0, 0, 69, 102);
    SetAlign(ImPanel, alClient);
    image = MakeControl<QLabel>(ImPanel, "image", 0, 0, 0, 0);
    animator = std::make_unique<ImageAnimator>(image, true);
    image->setAlignment(Qt::AlignCenter);
    MessageBox2 = MakeControl<IGroupBox>(Panel1, "MessageBox2", 0, 0, 283, 106);
    SetAlign(MessageBox2, alClient);
    MessageBox2->setContentsMargins(kFrameSide, kFrameTop, kFrameSide, kFrameBottom);
    ComboPanel = MakeControl<IPanel>(MessageBox2, "ComboPanel", 0, 0, 267, 29);
    SetAlign(ComboPanel, alBottom);
    TextPanel = MakeControl<IPanel>(MessageBox2, "TextPanel", 0, 0, 267, 32);
    SetAlign(TextPanel, alBottom);
    RichEditPanel = MakeControl<IPanel>(MessageBox2, "RichEditPanel", 0, 0, 267, 33);
    SetAlign(RichEditPanel, alClient);
    message = MakeControl<QTextEdit>(RichEditPanel, "message", 0, 0, 267, 33);
    message->setReadOnly(true);
    message->setUndoRedoEnabled(false);
    message->setFrameShape(QFrame::NoFrame);
    // The box takes the width of the text's widest line; fitted into a
    // smaller screen it wraps the text, which then scrolls, rather than cut it.
    message->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    message->setLineWrapMode(QTextEdit::WidgetWidth);
    message->document()->setDocumentMargin(0);
    QTextOption centred = message->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    message->document()->setDefaultTextOption(centred);
    // Transparent: the frame's colour shows behind the text.
    message->viewport()->setAutoFillBackground(false);
    message->setStyleSheet("QTextEdit { background: transparent; }");
    SetAlign(message, alClient);
    edit = MakeControl<IEdit>(TextPanel, "edit", 5, 4, 257, 22);
    combo = MakeControl<IComboBox>(ComboPanel, "combo", 5, 4, 257, 21);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    ConnectionMessagesCheck = MakeControl<ICheckBox>(Check1Panel, "ConnectionMessagesCheck", 8, 2, 340, 18);
    GiveAlertsCheck = MakeControl<ICheckBox>(Check2Panel, "GiveAlertsCheck", 8, 2, 340, 18);
    GiveAlertsCheck->setText(QStr(alang_get("Show new messages by a flashing icon, not in windows")));
    Radio1 = MakeControl<IRadioButton>(RadioPanel, "Radio1", 8, 4, 340, 20);
    Radio2 = MakeControl<IRadioButton>(RadioPanel, "Radio2", 8, 24, 340, 20);
    Radio3 = MakeControl<IRadioButton>(RadioPanel, "Radio3", 8, 44, 340, 20);
    FirsIButton = MakeControl<IButton>(ButtonPanel, "FirsIButton", 2, 2, 75, 25);
    FirsIButton->ModalResult = mrCancel;
    SecondButton = MakeControl<IButton>(ButtonPanel, "SecondButton", 86, 2, 91, 25);
    SecondButton->ModalResult = mrOk;
    // The class library's check and radio clicks also come on a programmatic change of state.
    connect(ConnectionMessagesCheck, &QCheckBox::toggled, this, [this] { ConnectionMessagesCheckClick(); });
    connect(GiveAlertsCheck, &QCheckBox::toggled, this, [this] { GiveAlertsCheckClick(); });
    for (IRadioButton* r : {Radio1, Radio2, Radio3})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) Radio1Click();
        });
    connect(FirsIButton, &QPushButton::clicked, this, [this] { FirsIButtonClick(); });
    connect(SecondButton, &QPushButton::clicked, this, [this] { SecondButtonClick(); });
    for (QObject* o : {static_cast<QObject*>(edit), static_cast<QObject*>(combo),
                       static_cast<QObject*>(combo->lineEdit())})
        o->installEventFilter(this);
    OnShow = [this] { FormShow(); };
    OnActivate = [this] { FormActivate(); };
    OnClose = [this] { FormClose(); };
    KestrumFormCreate(this, false);
    DoLang(true);
    hide();
}

void TConfirm::SetFriend(const user& u) { about_user = u; }

bool TConfirm::SetImage(int width, int height, const std::string& content_type, const std::string& data) {
    image_width = width;
    image_height = height;
    if (!animator->SetImageData(data, content_type)) {
        image_width = image_height = 0;
        return false;
    }
    // A size the server does not give is the picture's own, which the
    // animator gave the label: a frame sized by none cut the picture.
    if (image_width <= 0 || image_height <= 0) {
        image_width = image->width();
        image_height = image->height();
    }
    image->move(ImagePanel->width() / 2 - image_width / 2, ImagePanel->height() / 2 - image_height / 2);
    return true;
}

void TConfirm::CenterImage() {
    image->move(ImPanel->width() / 2 - image->width() / 2, ImPanel->height() / 2 - image->height() / 2);
}

void TConfirm::DoShowStuff() {
    ConnectionMessagesCheck->resize(Check1Panel->width() - 5, ConnectionMessagesCheck->height());
    GiveAlertsCheck->resize(Check2Panel->width() - GiveAlertsCheck->x() - 5, GiveAlertsCheck->height());
    if (PreferencesFormExists() && otc < 8) GiveAlertsCheck->setChecked(Prefs().flashing_alert != 0);
    ui::TMain_MenuForm* menu = Main_MenuExists() ? Main_Menu() : nullptr;
    const TMain_Menu::login_items_state& tell = TMain_Menu::LoginItemsState();
    auto first = [this](bool state, const std::string& caption) {
        ConnectionMessagesCheck->setText(QStr(caption));
        ConnectionMessagesCheck->setChecked(state);
    };
    switch (otc) {
        case 0: break;
        case 1: {
            // The preferences window's own check lends its caption.
            QCheckBox* own = nullptr;
            if (ui::TPreferencesForm* w = ui::PreferencesWindowIfMade())
                own = w->findChild<QCheckBox*>("ConnectionMessagesCheck");
            first(Prefs().lost_connections != 0,
                  own ? StdStr(own->text())
                      : LangAnsiStringf("&Tell me when connection to %s server is lost", CProgramName()));
            break;
        }
        case 2:
            if (menu) first(menu->online_tellme->isChecked(), StdStr(menu->online_tellme->text()));
            else first(tell.online_tellme, alang_get("Tell me when friends come online"));
            break;
        case 3:
            if (menu) first(menu->offline_tellme->isChecked(), StdStr(menu->offline_tellme->text()));
            else first(tell.offline_tellme, alang_get("Tell me when friends go offline"));
            break;
        case 4: first(!TLogin::self().AskNewInstance, alang_get("Don't show this message in future")); break;
        case 5: first(false, alang_get("Don't show this message in future")); break;
        case 6: first(about_user.tell_online, alang_get("Tell me when this friend comes online")); break;
        case 7: first(about_user.tell_offline, alang_get("Tell me when this friend goes offline")); break;
        case 8:
            first(check1_value && (*check1_value != check1_invert), check1_caption);
            if (check2_value) {
                GiveAlertsCheck->setText(QStr(check2_caption));
                GiveAlertsCheck->setChecked(*check2_value != check2_invert);
            }
            break;
        default: {
            // All clear first, so that the click of the one checked reads only it;
            // a value outside 0 to 2 leaves every button clear.
            for (IRadioButton* r : {Radio1, Radio2, Radio3}) {
                QSignalBlocker quiet(r);
                r->setAutoExclusive(false);
                r->setChecked(false);
                r->setAutoExclusive(true);
            }
            int v = radio_value ? *radio_value : -1;
            if (v >= 0 && v <= 2) (v == 0 ? Radio1 : v == 1 ? Radio2 : Radio3)->setChecked(true);
        }
    }
    layout_done = true;
}

void TConfirm::DoCaptions() { ControlsAlign({FirsIButton, SecondButton}); }

void TConfirm::DoLang(bool) {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    // The text shows in the box's font, as its other controls do: measured
    // in the forms' own font, a question at a larger one was cut at its right.
    message_font = font();
    FixItemHeight(combo);
    FontsFixRichEdit(message);
    DoCaptions();
    // The toolkit applies fonts to a live window: no handle to make anew.
}

int TConfirm::EscapeResult() const { return (escape_first ? FirsIButton : SecondButton)->ModalResult; }

void TConfirm::KeyPressCheck(char& key) {
    if (key == '\r') {
        key = 0;
        if (modal) SetModalResult(mrOk);
        else if (callback) callback(callback_data, FirsIButton->ModalResult);
    } else if (key == 27 && !modal) {
        key = 0;
        if (callback) callback(callback_data, EscapeResult());
    }
}

bool TConfirm::eventFilter(QObject* watched, QEvent* e) {
    bool ours = watched == edit || watched == combo || watched == combo->lineEdit();
    if (ours && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        char key = 0;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) key = '\r';
        else if (k->key() == Qt::Key_Escape) key = 27;
        if (key) {
            KeyPressCheck(key);
            if (!key) return true;
        }
        return false;
    }
    return TIForm::eventFilter(watched, e);
}

void TConfirm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Escape clicks the Cancel button; without one it does nothing.
        if (cancel_button_ && cancel_button_->isVisible() && cancel_button_->isEnabled()) cancel_button_->click();
        e->accept();
        return;
    }
    TIForm::keyPressEvent(e);
}

void TConfirm::FormShow() {
    cancel_button_ = nullptr;
    if (escape_first) cancel_button_ = FirsIButton;
    else if (!SecondButton->text().isEmpty()) cancel_button_ = SecondButton;
    DoShowStuff();
    DoCaptions();
    CenterImage();
    SecondButton->setFocusPolicy(second_needs_click ? Qt::NoFocus : Qt::StrongFocus);
    FirsIButton->setDefault(second_needs_click);
    // Where each shown button stands in the box, by its caption: a person
    // (or a run that presses them) finds the answers by their texts.
    std::string places;
    for (IButton* b : {FirsIButton, SecondButton}) {
        if (b->isHidden()) continue;
        const QPoint at = b->mapTo(this, QPoint(0, 0));
        places += stringf(" [%s] %d,%d %dx%d", StdStr(b->text()).c_str(), at.x(), at.y(), b->width(), b->height());
    }
    LogDebug("Confirm buttons:%s", places.c_str());
}

void TConfirm::FormActivate() {
    if (TextPanel->height() > 0) {
        edit->setFocus();
        edit->selectAll();
    } else if (ComboPanel->height() > 0) {
        combo->setFocus();
        // The preset is chosen whole, as the edit's is: typing replaces it.
        if (combo->lineEdit()) combo->lineEdit()->selectAll();
    } else {
        (focus_first || second_needs_click || !SecondButton->isVisible() ? FirsIButton : SecondButton)->setFocus();
    }
    // Which answer a key would give: a run that types into the box checks it.
    const auto* focused = qobject_cast<const QAbstractButton*>(focusWidget());
    LogDebug("Confirm focus [%s]", focused ? StdStr(focused->text()).c_str() : "");
    CenterImage();
}

void TConfirm::Answer(IButton* button) {
    // A modal box ends with the button's result through the button itself.
    if (!modal && callback) callback(callback_data, button->ModalResult);
}

void TConfirm::FirsIButtonClick() { Answer(FirsIButton); }
void TConfirm::SecondButtonClick() { Answer(SecondButton); }

void TConfirm::FormClose() {
    if (!modal && callback) callback(callback_data, EscapeResult());
}

namespace {
// The caller's own check: a preference is sent when logged in; before login
// (the second start's question) no server hears it, and the caller keeps
// the value where it keeps it.
void SaveCallerCheck() {
    if (TLogin::self().LoggedIn) Prefs().ServerSavePrefs();
}
}  // namespace

void TConfirm::ConnectionMessagesCheckClick() {
    if (!layout_done) return;
    bool state = ConnectionMessagesCheck->isChecked();
    switch (otc) {
        case 1: Prefs().SetConnectionMessages(state); break;
        case 2:
        case 3: {
            if (Main_MenuExists()) {
                ui::TMain_MenuForm* menu = Main_Menu();
                (otc == 2 ? menu->online_tellme : menu->offline_tellme)->setChecked(state);
                menu->offline_tellmeClick();
            } else {
                TMain_Menu::login_items_state& tell = TMain_Menu::LoginItemsState();
                (otc == 2 ? tell.online_tellme : tell.offline_tellme) = state;
                TMain_Menu::offline_tellmeClick();
            }
            break;
        }
        case 6:
        case 7: {
            int i = TMain_Menu::FindFriendIndex(about_user);
            if (i < 0) break;
            user& f = TMain_Menu::FriendsState().Friends[static_cast<size_t>(i)];
            (otc == 6 ? f.tell_online : f.tell_offline) = state;
            TMain_Menu::SaveFriendChanges(f);
            break;
        }
        case 8:
            if (!check1_value) break;
            *check1_value = state != check1_invert;
            SaveCallerCheck();
            break;
        default: break;
    }
}

void TConfirm::GiveAlertsCheckClick() {
    bool state = GiveAlertsCheck->isChecked();
    if (otc == 8 && check2_value) {
        *check2_value = state != check2_invert;
        SaveCallerCheck();
        return;
    }
    Prefs().SetAlerts(state);
}

void TConfirm::Radio1Click() {
    if (radio_value) *radio_value = Radio3->isChecked() ? 2 : Radio2->isChecked() ? 1 : 0;
    Prefs().ServerSavePrefs();
}

namespace {
// Not a static object: a widget must go while the application still exists,
// at the latest in its destruction.
TConfirm* the_confirm = nullptr;
}  // namespace
TConfirm* Confirm() {
    if (!the_confirm) {
        the_confirm = new TConfirm();
        qAddPostRoutine(FreeConfirm);
    }
    return the_confirm;
}
void FreeConfirm() {
    delete the_confirm;
    the_confirm = nullptr;
}

}  // namespace cl
