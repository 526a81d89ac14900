/*
 * Drives the user-group tab through its hooks, with a fake list in place of the real window.
 * Server items go in through UGroupData, which updates the shared list from UGroups() and reports
 * row changes to the hooks; clicks and popup actions then read that list and post the whole of it
 * back. The list, the kept selection, the popup's group and the hooks are all global, so the
 * fixture resets them around each test. A reload has to clear the list first and then add the
 * items one by one, since the place of an item can depend on which ones came before it.
 */
#include "core/ugroups_tab.h"

#include "core/lang.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

using Strings = std::vector<std::string>;

// hid:ugid:receive:can change receive:can send:public:name, as the server writes it.
std::string Item(int ugid, const std::string& name, int is_public, int receive = 1, int can_change = 1,
                 int can_send = 1) {
    // The public flag is the third argument but the sixth field of the text: Item(5, "team", 0)
    // gives "1:5:1:1:1:0:team". The host id is fixed at 1.
    return "1:" + std::to_string(ugid) + ":" + std::to_string(receive) + ":" + std::to_string(can_change) + ":" +
           std::to_string(can_send) + ":" + std::to_string(is_public) + ":" + name;
}

// The id is added because names may be equal: "Team/1" and "Team/2" show which of the two comes
// first.
Strings Names() {
    Strings out;
    for (const ugroup& g : UGroups()) out.push_back(g.name + "/" + std::to_string(g.ugid));
    return out;
}

// A list that keeps its rows in step with the hooks, as the real one does.
struct FakeView {
    int rows = 0;
    int selected = -1;
    int repaints = 0;
    Strings posts, status, opened;
};

class UGroupsTab : public ::testing::Test {
protected:
    FakeView v;
    void SetUp() override {
        Reset();
        ugroups_tab_hooks& h = UGroupsTabHooks();
        h.insert_row = [this](int row) {
            // An insert may name the row just past the end, but a delete must name an existing
            // one. A failed check leaves only the hook, so the row count then stays as it was.
            ASSERT_LE(row, v.rows);
            v.rows++;
        };
        h.delete_row = [this](int row) {
            ASSERT_LT(row, v.rows);
            v.rows--;
            // The selection is a bare row number. It is dropped when it falls past the end, but it
            // does not move when a row above it goes.
            if (v.selected >= v.rows) v.selected = -1;
        };
        // Clearing loses the selection, so a reload can bring it back only from what the tab code
        // has kept itself.
        h.clear_rows = [this] { v.rows = 0, v.selected = -1; };
        h.selected_row = [this] { return v.selected; };
        h.select_row = [this](int row) { v.selected = row; };
        h.repaint = [this] { v.repaints++; };
        h.status_text = [this](const std::string& t) { v.status.push_back(t); };
        h.post = [this](const std::string& a) { v.posts.push_back(a); };
        h.open_window = [this](const ugroup& g) { v.opened.push_back("window " + g.name); };
        h.open_details = [this](int hid, int ugid, const std::string& name, int flag) {
            v.opened.push_back("details " + std::to_string(hid) + ":" + std::to_string(ugid) + ":" + name + ":" +
                               std::to_string(flag));
        };
    }
    void TearDown() override {
        Reset();
        // The hooks capture this fixture, which is destroyed after its test. Left in place, they
        // would point at a dead object.
        UGroupsTabHooks() = {};
    }
    static void Reset() {
        UGroups().clear();
        UGroupListSelection() = -1;
        PopupUGroup() = ugroup{};
        // A host id of -1 marks that no group is chosen for the popup, the same state that asking
        // for a row outside the list leaves behind.
        PopupUGroup().hid = -1;
    }
    // One subscription pass: the list cleared, then one item each.
    void Reload(const Strings& items) {
        ClearUGroups();
        for (const std::string& item : items) UGroupData(item);
    }
};

TEST_F(UGroupsTab, AnItemGivesItsFieldsInTheServersOrder) {
    UGroupData("1:7:1:0:1:1:Sales: East");
    ASSERT_EQ(UGroups().size(), 1u);
    const ugroup& g = UGroups()[0];
    EXPECT_EQ(g.hid, 1);
    EXPECT_EQ(g.ugid, 7);
    EXPECT_EQ(g.receive, 1);
    EXPECT_EQ(g.can_change_receive, 0);
    EXPECT_EQ(g.can_send, 1);
    EXPECT_EQ(g.is_public, 1);
    EXPECT_EQ(g.to_delete, 0);
    EXPECT_EQ(g.name, "Sales: East") << "colons after the sixth stay in the name";
    // "Odd" is personal and sorts before "Sales: East", so it goes in at row 0. That is why index
    // 0 is now the new group, and g is not read again after this call.
    UGroupData("x:8:yes:1:1:0:Odd");
    EXPECT_EQ(UGroups()[0].hid, 0) << "a field that is no number counts as 0";
    EXPECT_EQ(UGroups()[0].receive, 0);
    EXPECT_EQ(v.rows, 2);
}

TEST_F(UGroupsTab, OrderByLowerCasedNameWithPersonalBeforePublic) {
    // The order is built by insertion, not by a full sort, so arrival matters. Public "Alpha"
    // arriving after personal "team" goes behind it, but if "Alpha" is there first, "team" is
    // placed by name and the result is Alpha, team.
    struct Case {
        const char* what;
        Strings items;
        Strings order;
    } const cases[] = {
        {"the name test applies whatever the types",
         {Item(1, "Beta", 1), Item(2, "alpha", 0), Item(3, "Gamma", 0)},
         {"alpha/2", "Beta/1", "Gamma/3"}},
        {"personal before public", {Item(5, "team", 0), Item(3, "Alpha", 1)}, {"team/5", "Alpha/3"}},
        {"a personal one added after a public one goes by its name", {Item(3, "Alpha", 1), Item(5, "team", 0)},
         {"Alpha/3", "team/5"}},
        {"lower-cased", {Item(1, "b", 0), Item(2, "A", 0), Item(3, "C", 0)}, {"A/2", "b/1", "C/3"}},
        {"equal names of one type: the later first", {Item(1, "Team", 0), Item(2, "team", 0)},
         {"team/2", "Team/1"}},
        {"equal names: the personal one first, added after", {Item(1, "Team", 1), Item(2, "Team", 0)},
         {"Team/2", "Team/1"}},
        {"equal names: the public one after, added after", {Item(1, "Team", 0), Item(2, "Team", 1)},
         {"Team/1", "Team/2"}},
    };
    for (const Case& c : cases) {
        Reload(c.items);
        EXPECT_EQ(Names(), c.order) << c.what;
        EXPECT_EQ(v.rows, static_cast<int>(c.order.size())) << c.what;
    }
}

TEST_F(UGroupsTab, AGroupNamedTwiceKeepsOneEntryAndRepaintsOnlyForAChangedFlag) {
    // Both items carry the ids 1:4. The second one replaces the first entry in place, so no second
    // row is inserted.
    Reload({Item(4, "Ops", 0, 1), Item(4, "Ops", 0, 1)});
    EXPECT_EQ(Names(), Strings{"Ops/4"});
    EXPECT_EQ(v.rows, 1);
    EXPECT_EQ(v.repaints, 0) << "nothing changed";
    UGroupData(Item(4, "Ops renamed", 0, 1));
    EXPECT_EQ(UGroups()[0].name, "Ops renamed") << "the whole entry is replaced";
    EXPECT_EQ(v.repaints, 0) << "a name alone repaints nothing";
    UGroupData(Item(4, "Ops", 0, 0));
    EXPECT_EQ(UGroups()[0].receive, 0);
    EXPECT_EQ(v.repaints, 1) << "a changed receive flag repaints";
    EXPECT_EQ(v.rows, 1);
}

TEST_F(UGroupsTab, TheSelectionKeptOverAReloadIsARowNumber) {
    Reload({Item(1, "a", 0), Item(2, "b", 0), Item(3, "c", 0)});
    v.selected = 1;  // b
    // clear_rows sets the view's selection to -1, so the 1 found afterwards has been put back
    // through select_row. It is a position and not a group: b was selected, and c is now at row 1.
    Reload({Item(2, "b", 0), Item(3, "c", 0)});
    EXPECT_EQ(UGroupListSelection(), 1);
    EXPECT_EQ(v.selected, 1) << "with a group fewer above it, the row below the old one's group";
    EXPECT_EQ(UGroups()[1].name, "c");
    v.selected = 1;
    Reload({Item(3, "c", 0)});
    EXPECT_EQ(v.selected, -1) << "the list is now shorter than that row number";
}

TEST_F(UGroupsTab, ALeftClickOnTheReceiveBoxFlipsItWhereItMayChangeAndSavesTheWholeList) {
    struct Case {
        int x, can_change;
        bool flips;
    } const cases[] = {{1, 1, false}, {2, 1, true}, {12, 1, true}, {13, 1, false}, {7, 0, false}};
    for (const Case& c : cases) {
        // "Alpha" is public and arrives after the personal "team", so it stays at row 1 and the
        // click on row 0 meets group 5.
        Reload({Item(5, "team", 0, 1, c.can_change), Item(3, "Alpha", 1, 1, 0, 0)});
        v.posts.clear();
        UGroups()[1].to_delete = 1;  // a leftover mark is cleared before the save
        EXPECT_EQ(UGroupListLeftClick(0, c.x), c.flips) << c.x << "," << c.can_change;
        EXPECT_EQ(UGroups()[0].receive, c.flips ? 0 : 1) << c.x << "," << c.can_change;
        if (!c.flips) {
            EXPECT_TRUE(v.posts.empty()) << c.x << "," << c.can_change;
            continue;
        }
        // Each group sends its index and ids, but a flag only when it is set. Row 0 was just
        // flipped to 0, so it has no c_receive_0, and the cleared mark leaves no c_delete_1.
        EXPECT_EQ(v.posts, Strings{"&c_i_0=0&c_hid_0=1&c_ugid_0=5&c_i_1=1&c_hid_1=1&c_ugid_1=3&c_receive_1=true"
                                   "&cmd=cmd_ugroup_list_save"});
        EXPECT_EQ(v.rows, 2) << "nothing was removed";
    }
    EXPECT_FALSE(UGroupListLeftClick(2, 7)) << "beside the rows";
    EXPECT_FALSE(UGroupListLeftClick(-1, 7));
}

TEST_F(UGroupsTab, RemovingThroughThePopupSendsTheMarkAndDropsTheRowAtOnce) {
    Reload({Item(1, "a", 0), Item(2, "b", 0, 0), Item(3, "c", 0)});
    // Building the entries also keeps a copy of group b, which UGroupRemove works on; it takes no
    // row itself.
    std::vector<ugroup_popup_entry> entries = UGroupPopupEntries(1);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].caption, "Remove \"b\" from user group list");
    UGroupRemove();
    // The request still numbers three groups, with the delete mark on index 1, so it is built
    // before b leaves the list. b does not receive, hence no c_receive_1.
    EXPECT_EQ(v.posts, Strings{"&c_i_0=0&c_hid_0=1&c_ugid_0=1&c_receive_0=true&c_i_1=1&c_hid_1=1&c_ugid_1=2"
                               "&c_delete_1=true&c_i_2=2&c_hid_2=1&c_ugid_2=3&c_receive_2=true"
                               "&cmd=cmd_ugroup_list_save"});
    EXPECT_EQ(Names(), (Strings{"a/1", "c/3"})) << "the rows below move up";
    EXPECT_EQ(v.rows, 2);
    EXPECT_EQ(v.status, Strings{"Saving User Group Changes"});
    UGroupsChangeCallback(nullptr, "", "");
    EXPECT_EQ(v.status.size(), 1u) << "no reply: the text stays";
    UGroupsChangeCallback(nullptr, "HTTP/1.0 200 OK", "anything");
    EXPECT_EQ(v.status.back(), "") << "a reply of any content clears it";
    // The list was reloaded meanwhile and the copy's group is gone: nothing is sent.
    v.posts.clear();
    UGroupRemove();
    EXPECT_TRUE(v.posts.empty());
}

TEST_F(UGroupsTab, DeleteMarksOnlyTheSelectedRow) {
    Reload({Item(1, "a", 0), Item(2, "b", 0)});
    DeleteSelectedUGroup();
    EXPECT_TRUE(v.posts.empty()) << "no selection";
    // Row 0 carries a mark from elsewhere. If it were not cleared before the save, deleting row 1
    // would remove group a as well.
    UGroups()[0].to_delete = 1;
    v.selected = 1;
    DeleteSelectedUGroup();
    ASSERT_EQ(v.posts.size(), 1u);
    EXPECT_EQ(v.posts[0].find("c_delete_0"), std::string::npos) << "the other marks are cleared first";
    EXPECT_NE(v.posts[0].find("c_delete_1=true"), std::string::npos);
    EXPECT_EQ(Names(), Strings{"a/1"});
}

TEST_F(UGroupsTab, OpeningAGroupGoesToItsMessageWindowOrItsDetails) {
    // The two groups differ in can_send, and that flag decides which window a click opens.
    Reload({Item(1, "a", 0, 1, 1, 1), Item(2, "b", 1, 1, 0, 0)});
    UGroupClicked();
    EXPECT_TRUE(v.opened.empty()) << "no selection";
    v.selected = 0;
    UGroupClicked();
    v.selected = 1;
    UGroupClicked();
    EXPECT_EQ(v.opened, (Strings{"window a", "details 1:2:b:0"}));

    v.opened.clear();
    std::vector<ugroup_popup_entry> sendable = UGroupPopupEntries(0);
    ASSERT_EQ(sendable.size(), 3u);
    EXPECT_EQ(sendable[0].caption, "Send message to \"a\"");
    EXPECT_EQ(sendable[1].caption, "Properties and members of \"a\"");
    // The selection still stands on row 1, group b, yet both actions open group a. They follow the
    // popup's copy, not the selected row.
    UGroupSendMessage();
    UGroupDetails();
    std::vector<ugroup_popup_entry> not_sendable = UGroupPopupEntries(1);
    ASSERT_EQ(not_sendable.size(), 2u) << "no send entry where the user may not send";
    EXPECT_EQ(not_sendable[0].action, ugroup_popup_entry::kDetails);
    // The copy is now b, which may not be sent to, so this call opens nothing and the list below
    // holds only the two earlier windows.
    UGroupSendMessage();
    EXPECT_EQ(v.opened, (Strings{"window a", "details 1:1:a:0"}));

    EXPECT_TRUE(UGroupPopupEntries(2).empty()) << "below the last row";
    EXPECT_EQ(PopupUGroup().hid, -1);
}

TEST_F(UGroupsTab, TheRowsTextsAndWhatOtherWindowsAsk) {
    Reload({Item(1, "mine", 0, 0, 1, 1), Item(2, "theirs", 1, 1, 0, 0)});
    // The first column has no text whatever the receive flag is: "mine" has 0 and "theirs" has 1,
    // and both give "".
    EXPECT_EQ(UGroupRowTexts(UGroups()[0]), (Strings{"", "mine", "Yes", "Personal"}));
    EXPECT_EQ(UGroupRowTexts(UGroups()[1]), (Strings{"", "theirs", "No", "Public"}));
    struct Case {
        int hid, ugid;
        bool can_send, receives;
    } const cases[] = {{1, 1, true, false}, {1, 2, false, true}, {1, 3, false, true}, {2, 1, false, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(CanSendToUGroup(c.hid, c.ugid), c.can_send) << c.hid << ":" << c.ugid;
        EXPECT_EQ(DoesReceiveFromUGroup(c.hid, c.ugid), c.receives) << c.hid << ":" << c.ugid;
    }
}

}  // namespace
