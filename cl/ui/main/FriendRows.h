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

// Paints row index of list; rows past the source's end get their background only.
void FriendDrawItem(const FriendRowSources& s, IListBox* list, QPainter& canvas, int index, const QRect& r,
                    bool selected, bool online, bool quick);

}  // namespace cl
