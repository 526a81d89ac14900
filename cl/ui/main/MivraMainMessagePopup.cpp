// The messages pop-up menu: rebuilt on each right click from the core's
// rows, and the filing into folders the reader window shares.
#include "ui/main/MivraMainMenu.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/login_items.h"
#include "core/message_list.h"
#include "core/message_popup.h"
#include "core/message_status.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/replies.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "ui/main/FriendMenus.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainAttachments.h"
#include "ui/messages/MivraMessage.h"

namespace cl::ui {

namespace {

// Runs the command named by a menu row. The reply commands are functions of their own and are
// looked up by exact name; any other name goes on to MessageCommand, so a new reply command needs
// an entry in this table to be called directly.
void Run(const std::string& command) {
    static const std::pair<const char*, void (*)()> replies[] = {
        {"ReplyMessageExecute", &TMain_Menu::ReplyMessageExecute},
        {"ReplyMessageAllExecute", &TMain_Menu::ReplyMessageAllExecute},
        {"ReplyMessageUGroupExecute", &TMain_Menu::ReplyMessageUGroupExecute},
        {"ReplyMessageUGroupAllExecute", &TMain_Menu::ReplyMessageUGroupAllExecute},
        {"ReplyMessageGroupExecute", &TMain_Menu::ReplyMessageGroupExecute},
        {"ReplyMessageGroupAcceptExecute", &TMain_Menu::ReplyMessageGroupAcceptExecute},
        {"ReplyMessageGroupDeleteExecute", &TMain_Menu::ReplyMessageGroupDeleteExecute},
    };
    for (const auto& [name, run] : replies)
        if (command == name) return run();
    TMain_Menu::MessageCommand(command);
}

// Turns a row's key code into a shortcut. 127 and 45 are tested first because as characters they
// would give the DEL control character and a minus sign, not the Delete and Insert keys. Zero
// means no shortcut.
QKeySequence Key(char key) {
    if (key == 127) return QKeySequence(Qt::Key_Delete);
    if (key == 45) return QKeySequence(Qt::Key_Insert);
    return key ? QKeySequence(QString(QChar(key))) : QKeySequence();
}

}  // namespace

void TMain_MenuForm::message_listMouseDown(Qt::MouseButton button, int x, int y) {
    if (button != Qt::RightButton) return;
    LogDebug("MAIN_MENU:%s", "Right button down");
    const int row = message_list->ItemAtPos(QPoint(x, y), true);
    const TMain_Menu::message_list_state& s = TMain_Menu::MessageListState();
    // A click below the last row gives a negative index. Rows from message_row_count on have no
    // message behind them and open no menu either.
    if (row < 0 || row >= s.message_row_count) return;
    // A right click on a selected row keeps the whole selection, so the menu acts on all of it. On
    // an unselected row the others are deselected first: with rows 1 and 2 selected, a click on
    // row 5 leaves only row 5.
    if (!message_list->Selected(row)) {
        for (int r = 0; r < message_list->count(); r++)
            if (r != row && message_list->Selected(r)) message_list->item(r)->setSelected(false);
    }
    // Select adds the row without clearing the rest, so a kept selection survives the move of the
    // current row.
    message_list->setCurrentRow(row, QItemSelectionModel::Select);
    MessagesPopup(x, y);
}

void TMain_MenuForm::MessagesPopup(int x, int y) {
    const int i = TMain_Menu::CurIndex();
    if (i < 0 || i >= messages_len) return;
    const message m = messagesi(i);
    const TMain_Menu::selection_counts counts = TMain_Menu::RecordNumSelected();
    const std::vector<user>& friends = TMain_Menu::Friends();
    PopupClear();
    // Held in a std::function because it calls itself for nested rows. Names starting with @ stand
    // for whole blocks built here, each returning early, while other rows become one item with the
    // caption, key and command the core gave them.
    std::function<void(MMenuItem*, const TMain_Menu::popup_row&)> add = [&](MMenuItem* parent,
                                                                           const TMain_Menu::popup_row& r) {
        if (r.command == "-") return PopupAddSpace();
        if (r.command == "@sender") return PopupAddUserSubOptions(m.from, status);
        if (r.command == "@recipients")
            return PopupAddMultiUsersOptions(TMain::GetRecipients(m, false, false), status, false);
        if (r.command == "@attachments")
            return PopupAddMultiAttachmentOptions(m, [](MMenuItem* s) { TMain_Menu::OpenAttachment4(s); });
        if (r.command == "@file_to_folder")
            return AddFileToFolderMenuOptions([this](MMenuItem* item) { FileToFolder(item); }, true);
        if (r.command == "@reminders")
            return TMain_Menu::AddPopupReminderOptions(i, true, [](MMenuItem* s) { TMain_Menu::ReminderDo(s); });
        if (r.command == "@forward") {
            MMenuItem* sub = PopupAddOption(alang_get("Forward Message"), nullptr);
            int shown = 0;
            for (std::size_t f = 0; f < friends.size() && shown <= Prefs().max_friends_in_menu; f++) {
                if (TMain_Menu::FriendHide(friends[f])) continue;
                MMenuItem* it = PopupAddSubOption(sub, friends[f].display,
                                                  [](MMenuItem* s) { TMain_Menu::ForwareMessageExecute(s); });
                // The tag is the index in the full friends list, not the place in the menu. If
                // friend 0 is hidden, the first item shown carries tag 1.
                it->Tag = static_cast<int>(f);
                shown++;
            }
            return;
        }
        // The handler takes its own copy of the command, since it runs on a click and the row
        // belongs to a temporary list. A row with no command gets an empty handler.
        const std::string command = r.command;
        ClickHandler click = command.empty() ? ClickHandler() : ClickHandler([command](MMenuItem*) { Run(command); });
        MMenuItem* it = parent ? PopupAddSubOption(parent, r.caption, click) : PopupAddOption(r.caption, click);
        it->setData(QStr(command));
        if (r.key) it->setShortcut(Key(r.key));
        for (const TMain_Menu::popup_row& sub : r.items) add(it, sub);
    };
    for (const TMain_Menu::popup_row& r : TMain_Menu::MessagesPopupRows(m, counts, !friends.empty())) add(nullptr, r);
    LogDebug("MessagesPopup(%d selected)", counts.selected);
    LogDebug("MessagesPopup on %d (%d attachments)", m.mid, static_cast<int>(m.attachments.size()));
    PopupShow(message_list, x, y);
}

// Adds the folder choices, either under a "File To Folder" item or straight into the menu being
// built. The tag carries the choice: 0 is the inbox, folder f has f + 1, so the second folder has
// tag 2, and kFolderTagNew asks for a new one. Without folders only "New Folder" is offered.
void TMain_MenuForm::AddFileToFolderMenuOptions(const ClickHandler& handler, bool as_submenu) {
    MMenuItem* parent = as_submenu ? PopupAddOption(alang_get("File To Folder"), nullptr) : nullptr;
    auto add = [&](const std::string& caption, int tag) {
        MMenuItem* it = parent ? PopupAddSubOption(parent, caption, handler) : PopupAddOption(caption, handler);
        it->Tag = tag;
        it->setData(tag);
    };
    const std::vector<FolderType>& folders = TMain_Menu::LoginItemsState().folders;
    if (!folders.empty()) {
        add(alang_get("Inbox"), 0);
        for (std::size_t f = 0; f < folders.size(); f++) add(folders[f].name, static_cast<int>(f) + 1);
        if (parent)
            PopupAddSubOption(parent, "-", nullptr);
        else
            PopupAddSpace();
    }
    add(alang_get("New Folder"), TMain_Menu::kFolderTagNew);
}

// Turns the chosen item's tag into a folder code through the core, which gets two callbacks: one
// to ask for a new folder's name and one to report too many folders. A cancelled prompt gives the
// core an empty name. A null item gives -1.
int TMain_MenuForm::FileToFolderDo(MMenuItem* item) {
    if (!item) return -1;
    auto ask = [this] {
        std::string name = alang_get("New Folder");
        if (!TMain::ModalTextPrompt(false, name, this, alang_get("New Folder"), alang_get("Choose a folder name"),
                                    alang_get("OK"), alang_get("Cancel"), "", nullptr, false, "", nullptr, false))
            return std::string();
        return name;
    };
    auto too_many = [] { TMain_Menu::AddOKMessageWrapped(alang_get("You have too many folders. Try deleting some first")); };
    return TMain_Menu::FileToFolderDo(item->Tag, ask, too_many);
}

void TMain_MenuForm::FileToFolder(MMenuItem* item) {
    const int code = FileToFolderDo(item);
    // A negative code means no folder was settled on, so the messages are left as they are.
    if (code >= 0) TMain_Menu::ModifyMessageExecute(code);
}

}  // namespace cl::ui
