/*
 * Decides which menu entries the focused message gets and which modify code a folder choice
 * becomes. MessagesPopupRows builds plain rows from the message's type, flags and sender and from
 * the size of the selection, passing them through Add, which merges neighbouring separators.
 * FileToFolderDo returns a code in the numbering that ModifyMessages uses. For a new folder it
 * also leaves the name in MessageStatusState, where the request and the later local change pick it
 * up.
 */
#include "core/message_popup.h"

#include "core/lang.h"
#include "core/login_items.h"
#include "core/message_status.h"
#include "core/replies.h"
#include "core/text.h"

namespace cl::TMain_Menu {

namespace {

popup_row Item(const char* caption, const char* command, char key = 0) {
    return popup_row{alang_get(caption), command, key, {}};
}

// A placeholder row without a caption; its command names the block.
popup_row Block(const char* name) { return popup_row{"", name, 0, {}}; }

void Add(std::vector<popup_row>& rows, popup_row row) {
    // A separator never follows another one.
    if (row.command == "-" && !rows.empty() && rows.back().command == "-") return;
    rows.push_back(std::move(row));
}

}  // namespace

std::vector<popup_row> MessagesPopupRows(const message& m, const selection_counts& c, bool have_friends) {
    std::vector<popup_row> rows;
    const popup_row separator{"-", "-", 0, {}};
    const bool several = c.selected > 1;
    // Type 4 counts as coming from another only when the user did not send it. Type 0 counts
    // without that check.
    const bool from_other = m.msg_type == 0 || (m.msg_type == 4 && !IsSentMessage(m));
    // A received message whose sender has uid 0 gets no reply entry: it fails here, and the next
    // branch wants messages that are not from another.
    if (from_other && m.from.uid != 0) {
        const bool group = CanReplyMessageGroup(m), ugroup = CanReplyMessageUGroup(m), all = CanReplyMessageAll(m);
        // A submenu is built only when there is a choice beyond the sender; otherwise a single
        // plain entry is added. The discussion group wins over the user group, and "all" stands
        // alone only when neither applies.
        if (group || ugroup || all) {
            popup_row reply{alang_get("Reply"), "", 0, {}};
            reply.items.push_back(Item("Reply to Sender", "ReplyMessageExecute"));
            if (group) {
                reply.items.push_back(Item("Reply to Discussion Group", "ReplyMessageGroupExecute"));
                if (CanReplyMessageGroupModerate(m)) {
                    reply.items.push_back(Item("Accept Article", "ReplyMessageGroupAcceptExecute"));
                    reply.items.push_back(Item("Delete Article", "ReplyMessageGroupDeleteExecute"));
                }
            } else if (ugroup) {
                reply.items.push_back(Item("Reply to User Group", "ReplyMessageUGroupExecute"));
                if (all)
                    reply.items.push_back(Item("Reply to Sender and All Recipients", "ReplyMessageUGroupAllExecute"));
            } else {
                reply.items.push_back(Item("Reply to Sender and All Recipients", "ReplyMessageAllExecute"));
            }
            Add(rows, reply);
        } else {
            Add(rows, Item("Reply to Sender", "ReplyMessageExecute"));
        }
    } else if (!from_other && m.msg_type != 3) {
        Add(rows, Item("Reply to Original Recipient", "ReplyMessageExecute"));
    }
    Add(rows, Item("Open in Separate Window", "OpenSeparateWindowExecute"));
    Add(rows, Block("@file_to_folder"));
    // The entry follows the focused message alone, though the command acts on the whole selection.
    // ModifyMessages then skips those that are already in the chosen state.
    if (c.selected > 0)
        Add(rows, m.is_read ? Item("Mark as Unread", "MarkUnreadExecute", 'R')
                            : Item("Mark as Read", "MarkReadExecute", 'R'));
    if (!IsSentMessage(m)) {
        Add(rows, Block("@sender"));
        Add(rows, separator);
    }
    // For a received message this follows the separator of the sender block and is dropped by Add;
    // for a sent one it is the separator that closes the folder block.
    Add(rows, separator);
    Add(rows, Block("@reminders"));
    if (have_friends) Add(rows, Block("@forward"));
    if (!m.is_marked)
        Add(rows, Item(several ? "Mark messages" : "Mark message", "MarkMessageExecute", 'M'));
    else
        Add(rows, Item(several ? "Un-mark messages" : "Un-mark message", "UnMarkMessageExecute", 'M'));
    Add(rows, separator);
    Add(rows, Block("@recipients"));
    Add(rows, separator);
    Add(rows, Block("@attachments"));
    Add(rows, separator);
    Add(rows, Item("Print message", "PrintMessageExecute"));
    Add(rows, Item("Save message", "SaveMessageExecute"));
    Add(rows, Item("View using default text viewing application", "MessageViewAsText"));
    Add(rows, separator);
    if (!m.is_trash) {
        popup_row del{several ? LangAnsiStringf("Delete %d messages", c.selected)
                              : alang_get("Delete message"),
                      "DeleteMessageExecute", 127, {}};
        Add(rows, del);
    } else {
        Add(rows, Item(several ? "Restore messages from trash" : "Restore message from trash", "RestoreMessageExecute",
                       45));
    }
    return rows;
}

int FileToFolderDo(int tag, const std::function<std::string()>& ask_name, const std::function<void()>& too_many) {
    // An existing folder's tag is an offset from kModifyInbox, so tag 0 is the inbox itself.
    if (tag != kFolderTagNew) return tag + kModifyInbox;
    const std::vector<FolderType>& folders = LoginItemsState().folders;
    // Checked before asking, so the user is not made to type a name that cannot be used.
    if (static_cast<int>(folders.size()) >= kMaxFolders) {
        if (too_many) too_many();
        return -1;
    }
    const std::string name = ask_name ? ask_name() : "";
    if (name.empty()) return -1;
    // A name that exists already, compared with its case, files into that folder instead of
    // creating a second one. A match at position 2 gives kModifyFirstFolder + 2.
    for (std::size_t i = 0; i < folders.size(); i++)
        if (folders[i].name == name) return static_cast<int>(i) + kModifyFirstFolder;
    // Must be stored before the code is used: ModifyRequestArgs sends this name, and
    // ModifyMessagesApplyLocally adds the folder under it.
    MessageStatusState().new_folder_name = name;
    return kModifyNewFolder;
}

}  // namespace cl::TMain_Menu
