// What a row of the Messages tab shows: its pictures and its column texts.
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

namespace cl::TMain_Menu {

// Message list pictures: 0 green ball (marked), 1 red cross (trash),
// 2 written page (draft), 3 alarm clock (reminder), 4 reply arrow,
// 5 envelope going out (sent), 6 closed envelope (unread), 7 opened envelope.
// The state picture first, then trash and marked.
std::vector<int> MessageRowPictures(const message& m);

// The views of MessageListType that matter to a row.
constexpr int kViewReceived = 4;
constexpr int kFirstFolderView = 13;

struct message_row_texts {
    std::string date, from_to;
    // The Message column: lead (the id and the attachment label), the
    // attachment names (drawn in the important colour), then the rest.
    std::string lead, names, rest;
};
message_row_texts MessageRowTexts(const message& m, int list_type, const std::vector<FolderType>& folders,
                                  bool show_ids);

// The message of the list's current row, only when that row is selected;
// null otherwise.
const message* GetCurrentMessage();

}  // namespace cl::TMain_Menu
