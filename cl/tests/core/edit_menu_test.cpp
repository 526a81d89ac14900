// The Edit menu as lists: its entries by login and rights, the items' states
// by the focused control, and quoting and un-quoting a selection.
#include "core/edit_menu.h"
#include "lang_table.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace cl::TMain;

namespace {

std::vector<std::string> Texts(const std::vector<edit_entry>& entries) {
    std::vector<std::string> out;
    for (const edit_entry& e : entries) out.push_back(e.caption + (e.shortcut.empty() ? "" : "|" + e.shortcut));
    return out;
}

// The states as one text: U C P ... upper case enabled, '-' disabled; quote hidden as '_'.
std::string Row(const edit_states& s) {
    std::string r;
    r += s.undo ? 'U' : '-';
    r += s.cut ? 'T' : '-';
    r += s.copy ? 'C' : '-';
    r += s.paste ? 'P' : '-';
    r += s.del ? 'D' : '-';
    r += s.select_all ? 'A' : '-';
    r += !s.quote_visible ? '_' : s.quote_enabled ? 'Q' : '-';
    return r;
}

}  // namespace

TEST(EditMenu, EntriesByLoginAndRights) {
    const std::vector<std::string> text = {"&Undo|Ctrl+Z", "-", "Cu&t|Ctrl+X", "&Copy|Ctrl+C", "&Paste|Ctrl+V",
                                           "&Delete", "-", "&Select All|Ctrl+A", "&Quote Selected Text|Ctrl+Shift+Q",
                                           "U&n-Quote Selected Text|Ctrl+Shift+W"};
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = text;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const std::string prefs = "Kestrum Preferences...|Ctrl+Shift+P", config = "Kestrum Server Configuration...|Ctrl+Shift+V";
    struct Case {
        const char* what;
        edit_menu_facts facts;
        std::vector<std::string> expected;
    } const cases[] = {
        {"logged out: the text commands only", {false, true, true, true, "Kestrum"}, text},
        {"an ordinary user", {true, false, false, false, "Kestrum"}, with({"-", prefs})},
        {"the administrator", {true, true, false, false, "Kestrum"}, with({"-", prefs, "-", config})},
        {"the second administrator: no separator before", {true, false, true, false, "Kestrum"},
         with({"-", prefs, config})},
        {"a user who may create users", {true, false, false, true, "Kestrum"},
         with({"-", prefs, "&Create New User..."})},
        {"all rights", {true, true, true, true, "Kestrum"},
         with({"-", prefs, "-", config, "&Create New User..."})},
    };
    for (const Case& c : cases) EXPECT_EQ(Texts(EditMenuEntries(c.facts)), c.expected) << c.what;
}

TEST(EditMenu, StatesByFocusedControl) {
    edit_focus edit;
    edit.text_field = true;
    edit.selection_length = 3;
    edit.can_undo = true;
    edit_focus empty_edit = edit;
    empty_edit.selection_length = 0;
    empty_edit.can_undo = false;
    edit_focus password = edit;
    password.password = true;
    edit_focus read_only_password = password;
    read_only_password.read_only = true;
    edit_focus memo = edit;
    memo.memo_or_rich = true;
    edit_focus memo_no_selection = memo;
    memo_no_selection.selection_length = 0;
    edit_focus read_only_memo = memo;
    read_only_memo.read_only = true;
    edit_focus list;
    list.list_box = true;
    edit_focus chat;
    chat.chat_list = true;
    edit_focus talk;
    talk.talk_list = true;
    edit_focus drop_down_list;
    drop_down_list.combo = true;
    edit_focus combo_edit = drop_down_list;
    combo_edit.combo_has_edit = true;
    edit_focus combo_edit_selected = combo_edit;
    combo_edit_selected.combo_selection_length = 2;
    struct Case {
        const char* what;
        edit_focus focus;
        const char* row;
    } const cases[] = {
        {"nothing recognised", edit_focus{}, "------_"},
        {"an edit with a selection", edit, "UTCPDA_"},
        {"an edit without a selection", empty_edit, "---P-A_"},
        {"a password field", password, "U--P--_"},
        {"a read-only password field", read_only_password, "U-----_"},
        {"a memo with a selection", memo, "UTCPDAQ"},
        {"a memo without a selection", memo_no_selection, "U--P-A-"},
        {"a read-only memo", read_only_memo, "U-C--A_"},
        {"a list box with a selected item", list, "--C--A_"},
        {"the chat room's message list", chat, "--C---_"},
        {"the talk's list", talk, "--C---_"},
        {"a drop-down list", drop_down_list, "--C---_"},
        {"a combo box, nothing selected in its edit part", combo_edit, "---P--_"},
        {"a combo box with a selection in its edit part", combo_edit_selected, "--CP--_"},
    };
    for (const Case& c : cases) EXPECT_EQ(Row(EditMenuStates(c.focus)), c.row) << c.what;
}

TEST(EditMenu, QuoteAndUnQuote) {
    struct Case {
        const char* what;
        std::string text, quoted, unquoted;
    } const cases[] = {
        {"two lines", "a\r\nb", ">a\r\n>b\r\n", "a\r\nb\r\n"},
        {"one word without a line end", "a", ">a\r\n", "a\r\n"},
        {"a final line feed adds no line", "a\nb\n", ">a\r\n>b\r\n", "a\r\nb\r\n"},
        {"an empty line inside stays", "a\r\n\r\nb", ">a\r\n>\r\n>b\r\n", "a\r\n\r\nb\r\n"},
        {"one quote taken off each line", ">>a\r\nb", ">>>a\r\n>b\r\n", ">a\r\nb\r\n"},
        {"only one carriage return is dropped", "a\r\r\n", ">a\r\r\n", "a\r\r\n"},
        {"an empty selection", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuoteText(c.text, ">"), c.quoted) << c.what;
        EXPECT_EQ(UnQuoteText(c.text, ">"), c.unquoted) << c.what;
    }
    EXPECT_EQ(UnQuoteText("| a\r\nb", "| "), "a\r\nb\r\n") << "the prefix as translated";
}
