// The reply-line chain of the connection manager (see cons_reply.h).
#include "net/cons_reply.h"

#include "core/advert.h"
#include "core/friend_changes.h"
#include "core/groups_tab.h"
#include "core/ignore_list.h"
#include "core/log.h"
#include "core/message_arrival.h"
#include "core/message_record.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "net/capabilities.h"
#include "core/trace.h"
#include "core/ugroups_tab.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace cl {

namespace {

// The names whose values keep their escapes.
bool KeepsEscapes(const std::string& name) {
    // These values reach their readers (ParseMessage, ParseFriendData, UpdateMessages) still
    // escaped, since Line skips its own decoding for them; a new name whose reader expects escaped
    // text has to be added here.
    return name == "message2" || name == "friend" || name == "f" || name == "message_status" ||
           TMain_Menu::TplDecodeException(name);
}

// WholeNumber's -1 is taken as "no number" unless the text is exactly "-1". With a fallback of 10,
// "7" gives 7, "-1" gives -1, and a text WholeNumber answers with -1 gives 10.
int IntOr(const std::string& value, int fallback) {
    int n = WholeNumber(value);
    return n == -1 && value != "-1" ? fallback : n;
}

void AddGroup(group& g, int main_hid) {
    // The open list is consulted once, as the group is added. An "open_group" line that follows
    // the group's "group_data" line therefore leaves these two flags as they were, and groups of
    // other hosts are not matched at all.
    auto& open = TMain_Menu::OpenGroups();
    if (g.hid == main_hid && std::find(open.begin(), open.end(), g.gid) != open.end()) {
        g.auto_open = true;
        g.open_requested = true;
    }
    TMain_Menu::Record("AddGroup(" + std::to_string(g.hid) + ":" + std::to_string(g.gid) + ":" + g.title + ")");
    TMain_Menu::AddGroup(g);
}

}  // namespace

std::string LogValue(const std::string& name, const std::string& value) {
    // A message's text ("data") is what someone wrote: its length only.
    return ReplyNameIsSecret(name) || name == "data" ? LogMaskedLength(value.size()) : value;
}

// True means the line is taken, which ends the chain in Line; g is the reply's working group, so
// "group_ref" changes only that copy and adds nothing to the menu.
bool CheckGroupValues(const std::string& name, const std::string& value, group& g,
                      const std::function<void(const std::string&)>& add_host_string, int main_hid) {
    CL_FN_HERE();
    if (name == "group_data") {
        ClearGroupStruct(g, true);
        // next_value_from moves a cursor through writable text, so the value is copied and given a
        // closing NUL, which is also where field stops reading.
        std::vector<char> buf(value.begin(), value.end());
        buf.push_back('\0');
        char* cursor = buf.data();
        // Each field but the title is decoded once more; a missing one reads as empty.
        auto field = [&cursor]() -> std::string { return *cursor ? next_value_from(&cursor) : ""; };
        auto flag = [&field]() { return field() == "1"; };
        // The order of these statements is the order of the fields in the line: each call moves
        // the cursor on, so swapping two of them gives both the wrong value. When the line ends
        // early, the remaining flags become false, the numbers 0 and the texts empty.
        g.is_chat = flag();
        g.hid = std::atoi(field().c_str());
        g.gid = std::atoi(field().c_str());
        g.email_notify = flag();
        g.is_encrypted = flag();
        g.message_notify = flag();
        g.auto_open = flag();
        // The line gives an age in seconds, stored as a point in time: at clock 1000 an age of 60
        // becomes 940. An age of 0, or a missing one, stays 0 instead of turning into the present
        // moment.
        long long posted = std::atoll(field().c_str());
        g.last_post = posted ? static_cast<std::int64_t>(std::time(nullptr)) - posted : 0;
        g.can_modify_members = flag();
        g.can_modify_group = flag();
        g.total_items = field();
        g.new_items = field();
        g.users_present = field();
        // The title is all that remains after the other fields, so it has to be read last.
        g.title = cursor;
        AddGroup(g, main_hid);
        return true;
    }
    if (name == "group_ref") {
        g.group_ref = value;
        return true;
    }
    if (name == "host_data") {
        // The line counts as taken even without a hook, so it does not travel on to the later
        // readers.
        if (add_host_string) add_host_string(value);
        return true;
    }
    if (name == "ugroup") {
        TMain_Menu::Record("UGroupData(" + value + ")");
        TMain_Menu::UGroupData(value);
        return true;
    }
    return false;
}

// Values gather in msg, usr and talk_id until a closing line hands them on: "data" for a message,
// "request_display" for a talk request. Nothing is cleared afterwards, so a field that the next
// message leaves out keeps its earlier value. Branches with an empty body have done their work in
// the condition, where a true result ends the chain.
void ListenReplyLines::Line(const std::string& name, std::string value) {
    CL_FN_HERE();
    // Taken before decoding, so that the log shows the value both as received and as decoded.
    std::string before = LogValue(name, value);
    if (!KeepsEscapes(name)) TplUnencode2(value);
    LogNmsg(10, "Reply line [%s] %s -> %s", name.c_str(), before.c_str(), LogValue(name, value).c_str());
    using TMain_Menu::Record;

    if (name == "message") msg.mid = IntOr(value, -1);
    else if (name == "data") {
        msg.body = value;
        // Raised before the callback runs, and never lowered here: with 40 stored, message 42
        // makes it 42, and a following message 41 leaves it there.
        if (last_mid && msg.mid > *last_mid) *last_mid = msg.mid;
        if (message_callback) message_callback(msg);
    } else if (name == "message_status") TMain_Menu::UpdateMessages(value);
    else if (name == "messages_deleted") TMain_Menu::UpdateMessagesDeleted(value);
    else if (name == "message2") {
        // Replaces the whole working message, including anything earlier lines put into it. No
        // callback is called for this line.
        msg = TMain_Menu::ParseMessage(value);
        if (login_data_reply && !msg.is_read) msg.is_read = true;
    } else if (name == "xlt" || name == "xlt_name" || name == "xlt_version")
        lang_text += name + " " + value + "\r\n";
    else if (name == "is_older_messages") TMain_Menu::SetDownloadOldVisible(true);
    else if (name == "from_uid") msg.from.uid = IntOr(value, -1);
    else if (name == "from_hid") msg.from.hid = IntOr(value, -1);
    else if (name == "send_date") msg.send_date = value;
    else if (name == "send_time") msg.send_time = value;
    else if (name == "from_display") msg.from.display = value;
    else if (name == "to_display") msg.to_display = value;
    else if (name == "attachment") {
        // Only the first slot is used, so a second "attachment" line for the same message replaces
        // the name.
        if (msg.attachments.empty()) msg.attachments.emplace_back();
        msg.attachments[0].name = value;
    } else if (name == "isread") {
        msg.is_read = !value.empty();
        // Copied before the login rule below changes is_read: an empty value in a login data reply
        // ends with is_read true but is_shown false.
        msg.is_shown = msg.is_read;
        LogDebug("set is_read to %d", msg.is_read ? 1 : 0);
        if (login_data_reply && !msg.is_read) msg.is_read = true;
    } else if (name == "server_info") {
        TLogin::self().ServerInfo = value;
        if (login_completing) Record("EnableButtons(FindGroupButton,RefreshGroupLisIButton,FindUserButton)");
    } else if (TMain::CheckBrandValue(name, value)) {
    } else if (name == "image_update") {
        TMain_Menu::SetAdRetrySeconds(IntOr(value, 10));
    } else if (CheckGroupValues(name, value, grp, add_host_string, main_hid)) {
    } else if (name == "friend" || name == "f") {
        // usr is shared with the "ignore" and "request_" lines, so each friend line overwrites
        // what they had gathered.
        usr = TMain_Menu::ParseFriendData(value);
        if (small_update)
            TMain_Menu::SmallUpdateAddFriend(usr);
        else
            TMain_Menu::QuickAddFriend(usr);
        Record(std::string(small_update ? "SmallUpdateAddFriend(" : "QuickAddFriend(") + std::to_string(usr.hid) +
               ":" + std::to_string(usr.uid) + ")");
    } else if (name == "xmsg") {
        if (xmsg) xmsg(value);
    } else if (name == "ignore") {
        std::string hid, uid, display;
        Parse(value, hid, uid, display);
        usr.hid = IntOr(hid, -1);
        usr.uid = IntOr(uid, -1);
        usr.display = display;
        // The entry holds the three fields only, every other one cleared.
        TMain_Menu::AddIgnore(MakeUser(usr.hid, usr.uid, display));
        Record("AddIgnore(" + std::to_string(usr.hid) + ":" + std::to_string(usr.uid) + ":" + display + ")");
    } else if (name == "request_uid") usr.uid = IntOr(value, -1);
    else if (name == "request_hid") usr.hid = IntOr(value, -1);
    else if (name == "request_tid") talk_id = IntOr(value, -1);
    else if (name == "request_display") {
        // The uid, hid and talk id must have come before this line, because the callback receives
        // whatever they hold now.
        usr.display = value;
        if (talk_callback) talk_callback(usr, talk_id);
    } else if (name == "open_group") {
        std::string gid, flag;
        Parse(value, gid, flag);
        int g = std::atoi(gid.c_str());
        auto& open = TMain_Menu::OpenGroups();
        if (std::find(open.begin(), open.end(), g) == open.end()) open.push_back(g);
        // Only a flag that reads as zero gives false; a missing or unreadable one becomes -1 and
        // so true. With several such lines the last one decides.
        TMain_Menu::open_main_window = IntOr(flag, -1) != 0;
    } else if (TMain_Menu::CheckImageValues(name, value)) {
    } else if (login_completing && TMain_Menu::LoginItemsCheck(name, value)) {
    } else
        TMain::CheckGeneralValue(name, value);
}

void ListenReplyLines::Lines(const std::string& body) {
    CL_FN_HERE();
    // The line reader cuts the text in place: a scratch copy with room to spare.
    std::vector<char> buf(body.size() + 2, '\0');
    // The zeros behind the copy end the text: a body of 5 characters sits in 7 bytes, the last two
    // NUL.
    std::copy(body.begin(), body.end(), buf.begin());
    char* cursor = buf.data();
    std::string name, value;
    while (cursor && UtilNextLine2(&cursor, name, value))
        if (!name.empty()) Line(name, value);
    // The advert's fetch waits for all its items, whatever their order.
    TMain_Menu::AdItemsEnd();
}

}  // namespace cl
