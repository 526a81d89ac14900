/*
 * Holds the process-wide login and server values in one object that the accessors reach through
 * values(). ControllerTakeSerData fills its server part from a colon-separated text,
 * ControllerClearLogin puts back four of the values, and ControllerReset all of them. There is no
 * locking here.
 */
#include "core/controller.h"

#include "core/lang.h"
#include "core/reply.h"
#include "core/trace.h"

#include <cstdlib>
#include <vector>

namespace cl {

namespace {
controller_values& values() {
    // Built on first use, so code running before main can call this too.
    static controller_values v;
    return v;
}

}  // namespace

std::vector<std::string> SplitColons(const std::string& text) {
    std::vector<std::string> out;
    // Empty fields are kept, as fields are known by position: "a::b" gives three, and an empty
    // text gives one.
    size_t from = 0;
    for (size_t at; (at = text.find(':', from)) != std::string::npos; from = at + 1)
        out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
}

controller_values& Controller() { return values(); }

bool showing_modal = false;

// Assigns into the same object, so references handed out by Controller() or OwnUser() stay valid
// and see the defaults.
void ControllerReset() { values() = controller_values{}; }

void ControllerClearLogin() {
    controller_values& c = values();
    c.categories_from_server = false;
    c.groups_locked = false;
    c.ser.group_search = true;
    c.uf_start = false;
}

void ControllerTakeSerData(const std::string& ser_data) {
    CL_FN_HERE();
    std::vector<std::string> f = SplitColons(ser_data);
    server_values& s = values().ser;
    // Positions count from 1. A missing or empty field leaves the old value: "500::3" sets
    // max_attachment to 500 and max_attachments to 3, and max_message stays. Text that is no
    // number reads as 0.
    auto has = [&](size_t pos) { return f.size() >= pos && !f[pos - 1].empty(); };
    auto num = [&](size_t pos) { return std::atoll(f[pos - 1].c_str()); };
    auto take_int = [&](size_t pos, int& to) {
        if (has(pos)) to = static_cast<int>(num(pos));
    };
    auto take_flag = [&](size_t pos, bool& to) {
        if (has(pos)) to = num(pos) != 0;
    };
    if (has(1)) s.max_attachment = num(1);
    take_int(2, s.max_message);
    take_int(3, s.max_attachments);
    take_flag(4, s.setup_check);
    take_flag(5, s.invitations);
    take_flag(6, s.local_only);
    take_flag(7, s.email);
    take_flag(8, s.email_in);
    take_flag(9, s.mobile);
    take_flag(10, s.article_content);
    take_flag(11, s.group_search);
    if (has(12)) s.local_label = TplUnencode(f[11]);
    take_int(13, s.pref_13);
    take_int(14, s.pref_14);
    take_int(15, s.pref_15);
    take_flag(16, s.features.choice);
    take_flag(17, s.features.im);
    take_flag(18, s.features.ugroups);
    take_flag(19, s.features.todo);
    take_flag(20, s.features.disc);
    take_flag(21, s.features.chat);
    take_int(22, s.encryption_level);
    take_flag(23, s.ignore_list);
    take_flag(24, s.gateways);
    take_int(25, s.default_filter);
    take_int(26, s.user_states);
}

user& OwnUser() { return values().own_user; }
int MainHostId() { return values().main_hid; }
void SetMainHostId(int hid) { values().main_hid = hid; }
long long AttachmentSizeLimit() { return values().ser.max_attachment; }
void SetAttachmentSizeLimit(long long bytes) { values().ser.max_attachment = bytes; }

namespace TMain {
FeatureCaps& Features() { return values().ser.features; }
std::string& language() { return values().language; }
}  // namespace TMain

std::string& Strip(std::string& text, const std::string& chars) {
    size_t out = 0;
    // out never passes the character being read, so the text can be compacted in place: "a-b"
    // stripped of "-" becomes "ab".
    for (char c : text)
        if (chars.find(c) == std::string::npos) text[out++] = c;
    text.resize(out);
    return text;
}

}  // namespace cl
