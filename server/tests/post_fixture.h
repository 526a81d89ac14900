// A real server with the users admin, alice and bob (ids 1, 2, 3; password
// name + "pw") and the posting forms of the desktop client and of browsers.
// Memberships are written while the server is stopped, as its member cache
// holds the file's records while it runs.
#pragma once

#include "member.h"
#include "server_store.h"
#include "testsupport.h"
#include "user_fixture.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace posttest {

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class PostServer : public testing::Test {
protected:
    ktest::ServerRun s;
    std::string settings;
    std::map<std::string, std::string> tokens;

    void SetUp() override { ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw", settings)); }

    std::string post(const std::string& body) { return serverstore::post(s, body); }
    std::string token(const std::string& user) {
        auto it = tokens.find(user);
        if (it != tokens.end()) return it->second;
        std::string login = post("r_login=1&user=" + user + "&pass=" + user + "pw&v1=2.6b");
        std::smatch m;
        EXPECT_TRUE(std::regex_search(
            login, m, std::regex("user_data [^:\\r\\n]*:[^:\\r\\n]*:[^:\\r\\n]*:[^:\\r\\n]*:([^:\\r\\n]+):")))
            << login;
        return tokens[user] = m.size() > 1 ? m[1].str() : "";
    }
    std::string client(const std::string& user, const std::string& form) {
        return post("v1=2.6b&tok=" + token(user) + "&" + form);
    }
    std::string browser(const std::string& user, const std::string& form) {
        return post("auth_user=" + user + "&auth_pass=" + user + "pw&" + form);
    }
    // A multipart posting of the client with files: each a field name and a path.
    std::string client_files(const std::string& user, const std::vector<std::string>& fields,
                             const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-m", "20", "-H", "Pragma: no-cache",
                                         "-F", "v1=2.6b", "-F", "tok=" + token(user)};
        for (const auto& f : fields) argv.insert(argv.end(), {"-F", f});
        for (const auto& f : files) argv.insert(argv.end(), {"-F", f.first + "=@" + f.second});
        argv.push_back(s.url("/kestrum"));
        return ktest::run_program(argv).out;
    }
    size_t size(const std::string& file) { return ktest::read_file(s.dir.file(file)).size(); }
    std::string file(const std::string& name) { return ktest::read_file(s.dir.file(name)); }

    // The admin makes a group; gid 1 first.
    void make_group(const std::string& title, const std::string& more = "") {
        std::string out = client("admin", "cmd=r_newgroup&gid=&title=" + title + "&days=30&defaultpost=on" + more);
        ASSERT_TRUE(has(out, "Create new group succeeded")) << out;
    }
    // Stops the server, runs f on its data, and starts it again (settings kept).
    void while_stopped(const std::function<void()>& f) {
        s.stop();
        unlink(s.dir.file("work/kestrum.pid").c_str());
        serverstore::in_store(s, [&] {
            f();
            member_cache_free();
        });
        tokens.clear();
        ASSERT_TRUE(s.start(settings));
    }
    void restart_with(const std::string& extra) {
        settings = extra;
        while_stopped([] {});
    }
    // How often the text stands in the files of the user's folder.
    size_t user_store_count(int uid, const std::string& text) {
        namespace fs = std::filesystem;
        const fs::path dir = s.dir.file("users/u0/" + std::to_string(uid));
        size_t n = 0;
        if (!fs::exists(dir)) return 0;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            if (!e.is_regular_file()) continue;
            const std::string f = ktest::read_file(e.path().string());
            for (size_t at = 0; (at = f.find(text, at)) != std::string::npos; at += text.size()) n++;
        }
        return n;
    }
    bool user_store_has(int uid, const std::string& text) { return user_store_count(uid, text) > 0; }
};

} // namespace posttest
