#include "core/group_reply.h"

#include "core/textconv.h"

namespace cl {

group_reply_parts GroupReplyParts(const std::string& text, const std::string& own_subject,
                                  const std::string& group_ref, const std::string& prefix) {
    group_reply_parts r;
    r.reply_id = -FirstIntValueFrom(group_ref);
    r.quoted = text;
    if (!own_subject.empty()) {
        r.subject = own_subject;
        return r;
    }
    std::string::size_type line = std::string::npos;  // where the prefix of the subject line starts
    if (!prefix.empty() && text.compare(0, prefix.size(), prefix) == 0) {
        line = 0;
    } else {
        const std::string dashes(32, '-');
        const std::string::size_type at = text.find(dashes + "\n" + prefix);
        if (at != std::string::npos && at < 1000) line = at + dashes.size() + 1;
    }
    if (line == std::string::npos) return r;
    const std::string::size_type start = line + prefix.size();
    const std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) return r;
    r.subject = text.substr(start, std::min<std::string::size_type>(end - start, 100));
    if (!r.subject.empty() && r.subject.back() == '\r') r.subject.pop_back();
    std::string::size_type body = end + 1;
    if (body < text.size() && text[body] == '\r') body++;
    if (body < text.size() && text[body] == '\n') body++;
    r.quoted = text.substr(body);
    return r;
}

}  // namespace cl
