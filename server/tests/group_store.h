// Discussion groups of a real server whose articles and files are put into
// its store from the test process while it is stopped (the server holds the
// group index in memory).
#pragma once

#include "dfile.h"
#include "group_fixture.h"
#include "emsg.h"
#include "group.h"
#include "ifile.h"
#include "ini.h"
#include "item.h"
#include "lib.h"
#include "member.h"
#include "user.h"
#include "user_fixture.h"
#include "vars.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace groupstore {

constexpr int ADMIN = 1, ALICE = 2, BOB = 3;

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The numbers that the first group of pattern catches in page, in order.
inline std::vector<int> numbers_in(const std::string& page, const char* pattern) {
    std::vector<int> v;
    const std::regex re(pattern);
    for (std::sregex_iterator it(page.begin(), page.end(), re), e; it != e; ++it) v.push_back(std::stoi((*it)[1]));
    return v;
}

// The store of a stopped server opened in this process; closed and the
// settings put back when it goes.
class Offline {
public:
    explicit Offline(const std::string& dir) {
        ini_set_by_name("path", dir.c_str());
        imsg_set_enabled(0);
        ini_apply();
        set_host_id(1);
        uinfo_hash_free();
        uinfo_hash_load();
        item_ini_loaded();
        group_init();
    }
    ~Offline() {
        item_close();
        idx_close();
        idx_cache_free_all();
        member_cache_free();
        gindex_free_all();
        users_file_close();
        uinfo_hash_free();
        ini_reset_defaults();
        ini_apply();
        vars_defaults();
    }
    Offline(const Offline&) = delete;
    Offline& operator=(const Offline&) = delete;

    // Stores text as an article of uid; its number, or -1. fids: files already added for it.
    int post(int gid, int uid, const std::string& text, int reply = 0, std::vector<int32_t> fids = {},
             int num = 0) {
        item_parameters p;
        item_parameters_clear(&p);
        p.from_hid = 1;
        p.from_uid = uid;
        p.reply = reply;
        p.is_discussion = 1;
        p.moderate = 1;
        p.num_fids = static_cast<int32_t>(fids.size());
        p.fids = fids.empty() ? nullptr : fids.data();
        if (num == 0) num = group_additem(gid);
        int retry = 0;
        if (item_put_tof(gid, num, text.c_str(), static_cast<int>(text.size()), &p, &retry)) return num;
        ADD_FAILURE() << "not posted: " << item_err();
        return -1;
    }
    // An attached file of article item with its data; its number, or -1.
    int add_file(int gid, int item, int uid, const std::string& name, const std::string& data,
                 const std::string& dir) {
        const std::string tmp = dir + "/upload.tmp";
        ktest::write_file(tmp, data);
        return ifile_add(tmp.c_str(), 1, uid, gid, "alice", "files", item, name.c_str(), "text/plain");
    }
};

// The fixture of the group commands with the admin's groups and offline posting.
class GroupStoreTest : public GroupServerTest {
protected:
    void SetUp() override { start(); }

    // The admin's group (gid 1 first) with further settings fields.
    void make_group(const std::string& title, const std::string& extra = "") {
        const std::string out = client("admin", "cmd=r_newgroup&gid=&title=" + title + "&days=30" + extra);
        ASSERT_TRUE(has(out, "Create new group succeeded")) << out;
    }
    // Stops the server, runs f on its store, starts it again with the further
    // settings lines (restart false: stays stopped).
    template <class F> void offline(F f, bool restart = true, const std::string& extra = "") {
        s.stop();
        {
            Offline o(s.dir.path());
            f(o);
        }
        if (restart) {
            ASSERT_TRUE(s.start(extra));
        }
    }
};

} // namespace groupstore
