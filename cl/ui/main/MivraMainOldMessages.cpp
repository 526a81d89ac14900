// The Messages tab's "Download Old Messages >>" button and quota label, the
// "Delete >>" pop-up and the Message menu's trash, attachment and cache
// reset commands; the list and cache work is core/old_messages.
#include "core/args.h"
#include "core/colors.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_items.h"
#include "core/message_arrival.h"
#include "core/message_cache.h"
#include "core/message_status.h"
#include "core/message_users.h"
#include "core/message_view.h"
#include "core/old_messages.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "forms/popup.h"
#include "forms/status.h"
#include "forms/wutil.h"
#include "forms/qtext.h"
#include "net/capabilities.h"
#include "net/deferred.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainAttachments.h"
#include "ui/main/MivraMainMenu.h"

#include <QAction>
#include <QEvent>

#include "DComponents/drawing.h"

namespace cl::ui {

namespace {

StatusBar* MainStatus() { return Main_MenuExists() ? Main_Menu()->status : nullptr; }

void DownloadOldCallbackFinish(void*, const std::string&, const std::string& body) {
    if (!Main_MenuExists()) return;
    TMain_MenuForm* form = Main_Menu();
    StatusText(form->status, alang_get("Updating message list"));
    SetBusy();
    const bool search_mode = TMain_Menu::OldMessagesState().search_mode;
    const TMain_Menu::download_merge r = TMain_Menu::DownloadOldMerge(body, search_mode);
    LogInfo("downloaded %d old messages", r.downloaded);
    if (!search_mode && r.limit_reached) {
        StatusText2(form->status,
                    alang_get("There were too many messages to download at once. Click on 'download old message' "
                              "again to download more of them."),
                    true);
        TMain_Menu::SetDownloadOldVisible(true);
        if (TMain_Menu::MessageUsersHooks().fix_combo_sizes) TMain_Menu::MessageUsersHooks().fix_combo_sizes();
    }
    ClearBusy();
    StatusText(form->status, "");
}

void DownloadOldCallback(void* context, const std::string& header, const std::string& body) {
    LogInfo("DownloadOldCallback()");
    if (Success3(header, body, MainStatus())) {
        // The merge runs from the pending-calls timer, not inside the network callback.
        TLogin::MakeCallbackSoonDo(DownloadOldCallbackFinish, context, header, body, __FILE__, __LINE__);
        return;
    }
    TMain_Menu::SetDownloadOldEnabled(true);
}

void RefreshQuotaUsedCallback(void*, const std::string& header, const std::string& body) {
    if (Success3(header, body, nullptr)) TMain_Menu::SetQuotaUsed(GetItem(body, "message"));
}

void EmptyTrashCallback(void*, const std::string& header, const std::string& body) {
    if (!Success3(header, body, MainStatus())) return;
    // The server emptied the whole trash: so does the list, whatever a
    // message's time of trashing.
    const int removed = TMain_Menu::DeleteTrashLocally();
    LogInfo("emptied %d messages from the trash", removed);
    StatusText(MainStatus(), alang_get("Emptied trash"));
}

void DeleteFolderCallback(void*, const std::string& header, const std::string& body) {
    if (!Main_MenuExists() || !Success3(header, body, MainStatus())) return;
    if (!TMain_Menu::RemoveFolderEntry(Main_Menu()->deleting_folder_num)) return;
    if (TMain_Menu::MessageStatusHooks().folder_captions) TMain_Menu::MessageStatusHooks().folder_captions();
    LogStep("sm.12");
    TMain_Menu::SetMessages();
}

// A click on the quota label refreshes it.
class QuotaClickFilter : public QObject {
public:
    explicit QuotaClickFilter(TMain_MenuForm* form) : QObject(form), form_(form) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease) form_->QuotaUsedClick();
        return false;
    }

private:
    TMain_MenuForm* form_;
};

}  // namespace

void TMain_MenuForm::OldMessagesInit() {
    connect(DownloadOld, &QPushButton::pressed, this, [this] { DownloadOldMouseDown(); });
    connect(DownloadOld, &QPushButton::clicked, this, [this] { DownloadOldClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
    QuotaUsed->installEventFilter(new QuotaClickFilter(this));
    auto bind = [this](const char* name, void (TMain_MenuForm::*method)()) {
        if (QAction* a = Action(name)) connect(a, &QAction::triggered, this, [this, method] { (this->*method)(); });
    };
    bind("EmptyTrash1", &TMain_MenuForm::EmptyTrash1Click);
    bind("DownloadAgain", &TMain_MenuForm::DownloadAgainClick);
    bind("Deleteallmessageattachmentsfromserver1", &TMain_MenuForm::Deleteallmessageattachmentsfromserver1Click);
    bind("Viewonlymessageswithattachments1", &TMain_MenuForm::Viewonlymessageswithattachments1Click);
    // The cache reset is offered only while there is a cache to reset.
    connect(MessagesMenu, &QMenu::aboutToShow, this, [this] {
        if (QAction* a = Action("DownloadAgain")) a->setVisible(MessageCacheEnabled());
    });

    TMain_Menu::old_messages_state& s = TMain_Menu::OldMessagesState();
    s.download_visible = false;
    s.download_enabled = true;
    TMain_Menu::old_messages_hooks& h = TMain_Menu::OldMessagesHooks();
    h.download_old_changed = [this] { DownloadOldDraw(); };
    h.place_quota = [this] { PlaceQuotaUsed(); };
    h.refresh_quota = [] {
        std::string args;
        AddArgs(args, "cmd", "get_quota_used");
        TMain::Get(args, nullptr, RefreshQuotaUsedCallback, nullptr);
    };
    TMain_Menu::ArrivalHooks().get_message_captions = [this] { QuotaUsedDraw(); };
    DownloadOldDraw();  // hidden until the server tells of older messages
    QuotaUsedDraw();
    PlaceQuotaUsed();
}

void TMain_MenuForm::OldMessagesFree() {
    TMain_Menu::OldMessagesHooks() = TMain_Menu::old_messages_hooks{};
    TMain_Menu::ArrivalHooks().get_message_captions = nullptr;
    for (QObject* w : {static_cast<QObject*>(DownloadOld), static_cast<QObject*>(DeleteButton)})
        if (w) w->disconnect(this);
}

void TMain_MenuForm::DownloadOldDraw() {
    const TMain_Menu::old_messages_state& s = TMain_Menu::OldMessagesState();
    DownloadOld->setVisible(s.download_visible);
    DownloadOld->setEnabled(s.download_enabled);
}

void TMain_MenuForm::PlaceQuotaUsed() {
    const int left = DownloadOld->isVisibleTo(MessagesTab) ? DownloadOld->geometry().right() + 1 + 10
                                                            : DownloadOld->x();
    QWidget* panel = QuotaUsed->parentWidget();
    QuotaUsed->setGeometry(left, QuotaUsed->y(), std::max(0, panel->width() - left - 5), QuotaUsed->height());
}

void TMain_MenuForm::QuotaUsedDraw() {
    const std::string& text = TMain_Menu::OldMessagesState().quota_text;
    LogDebug("GetMessageCaptions(%d,w=%d,mpw=%d,%d,%d,%d,%s)", QuotaUsed->isVisible() ? 1 : 0, width(),
             MessagesTab->width(), QuotaUsed->x(), QuotaUsed->width(), TMain::Capabilities().quota_kb, text.c_str());
    if (text.empty()) {
        QuotaUsed->hide();
    } else {
        LogDebug("GetMessageCaptions Quota()");
        QuotaUsed->setText(QStr(TMain_Menu::QuotaCaption(text, TMain::Capabilities().quota_kb)));
        const TColor colour =
            TMain_Menu::QuotaImportant(text) ? ColorImportantText() : ColorLookup(clWindowText);
        QPalette p = QuotaUsed->palette();
        p.setColor(QPalette::WindowText, QColorOf(colour, QuotaUsed));
        QuotaUsed->setPalette(p);
        DeleteButton->FontColor = colour;
        QPalette b = DeleteButton->palette();
        b.setColor(QPalette::ButtonText, QColorOf(colour, DeleteButton));
        DeleteButton->setPalette(b);
        DeleteButton->update();
        QuotaUsed->show();
    }
}

void TMain_MenuForm::QuotaUsedClick() { TMain_Menu::RefreshQuotaUsed(); }

void TMain_MenuForm::DownloadOldMouseDown() {
    if (!DownloadOld->isEnabled()) return;
    PopupClear();
    PopupAddOption(alang_get("Download All Messages"), [this](MMenuItem*) { DownloadOldClick(); });
    PopupAddOption(alang_get("Download Messages Matching Current Search"), [this](MMenuItem*) { DownloadOldClick2(); });
    int x = 0, y = 0;
    GetRelativeMousePos(DownloadOld, x, y);
    DownloadOld->setDown(false);
    PopupShow(DownloadOld, x, y);
}

void TMain_MenuForm::DownloadOldClick() { DownloadOldDo(false); }

void TMain_MenuForm::DownloadOldClick2() { DownloadOldDo(true); }

void TMain_MenuForm::DownloadOldDo(bool matching_search) {
    TMain_Menu::old_messages_state& s = TMain_Menu::OldMessagesState();
    if (!s.download_enabled) return;  // one is under way
    const std::string args =
        TMain_Menu::DownloadOldArgs(matching_search, TLogin::self().last_all_mid, MessageListFrom->currentIndex(),
                                    TMain_Menu::MessageListState().message_users, StdStr(search_for->text()));
    TMain_Menu::SetDownloadOldEnabled(false);
    StatusText(status, alang_get("Downloading Old Messages"));
    s.search_mode = matching_search;
    TMain::Get(args, status, DownloadOldCallback, this);
}

void TMain_MenuForm::DeleteButtonClick() {
    PopupClear();
    const TMain_Menu::selection_counts counts = TMain_Menu::RecordNumSelected();
    MMenuItem* selected =
        PopupAddOption(alang_get("Selected message(s)"), [](MMenuItem*) { TMain_Menu::DeleteMessageExecute(); });
    selected->setEnabled(counts.selected >= 1);
    if (MessageListType->currentIndex() > 12)
        PopupAddOption(alang_get("Folder"), [this](MMenuItem*) { DeleteFolderExecute(); });
    PopupAddOption(alang_get("Empty Trash"), [this](MMenuItem*) { EmptyTrash1Click(); });
    PopupAddOption(alang_get("All message attachments"),
                   [this](MMenuItem*) { Deleteallmessageattachmentsfromserver1Click(); });
    PopupShow2();
}

void TMain_MenuForm::EmptyTrash1Click() { EmptyTrash(); }

void TMain_MenuForm::EmptyTrash() {
    std::string args;
    AddArgs(args, "cmd", "cmd_empty_trash");
    StatusText(status, alang_get("Emptying trash"));
    TMain::Post(args, status, EmptyTrashCallback, nullptr);
}

void TMain_MenuForm::DeleteFolderExecute() {
    const std::vector<FolderType>& folders = TMain_Menu::LoginItemsState().folders;
    const int k = MessageListType->currentIndex() - 13;
    if (k < 0 || k >= static_cast<int>(folders.size())) return;
    LogStep("DeleteFolderExecute()");
    const int number = folders[static_cast<size_t>(k)].number;
    if (TMain_Menu::FolderHasMessages(number)) {
        TMain_Menu::AddOKMessageWrapped(alang_get("A folder must be empty before you can delete it"));
        return;
    }
    deleting_folder_num = number;
    std::string args;
    AddArgs(args, "cmd", "delete_folder");
    AddArgs(args, "folder_num", static_cast<long long>(number));
    TMain::Post(args, status, DeleteFolderCallback, nullptr);
}

void TMain_MenuForm::Deleteallmessageattachmentsfromserver1Click() {
    const std::string question = TMain::ConfirmWrapMessageToWidth(
        alang_get("Are you sure you want to permanently delete all your old instant message attachments from the "
                  "server?"),
        400);
    if (TMain::ShowConfirm(this, question, alang_get("Cancel"), alang_get("OK")) != 1) return;
    StatusText(status, alang_get("Deleting all attachments"));
    TMain_Menu::DeleteAllMessageAttachments(status);
}

void TMain_MenuForm::Viewonlymessageswithattachments1Click() {
    search_for->setText(QStr(alang_get("Attachment:")));
    MessageSearch();
    Tabs->SetActivePage(MessagesTab);
}

void TMain_MenuForm::DownloadAgainClick() { DoDownloadAgain(); }

void TMain_MenuForm::DoDownloadAgain() {
    TMain_Menu::ClearMessageListAndCache();
    TMain_Menu::SetDownloadOldEnabled(true);
    DownloadOldDo(false);
}

}  // namespace cl::ui
