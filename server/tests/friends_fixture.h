// Host 1 ("kestrum.test") with alice (2), bob (3) and carol (4), each last
// online 100 s ago, on a clock the test sets, with preferences the test sets.
#pragma once

#include "dfile.h"
#include "friends.h"
#include "ini.h"
#include "online.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_login.h"
#include "user_prefs.h"
#include "user_state.h"

#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>

#include "testsupport.h"
#include "user_fixture.h"

namespace friendstest {

// Runs the friends code inside the test process, with its clock and preference reader redirected
// to the two globals here. SetUp installs both hooks, then saves three user records; a test logs
// users in and reads back their files, lists and watchers. TearDown frees what that left in memory
// and passes null to both hooks before the base class tears down.
inline int64_t fake_now = 0;
inline int64_t fake_clock() { return fake_now; }

inline std::map<std::string, std::string> prefs;
// The user argument is ignored, so all users share one set of preferences. The pointer aims into
// the map and holds only until that entry changes; an unknown name gives "", not null.
inline const char* fake_pref(int, const char* name) {
    auto it = prefs.find(name);
    return it == prefs.end() ? "" : it->second.c_str();
}

// "hid:id:display:address," per entry
inline std::string shown(const user_list* l) {
    // A null list gives "", and an entry without an address shows "-", as in "1:3:Bob:-,".
    std::string s;
    for (; l; l = l->next)
        s += std::to_string(l->hid) + ":" + std::to_string(l->id) + ":" + l->display + ":" +
             (l->address ? l->address : "-") + ",";
    return s;
}

class FriendsData : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        ini_set_by_name("domain", "kestrum.test");
        ini_apply();
        fake_now = 1700000000;
        time_set_system_clock_hook(fake_clock);
        // Replaces the whole map, so nothing set by an earlier test stays.
        prefs = {{"hide_aged_friends", "true"}, {"hide_aged_friends_time", "60"}};
        user_friends_set_pref_reader(fake_pref);
        ktest::write_file(dir.file("users.dat"), "100\n");
        ASSERT_EQ(uinfo_hash_load(), 1);
        // mkdir makes one level at a time, so users and u0 must come before the folder of each
        // uid.
        mkdir(dir.file("users").c_str(), 0700);
        mkdir(dir.file("users/u0").c_str(), 0700);
        const char* names[] = {"alice", "bob", "carol"};
        for (int uid = 2; uid <= 4; uid++) {
            uinfo* u = uinfo_new();
            u->hid = 1;
            u->uid = uid;
            // Uid 2 takes names[0], "alice", shown as "Alice".
            uinfo_sets(u, field_user, names[uid - 2]);
            std::string display = names[uid - 2];
            display[0] = static_cast<char>(toupper(display[0]));
            uinfo_sets(u, field_display, display.c_str());
            uinfo_seti(u, field_last_online, static_cast<int>(fake_now - 100));
            ASSERT_EQ(uinfo_save(u, 1), 1);
            uinfo_free(u);
            mkdir(dir.file("users/u0/" + std::to_string(uid)).c_str(), 0700);
        }
    }
    void TearDown() override {
        user_exit();
        user_login_lists_free_all();
        local_online_free();
        user_state_free();
        user_friends_set_pref_reader(nullptr);
        user_pref_cache_clear();
        user_prefs_free_full();
        user_prefs_free_defaults();
        time_set_system_clock_hook(nullptr);
        UserDataTest::TearDown();
    }
    static std::string file(int uid, const char* name = "friends.dat") {
        return ktest::read_file(file_user_file(uid, name));
    }
    // A failed assertion returns only from this helper; the calling test carries on.
    static void login(int uid) { ASSERT_NE(user_login_complete(uinfo_find(1, uid, 0), "", 0, ""), nullptr); }
    static bool watches(int watcher, int hid, int uid) {
        for (const local_watcher* w = local_online_get_interested(hid, uid); w; w = w->next)
            if (w->uid == watcher) return true;
        return false;
    }
};

} // namespace friendstest
