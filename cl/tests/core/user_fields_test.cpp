// The account fields the server defines: the "uf" lines as read, the
// account reply's pages, how a value is shown and sent, the request texts
// and the user-group picker's entries.
#include "core/user_fields.h"

#include "core/log.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

// The parts are name, caption, type, help, no change, required, options and value. Escapes are
// undone after the split, so "\c" in the help becomes a colon without starting a new part, and
// "a\bb" becomes "a|b".
TEST(UserFields, UfLinesTable) {
    struct {
        const char* line;
        const char* name;
        const char* caption;
        int type;
        const char* help;
        bool editable, required;
        const char* options;
        const char* value;
    } cases[] = {
        {"user:User Name:t:Your login\\cname:0:1:::", "user", "User Name", 1, "Your login:name", true, true, "", ""},
        {"pass:Password:p::0:1:::", "pass", "Password", 2, "", true, true, "", ""},
        {"im:Use a\\bb:c::1:0::checked:", "im", "Use a|b", 3, "", false, false, "", "checked"},
        {"sex:Gender:s:h:0:0:Male,Female:1:", "sex", "Gender", 4, "h", true, false, "Male,Female", "1"},
        // Only the exact letters; no_change and is_required only when exactly "1".
        {"x:X:T::yes:true:::", "x", "X", 0, "", true, false, "", ""},
        {"x:X:tt::2:01:::", "x", "X", 0, "", true, false, "", ""},
        // Parts left out read as empty: type 0, editable, not required.
        {"lonely", "lonely", "", 0, "", true, false, "", ""},
        {"", "", "", 0, "", true, false, "", ""},
    };
    for (const auto& c : cases) {
        std::vector<UserField> list;
        ParseUserFieldOption(c.line, true, list);
        // Every line adds one field, the empty line included, so the caller gets an entry even
        // where nothing could be read.
        ASSERT_EQ(list.size(), 1u) << c.line;
        const UserField& f = list[0];
        EXPECT_TRUE(f.admin_only) << c.line;
        EXPECT_EQ(f.name, c.name) << c.line;
        EXPECT_EQ(f.caption, c.caption) << c.line;
        EXPECT_EQ(f.type, c.type) << c.line;
        EXPECT_EQ(f.help, c.help) << c.line;
        EXPECT_EQ(f.editable, c.editable) << c.line;
        EXPECT_EQ(f.required, c.required) << c.line;
        EXPECT_EQ(f.options, c.options) << c.line;
        EXPECT_EQ(f.value, c.value) << c.line;
    }
}

TEST(UserFields, StartLineSetsThePermissionsAndEmptiesTheList) {
    std::vector<UserField> list;
    // The list is filled first, so that finding it empty shows the start line did the clearing.
    ParseUserFieldOption("a:A:t::0:0:::", false, list);
    // The first part allows deleting and the second modifying. The permissions live outside the
    // list and are set anew by each start line; only "1" grants one, so "true:1" takes the right
    // to delete away again.
    ParseUserFieldOptionStart("1:0", list);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(AccountPermissions().delete_account_allowed);
    EXPECT_FALSE(AccountPermissions().modify_account_allowed);
    ParseUserFieldOptionStart("true:1", list);
    EXPECT_FALSE(AccountPermissions().delete_account_allowed);
    EXPECT_TRUE(AccountPermissions().modify_account_allowed);
    ParseUserFieldOptionStart("", list);
    EXPECT_FALSE(AccountPermissions().delete_account_allowed || AccountPermissions().modify_account_allowed);
}

TEST(UserFields, AccountReplyPutsFieldsAfterTheSecondHeadingOnTheAdministratorPage) {
    const std::string reply =
        "result success\r\nhid 1\r\nuid x7\r\ncan_delete_account true\r\nmessage Fill\\nin\r\n"
        "uf_start 1:1\r\nheading\r\nuf user:user:t::1:1::carol:\r\nuf display:Display:t::0:1::Carol:\r\n"
        "heading Restricted\r\nuf ugroups:Groups:t::1:0::12 (Sales):\r\nuf note:Note:t::0:0:::\r\n";
    // The reader counts headings as it goes, and a field gets its page from the count at that
    // point. "user" and "display" come after the first heading, "ugroups" and "note" after the
    // second.
    account_reply r = ParseAccountReply(reply);
    EXPECT_EQ(r.hid, 1);
    EXPECT_EQ(r.uid, 0) << "not a number";
    EXPECT_TRUE(r.can_delete);
    EXPECT_TRUE(r.has_message);
    EXPECT_EQ(r.message, "Fill\nin");
    EXPECT_EQ(r.headings, 2);
    ASSERT_EQ(r.fields.size(), 4u);
    EXPECT_FALSE(r.fields[0].admin_only);
    EXPECT_FALSE(r.fields[1].admin_only);
    EXPECT_TRUE(r.fields[2].admin_only);
    EXPECT_EQ(r.fields[2].value, "12 (Sales)");
    EXPECT_TRUE(r.fields[3].admin_only);
    // One heading alone keeps every field on the Details page; a second
    // "uf_start" starts the list again.
    r = ParseAccountReply("heading\r\nuf a:A:t::0:0:::\r\nuf_start 0:0\r\nuf b:B:c::0:0:::\r\n");
    ASSERT_EQ(r.fields.size(), 1u);
    EXPECT_EQ(r.fields[0].name, "b");
    EXPECT_FALSE(r.fields[0].admin_only);
    // This reply has neither line, so the values of the earlier reply must not carry over.
    EXPECT_FALSE(r.can_delete);
    EXPECT_FALSE(r.has_message);
}

TEST(UserFields, ShownValues) {
    // The comparison is exact, including case: "TRUE" and "1" do not tick the box.
    for (const char* v : {"true", "checked"}) EXPECT_TRUE(UserFieldTicked(v)) << v;
    for (const char* v : {"", "yes", "Ja", "1", "TRUE"}) EXPECT_FALSE(UserFieldTicked(v)) << v;
    EXPECT_EQ(UserFieldOptions("Red,Green,Blue"), (std::vector<std::string>{"Red", "Green", "Blue"}));
    // An empty option text still gives one entry, so a choice is never without a row to show.
    EXPECT_EQ(UserFieldOptions(""), std::vector<std::string>{"No Options"});
    // The value is used as an index and brought into range: with 3 options, "7" becomes 2 and "-1"
    // becomes 0. What is no number counts as 0.
    struct {
        const char* value;
        int count, index;
    } cases[] = {{"1", 3, 1}, {"7", 3, 2}, {"-1", 3, 0}, {"x", 3, 0}, {"", 3, 0}, {"2", 1, 0}};
    for (const auto& c : cases) EXPECT_EQ(UserFieldIndex(c.value, c.count), c.index) << c.value;
}

TEST(UserFields, SubmitFieldTable) {
    // Each sent field is announced by "is_<name>=true" before its value. The type decides where
    // the value comes from: the text for 1 and 2, the tick for 3, the chosen index for 4. Type 0
    // sends nothing and returns false.
    struct {
        field_input row;
        bool added;
        const char* args;
    } cases[] = {
        {{"display", 1, "Carol B", false, 0}, true, "&is_display=true&display=Carol+B"},
        {{"pass", 2, "a&b", false, 0}, true, "&is_pass=true&pass=a%26b"},
        // An unticked box is sent with an empty value, so that the server sees it was there.
        {{"agree", 3, "", false, 0}, true, "&is_agree=true&agree="},
        {{"agree", 3, "", true, 0}, true, "&is_agree=true&agree=checked"},
        {{"sex", 4, "", false, 2}, true, "&is_sex=true&sex=2"},
        {{"odd", 0, "typed", false, 0}, false, ""},
    };
    for (const auto& c : cases) {
        std::string args;
        submitted_names names;
        EXPECT_EQ(SubmitField(args, c.row, names), c.added) << c.row.name;
        EXPECT_EQ(args, c.args) << c.row.name;
    }
    submitted_names names;
    std::string args;
    // Besides adding its argument, a row called "user" or "display" has its text copied into
    // names, so the caller can use it after the request is built.
    SubmitField(args, {"user", 1, "carol", false, 0}, names);
    SubmitField(args, {"display", 1, "Carol", false, 0}, names);
    EXPECT_EQ(names.user_name, "carol");
    EXPECT_EQ(names.display_name, "Carol");
}

TEST(UserFields, AccountRequestByMode) {
    std::vector<field_input> rows{{"user", 1, "carol", false, 0}, {"agree", 3, "", false, 0}};
    submitted_names names;
    // The rows are sent alike in all three modes; only the closing argument tells the server which
    // action is meant.
    const std::string rows_args = "&is_must_exist=true&is_user=true&user=carol&is_agree=true&agree=";
    EXPECT_EQ(AccountRequestArgs(rows, kNewAccount, names), rows_args + "&r_newuser=Create+account");
    EXPECT_EQ(AccountRequestArgs(rows, kAdminNewAccount, names), rows_args + "&r_newuser_admin=r_newuser_admin");
    EXPECT_EQ(AccountRequestArgs(rows, kModifyAccount, names), rows_args + "&r_setuser=Modify+account+details");
}

TEST(UserFields, PasswordFieldsAndThePasswordNamesAreMaskedInLogLines) {
    std::vector<UserField> list;
    // LogMaskSecrets gets the line alone, so a field name defined by the server can reach it only
    // through state the parser leaves behind. The parse therefore has to come first.
    ParseUserFieldOption("secret_code:Code:p::0:1:::", false, list);
    // All three secrets begin with "Hush", so one search covers them. "is_secret_code=true"
    // contains the field's name but has to survive, which means names are matched whole.
    std::string line = "Request [is_secret_code=true&secret_code=Hush+1&pass2=Hush+2&add_password=Hush3&user=c]";
    LogMaskSecrets(line);
    EXPECT_EQ(line.find("Hush"), std::string::npos) << line;
    EXPECT_NE(line.find("is_secret_code=true"), std::string::npos) << line;
    EXPECT_NE(line.find("user=c]"), std::string::npos) << line;
}

TEST(UserFields, PickerJoinsWholeEntriesOnly) {
    ugroup sales;
    sales.ugid = 12;
    sales.name = "Sales";
    EXPECT_EQ(UGroupEntryText(sales), "12 (Sales)");
    // An entry counts as present only between the text's ends or the ", " separators. "2 (Sales)"
    // is found inside "12 (Sales)" and at the start of "2 (Sales)x", but neither is a whole entry.
    // Splitting at ", " would not do either, since the group name "A, B" contains one. A repeated
    // entry returns false and leaves the text alone.
    struct {
        const char* before;
        const char* entry;
        bool changed;
        const char* after;
    } cases[] = {
        {"", "12 (Sales)", true, "12 (Sales)"},
        {"12 (Sales)", "14 (Crew)", true, "12 (Sales), 14 (Crew)"},
        {"12 (Sales), 14 (Crew)", "12 (Sales)", false, "12 (Sales), 14 (Crew)"},
        {"12 (Sales), 14 (Crew)", "14 (Crew)", false, "12 (Sales), 14 (Crew)"},
        // A number that ends another entry's number is another group.
        {"12 (Sales)", "2 (Sales)", true, "12 (Sales), 2 (Sales)"},
        {"2 (Sales)x", "2 (Sales)", true, "2 (Sales)x, 2 (Sales)"},
        {"1 (A, B), 3 (C)", "1 (A, B)", false, "1 (A, B), 3 (C)"},
    };
    for (const auto& c : cases) {
        std::string text = c.before;
        EXPECT_EQ(UGroupEntryAdd(text, c.entry), c.changed) << c.before << " + " << c.entry;
        EXPECT_EQ(text, c.after) << c.before << " + " << c.entry;
    }
}

}  // namespace
