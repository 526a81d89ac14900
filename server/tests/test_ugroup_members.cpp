/*
 * Checks how a user group's member list travels between memory and disk, and how single entries
 * are found, copied and completed. Most tests chain entries by hand or write a file themselves,
 * pass the group id to the save or read call, and compare either the file's exact text or the list
 * flattened to a string. The current form is members.txt; members.old and the binary members.dat
 * are read when it is missing, which is why the save tests also look at those. Lists are linked
 * through next, and the test that builds or receives one frees it.
 */
#include "ugroup.h"

#include "dir.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <cstring>
#include <string>

#include "testsupport.h"
#include "user_fixture.h"

namespace {

class UgroupMembers : public UserDataTest {
protected:
    // Reads the file anew on each call, so the comparison is with what is on disk and not with a
    // list in memory.
    std::string file(const char* path) const { return ktest::read_file(path); }
    // The group's folders may not exist yet, so lib_mkdir gets the full file path before the
    // write. A test can thus plant any of the file forms without saving a list first.
    bool put(const char* path, const std::string& text) const {
        lib_mkdir(path);
        return ktest::write_file(path, text);
    }
    // The list as "hid:uid:flags:name," per entry.
    static std::string shown(const umember* list) {
        // Entries are joined in list order, so comparing this string checks order and length as
        // well as content. A null list gives an empty string.
        std::string s;
        for (; list; list = list->next)
            s += std::to_string(list->hid) + ":" + std::to_string(list->uid) + ":" + std::to_string(list->flags) +
                 ":" + list->name + ",";
        return s;
    }
    // Links entries that already exist, in argument order, without copying them. Freeing the
    // returned head with umember_list_free therefore frees them all.
    static umember* chain(std::initializer_list<umember*> entries) {
        umember* head = nullptr;
        umember** at = &head;
        for (umember* e : entries) {
            *at = e;
            // The pointer moves on to the next field of the entry just linked, so the first entry
            // needs no special case.
            at = &e->next;
        }
        return head;
    }
    // Owns the list it reads and frees it after turning it into text. A group without a readable
    // list yields "".
    std::string read_back(int ugid) const {
        umember* list = ugroup_members_get(ugid);
        std::string s = shown(list);
        umember_list_free(list);
        return s;
    }
};

TEST_F(UgroupMembers, FolderNamesFollowTheGroupId) {
    // The two outer folders come from the id divided by 10000 and by 100: 12345 gives 1 and 123,
    // hence u1xxxx/u123xx. Id 7 gives 0 for both, hence u0xxxx/u0xx.
    EXPECT_EQ(std::string(ugroup_directory(12345)), dir.file("ugroups/u1xxxx/u123xx/12345"));
    EXPECT_EQ(std::string(ugroup_members_file(7)), dir.file("ugroups/u0xxxx/u0xx/7/members.txt"));
    EXPECT_EQ(std::string(ugroup_members_old_file(7)), dir.file("ugroups/u0xxxx/u0xx/7/members.old"));
    EXPECT_EQ(std::string(ugroup_members_new_file(7)), dir.file("ugroups/u0xxxx/u0xx/7/members.new"));
    EXPECT_EQ(std::string(ugroup_members_file_version4(7)), dir.file("ugroups/u0xxxx/u0xx/7/members.dat"));
}

// The name is the last field of a line, so colons and quotes in it need no escaping. A line end
// would split the entry in two, so the name is cut there.
TEST_F(UgroupMembers, NamesComeBackAsSavedUpToALineEnd) {
    umember* list = chain({umember_create(1, 3, "Bob: the builder", 1), umember_create(0, -3, "\"A:B\" <a@x.test>", 8),
                           umember_create(2, 4, "two\nlines", 0), umember_create(2, 5, "cr\rhere", 0)});
    ASSERT_EQ(umembers_save(1, list), 1);
    EXPECT_STREQ(list->next->next->name, "two"); // shortened in place
    EXPECT_EQ(file(ugroup_members_file(1)), "5\n1:3:1:Bob: the builder\n0:-3:8:\"A:B\" <a@x.test>\n2:4:0:two\n2:5:0:cr\n");
    EXPECT_EQ(read_back(1), "1:3:1:Bob: the builder,0:-3:8:\"A:B\" <a@x.test>,2:4:0:two,2:5:0:cr,");
    umember_list_free(list);
}

// The third colon is required even when the name is empty: "1:2:3" fails while "1:2:3:" decodes to
// an empty name. Later colons belong to the name, which ends at the first CR or LF.
TEST_F(UgroupMembers, LinesDecodeByTheirFirstThreeColons) {
    struct Case {
        const char* line;
        int ok;
        const char* shown;
    } cases[] = {
        {"1:2", 0, ""},
        {"1:2:3", 0, ""},
        {"1:2:3:", 1, "1:2:3:,"},
        {"1:-3:9:a:b:c\r\n", 1, "1:-3:9:a:b:c,"},
        {"7:4:1:x\ny", 1, "7:4:1:x,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Zeroed so that next is null and shown() stops after this one entry.
        umember e{};
        EXPECT_EQ(ugroup_member_decode(c.line, &e), c.ok);
        if (c.ok) {
            EXPECT_EQ(shown(&e), c.shown);
        }
    }
    const std::string long_name(150, 'n');
    umember e{};
    ASSERT_EQ(ugroup_member_decode(("1:2:3:" + long_name).c_str(), &e), 1);
    // Of the 150 characters 99 are kept; a longer name is shortened and not refused.
    EXPECT_EQ(strlen(e.name), 99u);
}

TEST_F(UgroupMembers, AtMostTenThousandMembersAreSaved) {
    umember* head = nullptr;
    // Each entry is put in front, so counting down leaves uid 1 at the head and uid 10001 at the
    // tail. The tail is the one the limit drops.
    for (int uid = 10001; uid >= 1; uid--) {
        umember* e = umember_create(1, uid, "m", 1);
        e->next = head;
        head = e;
    }
    ASSERT_EQ(umember_list_size(head), 10001);
    // A list over the limit still saves with success; the surplus is left out without an error.
    ASSERT_EQ(umembers_save(3, head), 1);
    umember_list_free(head);
    const std::string text = file(ugroup_members_file(3));
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 10001u); // the version line and 10000 members
    EXPECT_NE(text.find("\n1:10000:1:m\n"), std::string::npos);
    EXPECT_EQ(text.find(":10001:"), std::string::npos);
    umember* back = ugroup_members_get(3);
    EXPECT_EQ(umember_list_size(back), ugroup_max_members());
    umember_list_free(back);
}

TEST_F(UgroupMembers, OlderFormsAreReadWhenTheCurrentFileIsMissing) {
    // members.old stands in for a missing members.txt.
    ASSERT_TRUE(put(ugroup_members_old_file(4), "5\n1:3:1:Bob\n"));
    EXPECT_EQ(read_back(4), "1:3:1:Bob,");
    // members.old is still there, yet the current file wins. This one carries version 6, which is
    // read just like 5.
    ASSERT_TRUE(put(ugroup_members_file(4), "6\n1:2:0:Ann\n"));
    EXPECT_EQ(read_back(4), "1:2:0:Ann,");

    // Only members.dat: int32 4, then 48-byte records (name 32, hid, uid, flags, 4 unused).
    auto rec = [](const char* name, int hid, int uid, int flags) {
        // The zeroed record ends the name after at most 31 bytes and fills the unused tail. The
        // three numbers take bytes 32 to 43 of the 48.
        unsigned char r[48] = {};
        strncpy(reinterpret_cast<char*>(r), name, 31);
        const int32_t v[3] = {hid, uid, flags};
        memcpy(r + 32, v, sizeof v);
        return std::string(reinterpret_cast<const char*>(r), sizeof r);
    };
    const int32_t version = 4;
    ASSERT_TRUE(put(ugroup_members_file_version4(5),
                    std::string(reinterpret_cast<const char*>(&version), 4) + rec("New Members", 1, 0, 1) +
                        rec("Carol: C", 2, 7, 25)));
    umember* list = ugroup_members_get(5);
    EXPECT_EQ(shown(list), "1:0:1:New Members,2:7:25:Carol: C,");
    // Saving a list that was read from members.dat writes it as text under version 5.
    ASSERT_EQ(umembers_save(5, list), 1);
    umember_list_free(list);
    EXPECT_EQ(file(ugroup_members_file(5)), "5\n1:0:1:New Members\n2:7:25:Carol: C\n");
}

// Covers a number that is not known, an empty file and a first line that is no number. The text is
// compared after the read because a refused file must not be rewritten or removed.
TEST_F(UgroupMembers, UnknownVersionReadsAsNoListAndStaysOnDisk) {
    for (const char* text : {"7\n1:3:1:Bob\n", "", "x\n1:3:1:Bob\n"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(put(ugroup_members_file(6), text));
        EXPECT_EQ(ugroup_members_get(6), nullptr);
        EXPECT_EQ(file(ugroup_members_file(6)), text);
    }
    EXPECT_EQ(ugroup_members_get(99), nullptr); // no file at all
}

// Reading falls back to the older forms, so removing members.txt alone would bring the member
// "Old" back.
TEST_F(UgroupMembers, EmptySaveRemovesEveryFormSoNobodyComesBack) {
    ASSERT_TRUE(put(ugroup_members_file(8), "5\n1:3:1:Bob\n"));
    ASSERT_TRUE(put(ugroup_members_old_file(8), "5\n1:4:1:Old\n"));
    // The length is given because the text holds zero bytes; without it the string would end after
    // the first byte.
    ASSERT_TRUE(put(ugroup_members_file_version4(8), std::string("\4\0\0\0", 4)));
    EXPECT_EQ(umembers_save(8, nullptr), 1);
    EXPECT_FALSE(ktest::file_exists(ugroup_members_file(8)));
    EXPECT_FALSE(ktest::file_exists(ugroup_members_old_file(8)));
    EXPECT_FALSE(ktest::file_exists(ugroup_members_file_version4(8)));
    EXPECT_EQ(ugroup_members_get(8), nullptr);
}

TEST_F(UgroupMembers, FailedSaveKeepsTheOldList) {
    ASSERT_TRUE(put(ugroup_members_file(9), "5\n1:3:1:Bob\n"));
    umember* head = nullptr;
    // Each line takes at least 32 bytes, so 200 members need over 6400, far beyond the limit of
    // 1000 set below.
    for (int uid = 1; uid <= 200; uid++) {
        umember* e = umember_create(1, uid, "a long enough member name", 1);
        e->next = head;
        head = e;
    }
    {
        // The limit object lives only inside these braces, so just the save runs under it.
        ktest::FileSizeLimit full(1000);
        EXPECT_EQ(umembers_save(9, head), 0);
    }
    umember_list_free(head);
    EXPECT_EQ(file(ugroup_members_file(9)), "5\n1:3:1:Bob\n");
    // No temporary file is left behind.
    std::string names;
    if (DIR* d = opendir(ugroup_directory(9))) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names += std::string(e->d_name) + ",";
        closedir(d);
    }
    EXPECT_EQ(names, "members.txt,");
}

// Users match by host and uid together. Entries with uid -3 are e-mail members and match by the
// address, with or without a display name and angle brackets around it.
TEST_F(UgroupMembers, SameMemberRules) {
    umember* list = chain({umember_create(1, 3, "Bob", 1), umember_create(0, -3, "Ann Lee <ann@x.test>", 1)});
    struct Case {
        int hid, uid;
        const char* name;
        int found;
    } cases[] = {
        {1, 3, "someone else", 1}, // names do not count for users
        {2, 3, "Bob", 0},          // same uid, other host
        {5, -3, "ann@x.test", 1},  // e-mail: the address decides, not the host
        {0, -3, "\"Ann\" <ann@x.test>", 1},
        {0, -3, "bob@x.test", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ugroup_find_member(list, c.hid, c.uid, c.name) != nullptr, c.found);
        EXPECT_EQ(umember_find(list, c.hid, c.uid, c.name) != nullptr, c.found);
    }
    EXPECT_EQ(ugroup_members_equal(list, list->next), 0);
    // The copy is a single entry with a null next, so freeing it leaves the original chain alone.
    umember* copy = umember_dup(list->next);
    EXPECT_EQ(ugroup_members_equal(copy, list->next), 1);
    EXPECT_EQ(copy->next, nullptr);
    umember_list_free(copy);
    umember_list_free(list);
}

TEST_F(UgroupMembers, NewGroupStartsWithDefaultEntryThenOwner) {
    // Bits 1, 2, 3, 4, 5, 8 and 13 add up to 8510; with the receive bit 0 the owner's flags are
    // 8511.
    const int owner = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4) | (1 << 5) | (1 << 8) | (1 << 13);
    for (int receive : {0, 1}) {
        umember* list = ugroup_create_temp_members(1, 5, "Ann", receive, nullptr);
        EXPECT_EQ(shown(list), "1:0:1:New Members,1:5:" + std::to_string(owner | receive) + ":Ann,");
        // A list that has both already gets nothing new.
        umember* again = ugroup_create_temp_members(1, 5, "Ann", receive, list);
        // The same head comes back when nothing is added, so the list is freed only once, through
        // list.
        EXPECT_EQ(again, list);
        EXPECT_EQ(umember_list_size(again), 2);
        umember_list_free(list);
    }
}

TEST_F(UgroupMembers, DefaultEntryOwnerAndAdministrators) {
    ugroup g{};
    g.flags = 1 << UGROUP_PUBLIC;
    umember* list = chain({umember_create(1, 3, "Bob", (1 << 8) | 1), umember_create(1, 0, "New Members", 0x19)});
    // The default entry is the one with uid 0. Its flags 0x19 are 25, that is bits 0, 3 and 4.
    EXPECT_EQ(umember_default_flags(&g, list), 0x19);
    EXPECT_EQ(umember_default_flags(&g, list->next->next), 1); // none: receive only
    // The result is freed separately while list stays in use, so it must be an entry of its own.
    umember* d = umember_get_default_member(&g, list);
    EXPECT_EQ(shown(d), "1:0:25:New Members,");
    umember_list_free(d);

    umember* o = umember_get_owner(&g, list, 1, 4, "Cy");
    EXPECT_EQ(o->flags, ugroup_set_creator_flags(0) | 1); // receive follows the public bit
    umember_list_free(o);

    EXPECT_EQ(umember_is_only_admin(list, 1, 3), 1);
    EXPECT_EQ(umember_is_only_admin(list, 1, 0), 0);
    // Once a second entry has bit 8, Bob is no longer the only administrator. The entry with uid 0
    // counts here too.
    list->next->flags |= 1 << 8;
    EXPECT_EQ(umember_is_only_admin(list, 1, 3), 0);

    list->flags |= 1 << UMEMBER_CHANGED;
    umembers_clear_changed(list);
    EXPECT_EQ(list->flags, (1 << 8) | 1);
    umember_list_free(list);
}

} // namespace
