// A reply to a discussion article that arrived as an instant message: the
// article it answers, the subject and the text that is quoted.
#pragma once

#include <string>

namespace cl {

struct group_reply_parts {
    int reply_id = 0;     // minus the article number at the start of the group reference
    std::string subject;  // empty when none was found
    std::string quoted;
};

// The subject is the message's own when it has one; otherwise the subject
// line of the text (the prefix, the translated "Subject: ", at the start, or
// right after a line of 32 dashes that starts within the first 1000
// characters), cut to 100 characters, and the quotation starts after it.
group_reply_parts GroupReplyParts(const std::string& text, const std::string& own_subject,
                                  const std::string& group_ref, const std::string& prefix);

}  // namespace cl
