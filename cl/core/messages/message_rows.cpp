// Row pictures and column texts of the Messages tab.
#include "core/message_rows.h"

#include "core/log.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/textconv.h"

namespace cl::TMain_Menu {

// The first test that holds picks the state picture, so a draft or reminder is never shown as
// sent, and a replied message shows the arrow whether read or not. An unread received message that
// is in the trash and marked gives 6, 1, 0.
std::vector<int> MessageRowPictures(const message& m) {
    std::vector<int> out;
    if (m.msg_type == 3)
        out.push_back(2);
    else if (m.msg_type == 4)
        out.push_back(3);
    else if (IsSentMessage(m))
        out.push_back(5);
    else if (m.is_replied)
        out.push_back(4);
    else if (m.is_read)
        out.push_back(7);
    else
        out.push_back(6);
    if (m.is_trash) out.push_back(1);
    if (m.is_marked) out.push_back(0);
    return out;
}

message_row_texts MessageRowTexts(const message& m, int list_type, const std::vector<FolderType>& folders,
                                  bool show_ids) {
    message_row_texts t;
    // A reminder shows the time it is set for, not the time it was sent.
    t.date = m.msg_type == 4 ? m.reminder_time + " " + m.reminder_date : m.send_time + " " + m.send_date;
    t.from_to = GetMessageToOrFromText(m);
    std::string label;
    GetAttachmentText(m, &label, &t.names);
    if (show_ids) t.lead = std::to_string(m.mid) + " ";
    t.lead += label;
    // The folder name is left out in the folder views, which start at 13. A folder number that is
    // not in the list adds nothing.
    if (m.folder_id > 0 && list_type < kFirstFolderView) {
        for (const FolderType& f : folders)
            if (f.number == m.folder_id) {
                t.rest += f.name + "/ ";
                break;
            }
    }
    if (!m.subject.empty()) t.rest += m.subject + " ";
    // GetMessageDataP takes a message that is not const, hence the cast.
    t.rest += MessageShortForm(GetMessageDataP(const_cast<message&>(m), true), 200);
    return t;
}

const message* GetCurrentMessage() {
    const message_list_state& state = MessageListState();
    message_list_box* list = state.list;
    if (!list) return nullptr;
    const int row = list->ItemIndex();
    LogDebug("HeadersCheckPoppu(%d)", row);
    // The row is checked against both the count and the vector before it is used as an index into
    // message_rows.
    if (row < 0 || row >= state.message_row_count || row >= static_cast<int>(state.message_rows.size())) return nullptr;
    if (list->Count() == 0 || !list->Selected(row)) return nullptr;
    const int index = state.message_rows[static_cast<size_t>(row)];
    if (index < 0 || index >= messages_len) return nullptr;
    // Points to the list's own record, not a copy, so it must not be kept beyond the time that
    // record leaves the list.
    return messages[index];
}

}  // namespace cl::TMain_Menu
