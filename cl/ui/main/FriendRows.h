// The friend rows of the Online and Offline Friends lists and of the
// quick-message window: the name in the state's colour, icons for an
// ignored friend and one with notices, and a tail of status message, time
// since last online and hot key; and the texts for a user's online state.
#pragma once

#include "DComponents/IListBox.h"
#include "core/records.h"

#include <QPainter>
#include <QPixmap>
#include <functional>
#include <string>
#include <vector>

namespace cl {

// "Online" for 2, "Idle" for 3, "Offline" otherwise, translated.
std::string StateName(int state);
// " (last online ... ago)" for a friend not online with a reported time,
// the seconds in the out value; else empty and 0.
std::string LastOnlineText(const user& u, int& seconds);
// What follows the name: " (status)", " - ... ago", " - Ctrl+F", by preference.
std::string FriendRowTail(const user& u);

// What the rows are drawn from; the main window fills it.
struct FriendRowSources {
    const std::vector<user>* online_rows = nullptr;
    const std::vector<user>* offline_rows = nullptr;
    const std::vector<user>* tool_rows = nullptr;
    // The friend's record, or a cleared one (uid 0) for no friend.
    std::function<user(const user&)> FindFriend;
    std::function<bool(const user&)> IsIgnoring;
    // Image 8 marks an ignored friend, image 0 one with notices.
    const std::vector<QPixmap>* message_images = nullptr;
};

// The main window's message_images, ten of 16 x 13 pixels (cl/icons/svg/msgN.svg): 0 green ball,
// 1 red cross, 2 written page, 3 alarm clock over an envelope, 4 reply
// arrow, 5 envelope going out, 6 closed envelope with a stamp, 7 opened
// envelope, 8 the ignored mark; 9 is empty.
std::vector<QPixmap> MessageImages();

// The "From" or "To" values of one party of a message's header rows.
struct FriendHeaders {
    std::string name, state_text, last_online;
    int seconds = 0;
    int state = 1;
};
// False, with the values empty, for a user who is no friend, or a friend
// that is an address only, unless one of an outside network's.
bool GetFriendHeaders(const std::function<user(const user&)>& find_friend, const user& u, FriendHeaders& out);
// The sender's values for a received message; for a sent one the
// recipient's, when there is exactly one.
void GetMessageDrawHeaders(const std::function<user(const user&)>& find_friend, const message* m,
                           FriendHeaders& from, FriendHeaders& to);
void HeadersListBoxDrawItemForMessage(const std::function<user(const user&)>& find_friend, const message* m,
                                      QListWidget* list, QPainter& canvas, int index, const QRect& r, bool selected);

// Paints row index of list; rows past the source's end get their background only.
void FriendDrawItem(const FriendRowSources& s, IListBox* list, QPainter& canvas, int index, const QRect& r,
                    bool selected, bool online, bool quick);

}  // namespace cl
