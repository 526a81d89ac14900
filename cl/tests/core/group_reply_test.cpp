/*
 * Runs GroupReplyParts over a table of message texts and checks the three things a reply needs:
 * its subject, the text to quote and the id it answers. All but one row leave the message's own
 * subject empty, so the subject has to come from the text itself.
 */
#include "core/group_reply.h"

#include <gtest/gtest.h>

#include <string>

using namespace cl;

namespace {

const std::string kPrefix = "Subject: ";
const std::string kDashes(32, '-');

TEST(GroupReply, SubjectsAndQuotations) {
    const std::string long_subject(150, 's');
    struct Case {
        const char* name;
        // A dashes line that starts at offset 999 still lets the subject line after it count. At
        // 1200 it does not, so the subject stays empty and the whole text is quoted.
        std::string text, own_subject, subject, quoted;
    } const cases[] = {
        {"prefix at the start", kPrefix + "Tea\r\n\r\nbody line", "", "Tea", "body line"},
        {"prefix at the start, no empty line", kPrefix + "Tea\nbody", "", "Tea", "body"},
        {"dashes line within the first 1000", "Posted in Chess\n" + kDashes + "\n" + kPrefix + "Openings\n\nE4", "",
         "Openings", "E4"},
        {"dashes line at 999", std::string(999, 'x') + kDashes + "\n" + kPrefix + "Edge\nbody", "", "Edge", "body"},
        {"dashes line at 1200", std::string(1200, 'x') + kDashes + "\n" + kPrefix + "Late\nbody", "", "",
         std::string(1200, 'x') + kDashes + "\n" + kPrefix + "Late\nbody"},
        {"a 150-character subject", kPrefix + long_subject + "\nbody", "", std::string(100, 's'), "body"},
        {"no line feed after the subject", kPrefix + "Tea", "", "", kPrefix + "Tea"},
        {"no subject line", "just text\n", "", "", "just text\n"},
        {"the message's own subject", kPrefix + "Tea\nbody", "Mine", "Mine", kPrefix + "Tea\nbody"},
        {"prefix in the middle without dashes", "x " + kPrefix + "Tea\nbody", "", "", "x " + kPrefix + "Tea\nbody"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const group_reply_parts r = GroupReplyParts(c.text, c.own_subject, "57:3", kPrefix);
        EXPECT_EQ(r.subject, c.subject);
        EXPECT_EQ(r.quoted, c.quoted);
        // The number before the colon in "57:3" comes back negated.
        EXPECT_EQ(r.reply_id, -57);
    }
}

}  // namespace
