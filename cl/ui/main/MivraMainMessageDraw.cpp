// The Messages tab's drawing: the rows of message_list, the header lines
// of the preview, and what arrival asks of the window.
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainOpen.h"

#include "core/message_display.h"
#include "core/log.h"
#include "core/message_arrival.h"
#include "core/message_cache.h"
#include "core/message_rows.h"
#include "core/message_view.h"
#include "core/old_messages.h"
#include "forms/window_kit.h"
#include "forms/user_action.h"
#include "ui/main/FriendRows.h"
#include "ui/main/MessageRows.h"
#include "ui/main/MivraMain.h"
#include "ui/messages/MivraMessage.h"

namespace cl::ui {

// Connects the core's arrival, cache and view code to this window and gives the two lists their
// painters. BuildMessagesTab calls it last, because the painters are set on controls that must
// exist by then. Some handlers capture this window, so MessageDrawHooksClear has to run before its
// controls go away.
void TMain_MenuForm::MessageDrawHooksSet() {
    auto& arrival = TMain_Menu::ArrivalHooks();
    arrival.friend_display = [](const user& u) { return TMain_Menu::FindIfFriend(u).display; };
    arrival.display_new_message = [] { TMain_Menu::DisplayNewMessage(); };
    // Only asks for a repaint; the rows are drawn later by OnDrawItem when Qt paints the viewport.
    arrival.draw_messages = [this] { message_list->viewport()->update(); };
    arrival.active_message_window_check = [] {
        // The cast gives null when the front page is not a reader window, and the check is then
        // skipped.
        if (auto* reader = qobject_cast<TMivraMessageForm*>(TMain::GetCurrentPage()))
            reader->CheckPreviousAndNexIButtons();
    };
    arrival.find_matching_window = [](const message& m, bool any_tab) { return TMain_Menu::FindMatchingMessageWindow(m, any_tab); };
    arrival.add_chat_message = [](TUser_Action* w, message& m, bool from_list, bool notify) {
        w->AddChatMessage(&m, from_list, notify);
    };
    arrival.set_saying_message = [](TUser_Action* w, const message& m) { w->SetSayingMessage(m); };
    MessageCacheHooks().new_message = [](message& m) { return TMain_Menu::NewMessage(m); };
    MessageCacheHooks().get_message_index = [](int mid) { return TMain_Menu::GetMessageIndex(mid); };
    // The server skipped old messages at login: they are still to come.
    MessageCacheHooks().old_messages_pending = [] { return TMain_Menu::OldMessagesState().did_skip_messages; };
    TMain_Menu::message_view_hooks& view = TMain_Menu::MessageViewHooks();
    view.draw_messages = [] { TMain_Menu::DrawMessages(); };
    view.get_message_captions = [] { TMain_Menu::GetMessageCaptions(); };
    view.display_new_message = [] { TMain_Menu::DisplayNewMessage(); };
    view.tray_message_from = [](const message& m, bool add) { TMain_Menu::TrayMessageFrom(m, add); };
    view.dec_pending_messages = [](int index, bool quiet) { TMain_Menu::DecPendingMessages(index, quiet); };
    view.pending_message_count = [] { return TMain_Menu::ArrivalState().pending_message_count; };
    // The row painter keeps a pointer to the window's own images, so they must live as long as
    // message_rows_ is used.
    message_rows_.message_images = &message_images;
    // The widths are read from the header when asked for, not stored, so a column the user has
    // resized is drawn at its new width on the next paint.
    message_rows_.column_widths = [this] {
        std::vector<int> widths;
        for (const auto& section : MessageHeaderWidths->Sections) widths.push_back(section.width);
        return widths;
    };
    message_rows_.list_type = [] { return TMain_Menu::MessageListState().list_type; };
    message_rows_.created = [this] { return created_; };
    message_list->OnDrawItem = [this](QPainter& c, int row, const QRect& r, bool selected) {
        MessageDrawItem(message_rows_, message_list, c, row, r, selected);
    };
    MessageHeaders->OnDrawItem = [this](QPainter& c, int line, const QRect& r, bool selected) {
        // FindFriend returns null for a stranger; the header painter then gets an empty user in
        // place of a pointer it would have to test.
        auto find_friend = [](const user& u) {
            const user* f = TMain_Menu::FindFriend(u);
            return f ? *f : user{};
        };
        HeadersListBoxDrawItemForMessage(find_friend, TMain_Menu::GetCurrentMessage(), MessageHeaders, c, line, r,
                                         selected);
    };
}

// Undoes MessageDrawHooksSet. The arrival and cache tables are reset whole, but the view table
// also holds handlers set by BuildMessagesTab, so only the six set here are emptied and
// MessagesTabFree deals with its own.
void TMain_MenuForm::MessageDrawHooksClear() {
    TMain_Menu::ArrivalHooks() = TMain_Menu::arrival_hooks{};
    MessageCacheHooks() = message_cache_hooks{};
    TMain_Menu::message_view_hooks& view = TMain_Menu::MessageViewHooks();
    view.draw_messages = view.get_message_captions = view.display_new_message = nullptr;
    view.tray_message_from = nullptr;
    view.dec_pending_messages = nullptr;
    view.pending_message_count = nullptr;
}

}  // namespace cl::ui
