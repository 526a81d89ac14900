// A data root with the local user bob (uid 3) and his message store.
#pragma once

#include "umsg.h"
#include "user_fixture.h"

class MsgStoreTest : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        save_test_user(3, "bob", "Bob");
    }
    void TearDown() override {
        umsg_write_fclose();
        UserDataTest::TearDown();
    }
    // Stores a message for bob and saves his summary; its id.
    int store(const char* text = "x", int folder_id = 0, int is_read = 0) {
        umsg m{};
        m.mid = umsg_nextid(3);
        m.to_uid = 3;
        m.from_hid = 1;
        m.from_uid = 2;
        m.folder_id = folder_id;
        m.is_read = is_read;
        m.from_display = const_cast<char*>("alice");
        m.message = const_cast<char*>(text);
        umsg_summary* s = umsg_get_summary(3);
        EXPECT_EQ(umsg_write_to_file(&m, 3, s, 1), 1);
        EXPECT_EQ(umsg_save_summary(3, s), 1);
        return m.mid;
    }
};
