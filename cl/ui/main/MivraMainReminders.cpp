// Reminders of a message from the Messages tab's pop-up and the reader's
// menus: the entries, the typed delay's box and the request.
#include "ui/main/MivraMainMenu.h"

#include "core/controller.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_list.h"
#include "core/message_reminders.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/times.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/statusbar.h"
#include "forms/user_openers.h"
#include "forms/wutil.h"
#include "ui/main/MivraMain.h"

#include <QPlainTextEdit>
#include <QPointer>

namespace cl::TMain_Menu {

namespace {

// The request a typed delay is for; one at a time, a later box replaces it.
struct pending_custom {
    QPointer<StatusBar> bar;
    int mid = 0;
    ReminderCallbackFn callback = nullptr;
    void* context = nullptr;
};
pending_custom& Pending() {
    static pending_custom p;
    return p;
}

}  // namespace

void AddPopupReminderOptions(int index, bool as_submenu, const std::function<void(MMenuItem*)>& handler) {
    std::function<void(MMenuItem*, const popup_row&)> add = [&](MMenuItem* parent, const popup_row& r) {
        if (r.command == "-") {
            if (parent)
                PopupAddSubOption(parent, "-", nullptr);
            else
                PopupAddSpace();
            return;
        }
        const ClickHandler click = r.command.empty() ? ClickHandler() : ClickHandler(handler);
        MMenuItem* it = parent ? PopupAddSubOption(parent, r.caption, click) : PopupAddOption(r.caption, click);
        if (!r.command.empty()) it->Tag = ReminderRowTag(r.command);
        for (const popup_row& sub : r.items) add(it, sub);
    };
    for (const popup_row& r : PopupReminderRows(index, as_submenu)) add(nullptr, r);
}

void DoReminder(MMenuItem* sender, int mid, StatusBar* bar, ReminderCallbackFn callback, void* context) {
    const long long minutes = sender ? sender->Tag : Prefs().remind_in;
    if (minutes != -1) return DoReminderNow(minutes, mid, bar, callback, context);
    Pending() = pending_custom{bar, mid, callback, context};
    QWidget* owner = bar ? qobject_cast<TIForm*>(bar->window()) : nullptr;
    TMain::ComboWindow(owner, alang_get("Reminder Time"),
                       alang_get("In how long would you like to be reminded about this message?"),
                       {TimeCaption(Prefs().remind_in), alang_get("1 minute"), alang_get("1 hour"), alang_get("1 day")},
                       [](int, const std::string& text) { DoReminderCustomCallback(text); }, 0);
}

void DoReminderNow(long long minutes, int mid, StatusBar* bar, ReminderCallbackFn callback, void* context) {
    const reminder_request r = ReminderNowRequest(minutes, mid);
    if (!r.send) return;
    StatusText(bar, r.status_text);
    TMain::Post(r.args, bar, callback, context);
}

void DoReminderCustomCallback(const std::string& text) {
    LogDebug("DoReminderCustomCallback(%s)", text.c_str());
    const long long minutes = CustomReminderMinutes(text);
    if (minutes < 0) return ReminderBadCallback();
    const pending_custom& p = Pending();
    DoReminderNow(minutes, p.mid, p.bar, p.callback, p.context);
}

void ReminderBadCallback() {
    const pending_custom& p = Pending();
    if (p.callback) p.callback(p.context, "", alang_get("Invalid reminder time"));
}

void ReminderDo(MMenuItem* sender) {
    const int i = CurIndex();
    if (i < 0 || !Main_MenuExists()) return;
    DoReminder(sender, messages[i]->mid, Main_Menu()->status, &ReminderCallback, nullptr);
}

void ReminderCallback(void*, const std::string& header, const std::string& body) {
    if (!Main_MenuExists()) return;
    StatusBar* bar = Main_Menu()->status;
    if (Success3(header, body, bar)) StatusClear(bar);
}

void CreateReminderToSelf() {
    TUser_Action* w = TMain::OpenUserWindow(OwnUser(), false);
    if (!w) return;
    const std::string hint = alang_get(
        "Type your reminder message here. The message will be delivered to you at the given time as long as you are "
        "logged in from any computer. Right click on the reminder tab for quickly choosing a reminder time, or left "
        "click on the reminder tab for more advanced options");
    w->SetMessageText(hint);
    if (auto* memo = w->findChild<QPlainTextEdit*>("send_text")) {
        memo->selectAll();
        MySetFocus(memo);
    }
}

}  // namespace cl::TMain_Menu
