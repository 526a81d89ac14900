/*
 * Decides when the Details tab applies and handles its data. DetailsRequestArgs builds the query,
 * ReadDetailsReply turns the answer into a details_reply, and DetailsEmailAddress checks a clicked
 * line. No state is kept between the calls.
 */
#include "core/im_details.h"

#include "core/address.h"
#include "core/args.h"
#include "core/lang.h"
#include "core/reply.h"
#include "core/text.h"

namespace cl {

bool ShowDetailsTab(const user& recipient, bool is_friend) {
    if (recipient.uid == kEmailUid) return IsTransportUser(recipient) && is_friend;
    return !recipient.is_user_group;
}

std::string DetailsRequestArgs(const user& recipient) {
    if (recipient.uid == kEmailUid || recipient.is_user_group) return "";
    std::string args;
    AddArgs(args, "hid", recipient.hid);
    AddArgs(args, "uid", recipient.uid);
    AddArgs(args, "cmd", "user_list");
    return args;
}

details_reply ReadDetailsReply(const std::string& header, const std::string& body, const user& recipient) {
    details_reply r;
    r.answered = !header.empty();
    if (!r.answered) return r;
    r.ok = IsSuccess(body);
    if (!r.ok) {
        r.failure_text = FetchMessage(body);
        // A refusal returns with record and host_data still at their defaults.
        return r;
    }
    r.record = ParseUinfo(GetItem(body, "details"));
    r.record.online_ago = GetInt(body, "online_ago_int");
    r.host_data = GetItem(body, "host_data");
    r.for_recipient = r.record.hid == recipient.hid && r.record.uid == recipient.uid;
    r.is_todo = !GetItem(body, "is_todo").empty();
    return r;
}

std::string DetailsEmailAddress(const std::string& line, const user& recipient) {
    if (line.empty() || line[0] == ' ' || line.find(':') == std::string::npos) return "";
    // The name is compared in its translated form, as alang_get gives it.
    if (PairName(line) != alang_get("Email Address")) return "";
    // The address comes from the server: one plain address, nothing a
    // program could take as an option or a second argument.
    const std::string& address = recipient.email;
    if (address.empty() || address[0] == '-' || !IsEmailAddress(address)) return "";
    // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative and be
    // refused as lying below the space.
    for (unsigned char c : address)
        if (c <= ' ' || c == 0x7f) return "";
    return address;
}

}  // namespace cl
