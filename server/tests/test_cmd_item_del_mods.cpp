// The moderator block of group pages inside the server process: the group
// named by number or by a page value, and which member records it shows.
#include "cmd_group.h"
#include "cmd_item_del.h"
#include "group.h"
#include "member.h"
#include "tpl.h"
#include "testsupport.h"
#include "user_fixture.h"

#include <string>
#include <sys/stat.h>

namespace {

class GroupModeratorsBlock : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        mkdir(dir.file("tpl").c_str(), 0700);
        tpl_cache_init();
        tpl_clear();
        gdat g{};
        g.hid = 1;
        g.gid = 7;
        gdat_set_flag(&g, GF_GROUP, 1);
        nsprintf(g.title, sizeof g.title - 1, "Garden");
        ASSERT_EQ(group_addrec(&g), 1);
        // carol moderates, dave manages, erin reads; fred moderated and left.
        ASSERT_EQ(member_local(7, 1, 4, "carol", "", 0, 0, 0, 0, 1, 0, 0, 0, 1), 1);
        ASSERT_EQ(member_local(7, 1, 5, "dave", "", 0, 0, 0, 0, 1, 0, 1, 0, 0), 1);
        ASSERT_EQ(member_local(7, 1, 6, "erin", "", 0, 0, 0, 0, 1, 0, 0, 0, 0), 1);
        ASSERT_EQ(member_local(7, 1, 8, "fred", "", 0, 0, 0, 1, 1, 0, 0, 0, 1), 1);
    }
    void TearDown() override {
        tpl_cache_clear();
        tpl_exit();
        tpl_reset_print_fn();
        member_cache_free();
        gindex_free_all();
        UserDataTest::TearDown();
    }
    int pages = 0;
    std::string render(const std::string& page) {
        const std::string name = "mods" + std::to_string(pages++) + ".htm"; // each its own page in the cache
        ktest::write_file(dir.file("tpl/" + name), page);
        ktest::printed.clear();
        tpl_set_print_fn(ktest::print_into, [](const char* text) {
            ktest::printed += text;
            return 0;
        });
        tpl_show(name.c_str());
        tpl_reset_print_fn();
        return ktest::printed;
    }
};

TEST_F(GroupModeratorsBlock, OneBlockPerModeratorOfTheNamedGroup) {
    tpl_set("gid", "7");
    tpl_set("word", "garden");
    const struct {
        const char* group;
        const char* out;
    } cases[] = {{"7", "[carol]"}, {"gid", "[carol]"}, {"word", ""}, {"8", ""}, {"nothing", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(render(std::string("||begin_line||[||mod_name||]||end_group_moderators_") + c.group + "||"), c.out)
            << c.group;
}

} // namespace
