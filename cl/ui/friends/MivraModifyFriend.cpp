/*
 * Edits one friend entry and saves it to the server without blocking the window. SetUser fills the
 * controls from entry, SaveNow checks them and posts the request, and SaveCallback later swaps the
 * old entry for the one built from the reply. Because the reply carries a bare window pointer, the
 * live editors are kept in a list that the constructor and destructor maintain.
 */
#include "ui/friends/MivraModifyFriend.h"

#include "core/friend_changes.h"
#include "core/friend_edit.h"
#include "core/friend_lists.h"
#include "core/hotkeys.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/text.h"
#include "core/trace.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/ownerdraw.h"
#include "forms/qtext.h"
#include "forms/states.h"
#include "forms/status.h"
#include "forms/wutil.h"
#include "net/cons_calls.h"
#include "ui/main/MivraMain.h"

#include <QPointer>
#include <algorithm>

namespace cl {

namespace {
// Windows whose reply may come after they are gone.
std::vector<TModifyFriend*>& live_editors() {
    static std::vector<TModifyFriend*> list;
    return list;
}
// Compares addresses without dereferencing p, so the pointer of a window already deleted gives
// null here.
TModifyFriend* editor_of(void* p) {
    for (TModifyFriend* e : live_editors())
        if (e == p) return e;
    return nullptr;
}
}  // namespace

TModifyFriend::TModifyFriend(QWidget* parent) : TIForm(parent) {
    CL_FN("TModifyFriend::TModifyFriend");
    setObjectName("ModifyFriend");
    setWindowTitle(QStr(alang_get("Modify Friend")));
    SetClientSize(330, 258);
    GroupBox1 = MakeControl<IGroupBox>(this, "GroupBox1", 6, 4, 318, 46);
    t_name = MakeControl<IEdit>(GroupBox1, "t_name", 8, 18, 302, 21);
    GroupBox2 = MakeControl<IGroupBox>(this, "GroupBox2", 6, 54, 318, 46);
    t_email = MakeControl<IEdit>(GroupBox2, "t_email", 8, 18, 302, 21);
    Label1 = MakeControl<ILabel>(this, "Label1", 8, 106, 316, 28);
    Label1->setWordWrap(true);
    HotKey = MakeControl<IHotKey>(this, "HotKey", 8, 136, 160, 21);
    HotKey->SetHotKey(0);
    TellOnline = MakeControl<ICheckBox>(this, "TellOnline", 8, 164, 316, 17);
    TellOffline = MakeControl<ICheckBox>(this, "TellOffline", 8, 184, 316, 17);
    OKButton = MakeControl<IButton>(this, "OKButton", 8, 210, 75, 23);
    CancelButton = MakeControl<IButton>(this, "CancelButton", 90, 210, 75, 23);
    NoDefaultButtons({OKButton, CancelButton});
    status = MakeControl<IStatusBar>(this, "status", 0, 239, 330, 19);
    SetAlign(status, alBottom);

    connect(t_name, &QLineEdit::textChanged, this, [this] { t_nameChange(); });
    // Enter in the name goes on to the identity; Enter there saves.
    connect(t_name, &QLineEdit::returnPressed, this, [this] { MySetFocus(t_email); });
    connect(t_email, &QLineEdit::returnPressed, this, [this] { SaveNow(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { SaveNow(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        if (!TMain::CloseWindow(this)) hide();
    });
    // A key alone, or with Shift alone, is not taken: it gets Alt.
    HotKey->OnChange = [this] {
        int key = HotKey->HotKey();
        // Shift+F5 becomes Alt+Shift+F5, while Ctrl+F5 and the empty key 0 stay as they are.
        // Should SetHotKey report a change again, Alt is set by then and the second pass does
        // nothing.
        if (key != 0 && !(key & (scCtrl | scAlt))) HotKey->SetHotKey(key | scAlt);
    };
    // While the box has the focus the friends' keys must reach it, not their grabs.
    HotKey->OnFocusChanged = [](bool focused) { TMain_Menu::EnableAllHotKeys(!focused); };

    KestrumFormCreate(this, false);
    TMain::RegisterStatus(status);
    OtherCreateParams(this);
    // Runs after the controls are made, since it writes their captions and fonts.
    DoLang(true);
    AddStayOnTopSystemMenu(this);
    live_editors().push_back(this);
    // The callback holds this window's pointer, so the id is kept for the destructor to remove the
    // registration.
    lang_window_ = LangWindowAdd(LangWindowKind::kOther, [this] { DoLang(false); });
}

TModifyFriend::~TModifyFriend() {
    LangWindowRemove(lang_window_);
    auto& list = live_editors();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Names the same callback and context that SaveNow gives to Post.
    TMain::CancelConnectionWithCallback(SaveCallback, this, false);
    // A focused hot-key box that goes away leaves the grabs off.
    if (HotKey->hasFocus()) TMain_Menu::EnableAllHotKeys(true);
}

void TModifyFriend::SetUser(const user& u) {
    CL_FN("TModifyFriend::SetUser");
    // Must come before the texts are set: changing t_name fires t_nameChange, which reads entry to
    // choose the title.
    entry = u;
    t_name->setText(QStr(u.display));
    t_email->setText(QStr(FriendIdentityText(u)));
    HotKey->SetHotKey(u.hot_key);
    TellOnline->setChecked(u.tell_online);
    TellOffline->setChecked(u.tell_offline);
    // Qt sends no textChanged when the text stays the same, as with an empty name in a fresh
    // editor, so the title is set explicitly.
    t_nameChange();
}

void TModifyFriend::t_nameChange() {
    // Both ids 0 mean a friend not yet added. With the name Ann the untranslated title is then
    // "Add Friend - Ann"; any other id gives "Modify Friend - Ann".
    const bool is_new = entry.hid == 0 && entry.uid == 0;
    setWindowTitle(QStr(LangAnsiStringf(is_new ? "Add Friend - %s" : "Modify Friend - %s",
                                        StdStr(t_name->text()).c_str())));
}

void TModifyFriend::SaveNow() {
    CL_FN("TModifyFriend::SaveNow");
    // The check has three outcomes. A refusal shows its reason in the status bar, and a
    // replacement puts another identity in the box and waits for the user to save again; neither
    // posts anything. Otherwise the checked texts go on to the server.
    friend_save_check r = CheckFriendSave(StdStr(t_name->text()), StdStr(t_email->text()));
    if (r.action == friend_save_check::kRefuse) {
        StatusText(status, r.status, true);
        return;
    }
    if (r.action == friend_save_check::kReplace) {
        t_email->setText(QStr(r.identity));
        return;
    }
    // Written back only when they differ, because setText moves the cursor and a changed name also
    // rebuilds the title.
    if (StdStr(t_name->text()) != r.display) t_name->setText(QStr(r.display));
    if (StdStr(t_email->text()) != r.identity) t_email->setText(QStr(r.identity));
    const int key = HotKey->HotKey();
    // Built while entry still holds the earlier notices and hot key, with the new values passed
    // beside it.
    const std::string args = SetFriendArgs(entry, r.identity, r.display, key, TellOnline->isChecked(),
                                           TellOffline->isChecked());
    StatusText(status, alang_get("Saving"));
    // The notices and the key go into entry before the reply, as FriendFromSaveReply starts from
    // entry. The display name in entry stays the old one, and SaveCallback uses it to find the old
    // friend.
    entry.tell_online = TellOnline->isChecked();
    entry.tell_offline = TellOffline->isChecked();
    entry.hot_key = key;
    TMain::Post(args, status, SaveCallback, this);
}

void TModifyFriend::SaveCallback(void* context, const std::string& header, const std::string& body) {
    TModifyFriend* w = editor_of(context);
    if (!w) return;
    // On failure the window stays open with its contents, so the user can try again.
    if (!Success3(header, body, w->status)) return;
    TMain_Menu::HotKeyEnabled(w->entry.hid, w->entry.uid, w->entry.display, 0);
    TMain_Menu::FriendDoing(false);
    // Built before the lists change. The old entry is then removed before the new one is added, so
    // the two do not stand side by side.
    user saved = FriendFromSaveReply(w->entry, body);
    TMain_Menu::RemoveFriend(w->entry);
    TMain_Menu::AddFriend(saved);
    TMain::CloseWindowSoon(w);
}

// The argument is ignored: the first call and later language changes do the same work, and nothing
// happens unless lang_do_change() agrees.
void TModifyFriend::DoLang(bool) {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    SetCaption(OKButton, alang_get("OK"));
    SetCaption(CancelButton, alang_get("Cancel"));
    SetCaption(GroupBox1, alang_get("Display Name"));
    SetCaption(GroupBox2, alang_get("User Name, Email Address or User ID"));
    SetCaption(Label1, alang_get("System wide hot key for sending an instant message to this friend"));
    SetCaption(TellOnline, alang_get("Tell me when this friend comes online"));
    SetCaption(TellOffline, alang_get("Tell me when this friend goes offline"));
    HotKey->TranslateHook = [](const std::string& t) { return alang_get(t); };
    status_fix_font(status);
    DoCaptions();
}

void TModifyFriend::DoCaptions() { ControlsAlign({OKButton, CancelButton}); }

}  // namespace cl
