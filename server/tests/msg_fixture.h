// A data root with the local user bob (uid 3) and his message store, and
// the stores of a running test server worked on from the test process.
#pragma once

#include "chan.h"
#include "dfile.h"
#include "dir.h"
#include "ini.h"
#include "tcplib.h"
#include "testsupport.h"
#include "timer.h"
#include "user_prefs.h"
#include "server_store.h"
#include "umsg.h"
#include "user_fixture.h"

#include <string>

// A message block from alice (host 1, user 2) with this text to user touid
// of host tohid.
inline umessage_parameters block_from_alice(int tohid, int touid, const char* to_display, const char* text,
                                            const char* username = "alice") {
    umessage_parameters p;
    umessage_parameters_clear(&p);
    p.fromhid = 1;
    p.fromuid = 2;
    p.from_display = "alice";
    p.from_username = username;
    p.tohid = tohid;
    p.touid = touid;
    p.to_display = to_display;
    p.message = text;
    return p;
}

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

// Beside bob: root (1), the administrator, and alice (2); the ignore lists
// of all three can be written.
class MsgUsersTest : public MsgStoreTest {
protected:
    void SetUp() override {
        MsgStoreTest::SetUp();
        save_test_user(1, "root", "Root");
        save_test_user(2, "alice", "Alice");
        ASSERT_EQ(uinfo_hash_load(), 1); // root, the lowest id, becomes the first administrator
        // Only root keeps the administrator flag that a new record starts with.
        for (int uid : {2, 3}) uinfo_setf(uinfo_find(1, uid, 0), f_root, 0);
        char bf[5000];
        for (int uid : {1, 2, 3}) lib_mkdir(file_user_dir_file(uid, "ignore.dat", bf));
    }
};

// MsgUsersTest with the server's wait loop in this process on a faked
// clock: a plain port of its own, no secure or extra ports, and the users'
// preferences. listen_on() before start_loop() to change the settings.
class LoopUsersTest : public MsgUsersTest {
protected:
    void listen_on() {
        for (const char* s : {"extra_ports", "extra_ssl_ports"}) ini_set_by_name(s, "");
        ini_set_by_name("port", std::to_string(ktest::free_port()).c_str());
        ini_set_by_name("ssl_port", "0");
    }
    void start_loop() {
        ASSERT_EQ(chan_init(), 1);
        user_pref_cache_clear();
        user_prefs_init_defaults();
    }
    // What a subsystem's own free-all leaves: the loop, the clock, the preferences.
    void end_loop() {
        chan_exit();
        tcp_cleanup();
        time_set_system_clock_hook(nullptr);
        user_pref_cache_clear();
        user_prefs_free_full();
        user_prefs_free_defaults();
    }
};
