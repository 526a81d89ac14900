// Message records for the message list tests, and a list box that keeps
// what the list model does to it.
#pragma once

#include "core/login_items.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/records.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace cltest {

// From Bob (1:2) to ann (1:1), sent Sun, Dec 27 2026 at 8:03 am.
inline cl::message message_record(int mid, int type, bool read, const std::string& from = "Bob") {
    cl::message m;
    m.mid = mid;
    m.msg_type = type;
    m.is_read = read;
    // An unread record counts as not shown either. A test that wants an unread message already in
    // the list has to set is_shown itself after this call.
    m.is_shown = read;
    m.from.hid = 1;
    m.from.uid = 2;
    m.from.display = from;
    m.to_display = "ann";
    m.real_to_hid = "1";
    m.real_to_uid = "1";
    m.to_group = "0";
    m.body = "hello from bob " + std::to_string(mid);
    m.send_date = "Sun, Dec 27 2026";
    m.send_time = "8:03 am";
    return m;
}

// Stands in for the real list box with plain vectors, so a test can set the focus, the selection
// or the visible rows directly and read back what the model did.
struct FakeListBox : cl::TMain_Menu::message_list_box {
    std::vector<std::string> items;
    std::set<int> selected;
    // An item_index of -1 means that no row has the focus. updates is the number of updates still
    // open, so it is 0 again once each BeginUpdate has had its EndUpdate.
    int item_index = -1, top = 0, visible = 20, updates = 0;
    std::vector<int> invalidated;
    int Count() override { return static_cast<int>(items.size()); }
    void Clear() override {
        items.clear();
        selected.clear();
        item_index = -1;
    }
    void Insert(int position, const std::string& text) override {
        // A negative position appends; any other must lie within 0 and the number of rows.
        if (position < 0)
            items.push_back(text);
        else
            items.insert(items.begin() + position, text);
    }
    void Delete(int row) override {
        items.erase(items.begin() + row);
        // Rows behind the deleted one move up, and their selection moves with them: with 1, 3 and
        // 5 selected, deleting row 3 leaves 1 and 4.
        std::set<int> moved;
        for (int r : selected)
            if (r != row) moved.insert(r > row ? r - 1 : r);
        selected = moved;
        // Focus on row 4 becomes 3 when row 2 goes. If the focused row itself goes, no row has the
        // focus, and the model has to choose the next one.
        if (item_index > row) item_index--;
        else if (item_index == row) item_index = -1;
    }
    int ItemIndex() override { return item_index; }
    void SetItemIndex(int row) override { item_index = row; }
    bool Selected(int row) override { return selected.count(row) > 0; }
    // The casts give both branches the type void, which ?: needs here because insert and erase
    // return different types.
    void SetSelected(int row, bool on) override { on ? (void)selected.insert(row) : (void)selected.erase(row); }
    int TopIndex() override { return top; }
    int VisibleRows() override { return visible; }
    void InvalidateRow(int row) override { invalidated.push_back(row); }
    void BeginUpdate() override { updates++; }
    void EndUpdate() override { updates--; }
};

// A fresh message list, view state and preferences around each test, the
// fake list box in place and the read requests and cancelled notice kinds
// kept.
class MessageListTest : public ::testing::Test {
protected:
    FakeListBox box;
    std::vector<std::string> sends;
    std::vector<int> cancelled;
    void SetUp() override {
        // The reset comes first because it replaces the whole list state and all view hooks; a box
        // or hook set before it would be lost.
        Reset();
        cl::TMain_Menu::MessageListState().list = &box;
        cl::TMain_Menu::MessageViewHooks().send_read = [this](const std::string& args) { sends.push_back(args); };
        cl::TMain_Menu::MessageViewHooks().cancel_ok_message = [this](int kind) { cancelled.push_back(kind); };
    }
    // The list state points to this object's box and the hooks hold its address, so they must be
    // replaced before the object goes away.
    void TearDown() override { Reset(); }
    // Rows 0..n-1 show messages 0..n-1.
    void RowsForAll() {
        // Builds the rows by hand, without the model's view filter or sorting. The box gets just
        // as many empty items, so its row count agrees with message_row_count.
        cl::TMain_Menu::message_list_state& s = cl::TMain_Menu::MessageListState();
        s.message_rows.clear();
        for (int i = 0; i < cl::messages_len; i++) s.message_rows.push_back(i);
        s.message_row_count = cl::messages_len;
        box.items.assign(static_cast<size_t>(cl::messages_len), "");
    }
    static void Reset() {
        cl::MessagesClear();
        cl::TMain_Menu::MessageListState() = cl::TMain_Menu::message_list_state{};
        cl::TMain_Menu::LoginItemsState() = cl::TMain_Menu::login_items_state{};
        cl::TMain_Menu::MessageViewHooks() = cl::TMain_Menu::message_view_hooks{};
        cl::TMain_Menu::message_sort_mode = 0;
        cl::Prefs().SetDefaults();
    }
};

}  // namespace cltest
