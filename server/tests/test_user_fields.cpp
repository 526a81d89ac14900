// User field definitions: the definition files, option lists, form lists and post authors.
#include "uinfo.h"
#include "user.h"

#include "emsg.h"
#include "ini.h"
#include "lang.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testsupport.h"

namespace {

// The numbers in the order they stand on a definition line, after the field name and before the
// default: "city 2 0 0 5 Leeds" gives {2, 0, 0, 5}. In the tests below usage 0 hides a field and 2
// makes it required.
struct row_numbers {
    int usage, change, type, order;
};

// Each test has its own data root; the tables' numbers are put back afterwards.
class UserFields : public testing::Test {
protected:
    ktest::TempDir dir;
    std::vector<row_numbers> saved;
    void SetUp() override {
        ini_set_by_name("path", dir.path().c_str());
        imsg_set_enabled(0);
        ini_apply();
        // user_field_row returns null past the last row, which ends the inner loop. The numbers
        // are saved in this walking order, without names, and restore() relies on walking the same
        // way.
        for (int t = 0; t < 4; t++)
            for (int i = 0; uinfo_field* r = user_field_row(t, i); i++)
                saved.push_back({r->usage, r->change, r->type, r->order});
        user_init();
    }
    void TearDown() override {
        restore();
        ini_reset_defaults();
        ini_apply();
    }
    // Frees the definitions, puts the numbers back and initialises again. k counts through saved
    // in step with the walk in SetUp, so both loops must change together. Tests also call it
    // midway, to go on from fresh tables.
    void restore() {
        user_fields_free();
        size_t k = 0;
        for (int t = 0; t < 4; t++)
            for (int i = 0; uinfo_field* r = user_field_row(t, i); i++) {
                r->usage = saved[k].usage;
                r->change = saved[k].change;
                r->type = saved[k].type;
                r->order = saved[k].order;
                k++;
            }
        user_init();
    }
    // Reads one definition file with these lines.
    int read(const std::string& text) {
        // Reading does not reset the tables: a second call adds to what the first one set, unless
        // restore() comes between.
        ktest::write_file(dir.file("defs.txt"), text);
        return user_fields_read_file(dir.file("defs.txt").c_str());
    }
    static uinfo_field* row(const char* name) {
        for (int t = 0; t < 4; t++)
            for (int i = 0; uinfo_field* r = user_field_row(t, i); i++)
                if (!strcmp(r->name, name)) return r;
        return nullptr;
    }
    // A null pointer ends the array, while an empty string is an ordinary entry. The "" at the end
    // of the expected lists is such an entry.
    static std::vector<std::string> list(const char* const* items) {
        std::vector<std::string> out;
        for (int i = 0; items[i]; i++) out.push_back(items[i]);
        return out;
    }
};

TEST_F(UserFields, DefinitionLines) {
    struct {
        const char* file;
        const char* field;
        row_numbers want;
        const char* def;
        const char* label;
        const char* help;
    } cases[] = {
        {"city 1 0 0 3 Leeds\n", "city", {1, 0, 0, 3}, "Leeds", "", ""},
        {"city 1 0 0 1500\n", "city", {1, 0, 0, 999}, "", "", ""},
        {"city 1 0 0 -3\n", "city", {1, 0, 0, 0}, "", "", ""},
        {"CITY\t2\t1\t0\t4\tTab Town\r\n", "city", {2, 1, 0, 4}, "Tab Town", "", ""},
        {"city 2 0 0 5 two  blanks kept \n", "city", {2, 0, 0, 5}, "two  blanks kept ", "", ""},
        {"city 2 0 0\n", "city", {1, 0, 0, 0}, "", "", ""},           // three numbers: ignored
        {"city 2 x 0 4\n", "city", {1, 0, 0, 0}, "", "", ""},         // not a number: ignored
        {"# city 2 0 0 7 Comment\n", "city", {1, 0, 0, 0}, "", "", ""}, // comment
        {"nosuch 2 0 0 7\ncity 2 0 0 6\n", "city", {2, 0, 0, 6}, "", "", ""},
        {"user_name Login name\r\nuser_help Letters and digits\n", "user", {2, 2, 0, 0}, "", "Login name",
         "Letters and digits"},
        {"user_name Before\nuser_name \nuser_name\n", "user", {2, 2, 0, 0}, "", "Before", ""},
        {"gender 1 0 1 2 0\n", "gender", {1, 0, 1, 2}, "0", "", ""},
        {"f_root 1 1 -1 8 1\n", "f_root", {1, 1, -1, 8}, "1", "", ""},
        {"f_disable_todo_feature 0 1 -1 9 0\n", "f_disable_todo_feature", {0, 1, -1, 9}, "0", "", ""},
        {"  \n\n\t\nphone 0 0 0 2\n", "phone", {0, 0, 0, 2}, "", "", ""},
    };
    for (const auto& c : cases) {
        // Each row starts from the built-in numbers, so an ignored line shows as city's own {1, 0,
        // 0, 0}. The order is held between 0 and 999: 1500 becomes 999 and -3 becomes 0. What
        // follows the blank or tab after the fourth number is the default, kept with its blanks
        // but without the line end.
        restore();
        ASSERT_EQ(read(c.file), 1) << c.file;
        const uinfo_field* r = row(c.field);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->usage, c.want.usage) << c.file;
        EXPECT_EQ(r->change, c.want.change) << c.file;
        EXPECT_EQ(r->type, c.want.type) << c.file;
        EXPECT_EQ(r->order, c.want.order) << c.file;
        EXPECT_STREQ(r->def, c.def) << c.file;
        EXPECT_STREQ(r->label, c.label) << c.file;
        EXPECT_STREQ(r->help, c.help) << c.file;
    }
}

TEST_F(UserFields, MailedPasswordsMakeTheAddressRequired) {
    read("email 1 0 0 1\n");
    EXPECT_EQ(row("email")->usage, 1);
    ini_set_by_name("email_password", "true");
    ini_apply();
    // The same line read under the setting: usage 1 is raised to 2, because a password can be
    // mailed only to an account with an address.
    read("email 1 0 0 1\n");
    EXPECT_EQ(row("email")->usage, 2);
    read("email 0 0 0 1\n");
    EXPECT_EQ(row("email")->usage, 0) << "a hidden field stays hidden";
}

TEST_F(UserFields, SelectFieldTakesDefaultAndOptions) {
    read("country 1 0 1 2 UK,France,,Spain,France\n");
    EXPECT_STREQ(row("country")->def, "UK");
    // For type 1 the first entry is the default and not an option. The empty entry between the two
    // commas is dropped, the repeated France is kept, and an empty entry closes the list.
    EXPECT_EQ(list(user_string_options(field_country)),
              (std::vector<std::string>{"France", "Spain", "France", ""}));
    // A free-text field keeps its commas in the default.
    read("city 1 0 0 2 Leeds, Yorkshire\n");
    EXPECT_STREQ(row("city")->def, "Leeds, Yorkshire");
    EXPECT_EQ(list(user_string_options(field_city)), (std::vector<std::string>{""}));
}

TEST_F(UserFields, LanguageFieldHiddenWithOneLanguage) {
    ASSERT_LT(lang_num_languages(), 2);
    read("language 2 0 0 3 Klingon\n");
    EXPECT_EQ(row("language")->type, 1) << "always a choice";
    EXPECT_STREQ(row("language")->def, "Klingon");
    // With options on the line the outcome differs: the single name above was kept as the default,
    // while here the field is hidden and the current language takes the default's place.
    read("language 2 0 1 3 Klingon,Vulcan\n");
    EXPECT_EQ(row("language")->usage, 0);
    EXPECT_STREQ(row("language")->def, lang_current());
}

TEST_F(UserFields, OptionLookups) {
    read("country 1 0 1 2 ,France,Spain\n");
    // The leading comma gives an empty default, so France is option 0, Spain 1 and the closing
    // empty entry 2. An index outside the list gives an empty text.
    EXPECT_STREQ(user_string_option(field_country, 1), "Spain");
    EXPECT_STREQ(user_string_option(field_country, 2), "") << "the empty entry";
    EXPECT_STREQ(user_string_option(field_country, 50), "");
    EXPECT_STREQ(user_string_option(field_country, -1), "");
    EXPECT_EQ(user_string_option_index(field_country, "Spain"), 1);
    EXPECT_EQ(user_string_option_index(field_country, "spain"), 0) << "exact comparison";
    // An unknown text gives 0, which is also the index of France, so the result alone cannot tell
    // a missing option from the first one.
    EXPECT_EQ(user_string_option_index(field_country, "Peru"), 0);
    EXPECT_STREQ(user_string_option(99, 0), "");

    EXPECT_STREQ(user_option(field_gender, 1), "Male");
    EXPECT_STREQ(user_option(field_gender, 7), "");
    EXPECT_EQ(list(user_options(field_birthday)), (std::vector<std::string>{"Not Specified", ""}));
    EXPECT_STREQ(user_option(field_permissions, 0), "None");
}

TEST_F(UserFields, VisibilityNamesTheLocalUsers) {
    ini_set_by_name("local_name", "Acme");
    ini_apply();
    user_create_option_values();
    EXPECT_EQ(list(user_options(field_messages_from)),
              (std::vector<std::string>{"Everyone", "Acme Users and Friends", "Friends", "Acme Users", "Nobody", ""}));
    // Compares the pointers, not the texts: both fields share one array.
    EXPECT_EQ(user_options(field_details_visible), user_options(field_messages_from));
    user_free_option_values();
}

TEST_F(UserFields, ChoiceTextsInEachLanguage) {
    mkdir(dir.file("lang").c_str(), 0700);
    // Each entry gives the English text after "S:" and its translation on the next line after the
    // colon. "%s Users" and the name put into it are translated apart, so "%s Benutzer" and
    // "Lokale" make "Lokale Benutzer".
    ktest::write_file(dir.file("lang/Deutsch(German).txt"),
                      "S:Male\n:Männlich\n\nS:%s Users\n:%s Benutzer\n\nS:Local\n:Lokale\n\nS:None\n:Keine\n\n");
    testing::internal::CaptureStdout();
    lang_init_do("English,Deutsch(German)");
    testing::internal::GetCapturedStdout();
    user_create_option_values();
    EXPECT_STREQ(user_option(field_gender, 1), "Male");
    EXPECT_STREQ(user_option(field_details_visible, 3), "Local Users");
    lang_set_num(1);
    EXPECT_STREQ(user_option(field_gender, 1), "Männlich");
    EXPECT_STREQ(user_option(field_gender, 2), "Female") << "no translation: the English text";
    EXPECT_STREQ(user_option(field_details_visible, 3), "Lokale Benutzer");
    EXPECT_STREQ(user_option(field_permissions, 0), "Keine");
    lang_revert();
    EXPECT_STREQ(user_option(field_gender, 1), "Male");
    user_free_option_values();
    lang_free();
}

TEST_F(UserFields, FormListsForBrowserAndClient) {
    read("country 1 0 1 2 ,France,Spain\n");
    // The last argument picks the form: 1 gives the names with commas and no mark on the choice, 0
    // gives HTML options whose value is the index, with option 1, Spain, selected. The closing
    // empty entry is in neither.
    EXPECT_STREQ(user_string_options_list(field_country, 1, 1), "France,Spain");
    EXPECT_STREQ(user_string_options_list(field_country, 1, 0),
                 "<option  value=\"0\">France</option>\n<option selected value=\"1\">Spain</option>\n");
    EXPECT_STREQ(user_options_list(field_gender, 0, 1), "Not Specified,Male,Female");
}

TEST_F(UserFields, LongOptionListKeepsTheFirst997) {
    std::string text;
    for (int i = 0; i < 1200; i++) text += "o" + std::to_string(i) + (i % 2 ? "\r\n" : ",");
    user_parse_options(field_city, text.c_str());
    auto got = list(user_string_options(field_city));
    // These are 997 options, o0 to o996, and the closing empty entry; o997 and later are dropped.
    // The text parts them by commas and \r\n in turn, and neither leaves an empty option.
    ASSERT_EQ(got.size(), 998u);
    EXPECT_EQ(got[996], "o996");
    EXPECT_EQ(got[997], "");
}

TEST_F(UserFields, MissingFilesKeepTheTables) {
    EXPECT_EQ(user_fields_read(), 0);
    EXPECT_STREQ(row("city")->label, "") << "never null after a read";
    EXPECT_STREQ(row("f_root")->help, "");
    EXPECT_EQ(row("city")->usage, 1);

    // The default file alone still applies, but the result tells that user_fields.dat is missing.
    ktest::write_file(dir.file("user_fields.default"), "city 2 0 0 4 Default town\n");
    EXPECT_EQ(user_fields_read(), 0);
    EXPECT_STREQ(row("city")->def, "Default town");

    // user_fields.dat overrides it, line by line.
    ktest::write_file(dir.file("user_fields.dat"), "city 1 1 0 5 Own town\n");
    EXPECT_EQ(user_fields_read(), 1);
    EXPECT_STREQ(row("city")->def, "Own town");
    EXPECT_EQ(row("city")->change, 1);
}

TEST_F(UserFields, BrokenFileAppliesWhatItCan) {
    std::string text = "city_name Town\n";
    text += std::string(6000, 'x') + " 1 2 3 4\n"; // longer than a line may be
    // The length is given because the text holds a zero byte, at which a plain literal would end:
    // 12 characters up to and including it, then five for "here" and the line end.
    text += std::string("\x01\x02\xff garbage\0here\n", 17);
    text += "_name nameless\n1 2 3 4\n|||\n";
    text += "phone 2 0 0 3 01234";  // no end of line
    // The label stands before the bad lines and phone after them, so the checks together show that
    // reading went on past them.
    EXPECT_EQ(read(text), 1);
    EXPECT_STREQ(row("city")->label, "Town");
    EXPECT_EQ(row("phone")->usage, 2);
    EXPECT_STREQ(row("phone")->def, "01234");
}

TEST_F(UserFields, FormGroupsOfTheDefinitionsInEffect) {
    ktest::write_file(dir.file("user_fields.default"), "city 1 0 0 3\n");
    ktest::write_file(dir.file("user_fields.dat"), "phone 1 0 0 7\n");
    user_fields_read();
    std::vector<int> groups(user_field_orders(), user_field_orders() + user_num_field_orders());
    // The groups are the distinct order numbers in use, ascending: 0 from fields that neither file
    // names, 3 from city and 7 from phone.
    EXPECT_EQ(groups, (std::vector<int>{0, 3, 7})) << "the default file's group stays";
}

TEST_F(UserFields, SaveWritesEveryShownFieldAndReadsBack) {
    read("country 1 0 1 2 UK,France,Spain,France\n"
         "city 1 0 1 0 ,a,b\n"
         "city_name Town\ncity_help Where you live\n"
         "phone 2 1 0 4 01234\n"
         "f_root 1 1 -1 8 1\n");
    ASSERT_EQ(user_fields_save(), 1);
    std::string file = ktest::read_file(dir.file("user_fields.dat"));
    // The default is written as the first entry and a comma follows each one; on reading, the
    // empty entry after the last comma is dropped. An empty default keeps its place through the
    // comma in front, as in ",a,b," for city.
    EXPECT_NE(file.find("country_name \ncountry_help \ncountry 1 0 1 2 UK,France,Spain,France,\n\n\n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("city_name Town\ncity_help Where you live\ncity 1 0 1 0 ,a,b,\n\n\n"), std::string::npos)
        << file;
    EXPECT_NE(file.find("\nphone 2 1 0 4 01234\n\n\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nfax 0 0 0 0\n\n\n"), std::string::npos) << "no default, no blank";
    EXPECT_EQ(file.find("last_ip"), std::string::npos) << "internal fields are not written";
    EXPECT_EQ(file.find("f_deleted"), std::string::npos);
    EXPECT_EQ(file.find("communicate_with"), std::string::npos);
    EXPECT_LT(file.find("\ncustom9 "), file.find("\nbirthday ")) << "text fields first";
    EXPECT_LT(file.find("\ngender "), file.find("\nf_anychat "));
    EXPECT_LT(file.find("\nf_root "), file.find("\nf_invite_create_accounts "));

    // Reading the saved file into fresh tables gives the same definitions.
    restore();
    // The tables are set back first, so what the checks find has come from the file. The result is
    // 1 although there is no user_fields.default.
    ASSERT_EQ(user_fields_read(), 1);
    EXPECT_STREQ(row("country")->def, "UK");
    EXPECT_EQ(list(user_string_options(field_country)),
              (std::vector<std::string>{"France", "Spain", "France", ""}));
    EXPECT_STREQ(row("city")->def, "");
    EXPECT_EQ(list(user_string_options(field_city)), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_STREQ(row("city")->help, "Where you live");
    EXPECT_EQ(row("phone")->change, 1);
    EXPECT_STREQ(row("f_root")->def, "1");
    EXPECT_EQ(row("f_root")->order, 8);
}

TEST_F(UserFields, SavedTextsCannotAddLines) {
    // Each text carries a whole second definition after a line break. Written as it stands, it
    // would be read back as a line for phone or fax; instead the text ends at the break, and both
    // fields keep their built-in numbers.
    user_field_set_name("city", "Town\nphone 2 1 0 9 injected");
    user_field_set("hello", 1, 0, 0, 0, "Hi\r\nfax 2 0 0 9");
    ASSERT_EQ(user_fields_save(), 1);
    restore();
    user_fields_read();
    EXPECT_STREQ(row("city")->label, "Town");
    EXPECT_STREQ(row("hello")->def, "Hi");
    EXPECT_EQ(row("phone")->order, 0);
    EXPECT_EQ(row("fax")->usage, 0);
}

TEST_F(UserFields, FailedSaveKeepsTheOldFile) {
    ktest::write_file(dir.file("user_fields.dat"), "city 1 0 0 1 Old\n");
    user_field_set("city", 1, 0, 0, 1, "New");
    {
        // The limit of 100 bytes makes the write fail partway, since the saved file holds a line
        // for each shown field. The inner block ends the limit before the checks that follow.
        ktest::FileSizeLimit full(100);
        EXPECT_EQ(user_fields_save(), 0);
    }
    EXPECT_EQ(ktest::read_file(dir.file("user_fields.dat")), "city 1 0 0 1 Old\n");
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1) << "no temporary file is left";
}

TEST_F(UserFields, PostAuthors) {
    uinfo* u = uinfo_new();
    uinfo_sets(u, field_user, "anne");
    uinfo_sets(u, field_display, "Annie");
    uinfo_sets(u, field_name, "Anne Smith");
    uinfo_sets(u, field_email, "anne@example.org");
    uinfo* bare = uinfo_new();
    uinfo_sets(bare, field_user, "bob");
    uinfo_sets(bare, field_display, "Bob");
    struct {
        const uinfo* u;
        const char* kind;
        const char* kind2;
        const char* want;
    } cases[] = {
        {u, "3", "4", "Anne Smith <anne@example.org>"},
        {u, "1", "1", "Annie"},
        {u, "1", "2", "Annie (anne)"},
        {u, "2", "0", "anne"},
        {u, "0", "1", "fallback"},
        {u, "7", "1", "fallback"},
        {bare, "3", "1", "Bob"},         // no full name: the display name, once
        {bare, "4", "1", "fallback"},    // no address
        {bare, "1", "4", "Bob"},
        {nullptr, "1", "2", "fallback"},
    };
    // The first setting picks the main part: 1 display name, 2 user name, 3 full name, 4 address.
    // The second adds another, the address in angle brackets, the user name in round ones, and is
    // left out if it is 0, empty or the same text. For bob, 3 falls back to "Bob" and 1 gives
    // "Bob" again, so it stands once.
    for (const auto& c : cases) {
        ini_set_by_name("user_posts_from", c.kind);
        ini_set_by_name("user_posts_from2", c.kind2);
        ini_apply();
        EXPECT_STREQ(user_posts_from(c.u, "fallback"), c.want) << c.kind << " " << c.kind2;
    }
    EXPECT_STREQ(user_from(u, 9), "");
    uinfo_free(u);
    uinfo_free(bare);
}

// The running server reads both files at start and again on a settings reload.
TEST(UserFieldsServer, ReloadRereadsFieldsAndGroups) {
    ktest::ServerRun s;
    auto log = [&](const char* name) { return ktest::read_file(s.dir.file(std::string("log/") + name)); };
    auto has = [&](const char* name, const std::string& part) { return log(name).find(part) != std::string::npos; };
    ktest::write_file(s.dir.file("permission_groups.dat"), "100\nv:4|h:1|u:3|1:$6$salt$abc|4:Before|s:1|\n");
    ASSERT_TRUE(s.start("debug true\n")) << s.proc.out();
    ktest::write_file(s.dir.file("user_fields.dat"), "city 2 0 0 4 York\n");
    ktest::write_file(s.dir.file("user_fields.default"), "phone 1 0 0 2 000\n");
    // Waiting for this line makes sure that the start has read the first groups file before it is
    // replaced further down.
    ASSERT_TRUE(ktest::wait_until([&] { return has("debug.log", "Read line [v:4|h:1|u:3|1:***|4:Before|s:1|]"); },
                                  std::chrono::seconds(20)))
        << log("debug.log");
    EXPECT_FALSE(has("debug.log", "$6$salt$abc")) << "a group's password stays out of the log";
    // The field files were written after the start, so their lines must not be in the log yet;
    // otherwise finding them later would prove nothing about the reload.
    EXPECT_FALSE(has("info.log", "user_field_set(city,2,0,0,York)"));
    ktest::write_file(s.dir.file("permission_groups.dat"), "100\nv:4|h:1|u:9|4:After|s:1|\n");

    // A second process of the same program, given the same settings file, asks for the reload and
    // ends. The server does the work in its own time, hence the waits below.
    auto r = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", s.dir.file("kestrumsvr.ini"), "-reload"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ktest::wait_until([&] { return has("info.log", "user_field_set(city,2,0,0,York)"); },
                                  std::chrono::seconds(20)))
        << log("info.log");
    EXPECT_TRUE(has("info.log", "user_field_set(phone,1,0,0,000)"));
    // The start read the shipped definitions; the reload's lines are these.
    EXPECT_LT(log("info.log").find("user_field_set(phone,1,0,0,000)"),
              log("info.log").find("user_field_set(city,2,0,0,York)"))
        << "the default file first";
    EXPECT_TRUE(ktest::wait_until([&] { return has("debug.log", "Read line [v:4|h:1|u:9|4:After|s:1|]"); },
                                  std::chrono::seconds(20)))
        << log("debug.log");
}

} // namespace
