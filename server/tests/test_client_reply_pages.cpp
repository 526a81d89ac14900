// Every request the desktop client sends, read from the client's own
// sources, answered by a real server from pages that ship in tplhx: a page
// missing there shows as "Unable to read" only when someone reaches it, and
// the client's tests answer from canned replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "group_fixture.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;

// The command words of the client's requests: the value of a "cmd"
// argument, a command word given as an argument's name (alone, twice, or
// either of two), and a "&cmd=" written into a request line.
std::set<std::string> client_words() {
    static const std::regex cmd_arg(R"re("cmd",\s*"([a-z0-9_]+)")re");
    static const std::regex word(R"re("((?:cmd_|r_)[a-z0-9_]+)")re");
    static const std::regex line_cmd(R"re(&cmd=([a-z0-9_]+))re");
    static const std::regex either(R"re(\?\s*"([a-z0-9_]+)"\s*:\s*"([a-z0-9_]+)")re");
    std::set<std::string> out;
    const fs::path root = fs::path(ktest::source_dir()) / "cl";
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".cpp") continue;
        const std::string rel = fs::relative(e.path(), root).string();
        if (rel.rfind("tests/", 0) == 0 || rel.rfind("probe/", 0) == 0) continue;
        const std::string text = ktest::read_file(e.path().string());
        for (size_t at = text.find("AddArgs("); at != std::string::npos; at = text.find("AddArgs(", at + 1)) {
            const std::string call = text.substr(at, text.find(';', at) - at);
            std::smatch m;
            if (std::regex_search(call, m, cmd_arg)) {
                out.insert(m[1].str());
                continue;
            }
            for (std::sregex_iterator n(call.begin(), call.end(), word), end; n != end; ++n) out.insert((*n)[1].str());
            if (std::regex_search(call, m, either)) out.insert({m[1].str(), m[2].str()});
        }
        for (std::sregex_iterator n(text.begin(), text.end(), line_cmd), end; n != end; ++n) out.insert((*n)[1].str());
    }
    return out;
}

// The pages a reply could not read, as the server names them.
std::set<std::string> unreadable(const std::string& reply) {
    static const std::regex missing(R"re(Unable to read \(([^)]*)\))re");
    std::set<std::string> out;
    for (std::sregex_iterator n(reply.begin(), reply.end(), missing), end; n != end; ++n) out.insert((*n)[1].str());
    return out;
}

std::string lines_of(const std::string& reply, const std::string& key) {
    std::string out;
    std::istringstream in(reply);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.rfind(key + " ", 0) == 0) out += l.substr(key.size() + 1) + "\n";
    }
    return out;
}

class ClientReplyPages : public GroupServerTest {};

TEST_F(ClientReplyPages, ManagerCommandsListIsTheClientsLines) {
    start();
    const std::string tok = token("admin");
    const std::string list = post("v1=2.6b&tok=" + tok + "&cmd_manager_commands=cmd_manager_commands");
    EXPECT_EQ(list.rfind("result success", 0), 0u) << list;
    EXPECT_TRUE(unreadable(list).empty()) << list;
    EXPECT_EQ(list.find('<'), std::string::npos) << "no markup: " << list;
    // Each entry closes with its help line; the first is the status report.
    const std::string names = lines_of(list, "name");
    EXPECT_EQ(names.rfind("Kestrum Status\n", 0), 0u) << list;
    EXPECT_NE(list.find("name Kestrum Status\ncmd cmd_status\ntype get_text\nparam \nparam_name \n"
                        "help Check out the status of the server.\n"),
              std::string::npos)
        << list;
    EXPECT_NE(list.find("name Reload\ncmd cmd_ini_reload2\ntype cmd\n"), std::string::npos) << list;
    EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), 22) << names;
    const std::string helps = lines_of(list, "help");
    EXPECT_EQ(std::count(helps.begin(), helps.end(), '\n'), 22) << helps;

    // The reports the list offers answer too (the actions restart or stop the server).
    std::istringstream in(lines_of(list, "cmd"));
    std::istringstream types(lines_of(list, "type"));
    int reports = 0;
    for (std::string c, t; std::getline(in, c) && std::getline(types, t);) {
        if (t != "get_text") continue;
        reports++;
        const std::string r = post("v1=2.6b&tok=" + tok + "&" + c + "=" + c);
        EXPECT_FALSE(r.empty()) << c;
        EXPECT_TRUE(unreadable(r).empty()) << c << ": " << r;
    }
    EXPECT_GT(reports, 5);
    // Not offered to any other user.
    const std::string refused = post("v1=2.6b&tok=" + token("alice") + "&cmd_manager_commands=cmd_manager_commands");
    EXPECT_EQ(refused.find("cmd_status"), std::string::npos) << refused;
}

TEST_F(ClientReplyPages, EveryRequestOfTheClientIsAnsweredFromShippedPages) {
    const std::set<std::string> words = client_words();
    ASSERT_GT(words.size(), 60u) << "the scan of the client's sources found too few requests";
    for (const char* w : {"cmd_manager_commands", "cmd_slaves", "main_config", "cmd_get_server_info", "ping",
                          "cmd_update_data", "user_list"})
        EXPECT_TRUE(words.count(w)) << w << " not found in the client's requests";

    start();
    const fs::path tplhx = fs::path(ktest::source_dir()) / "tplhx";
    std::string tok = token("admin");
    // The logout ends the token: asked last.
    std::vector<std::string> order(words.begin(), words.end());
    std::stable_partition(order.begin(), order.end(), [](const std::string& w) { return w != "cmd_logout"; });
    for (const std::string& w : order) {
        const bool ends = w == "cmd_logout";
        const std::string as_cmd = post("v1=2.6b&tok=" + tok + "&cmd=" + w);
        if (ends) tok = token("admin");
        const std::string as_name = post("v1=2.6b&tok=" + tok + "&" + w + "=" + w);
        for (const std::string& r : {as_cmd, as_name}) {
            for (const std::string& page : unreadable(r)) {
                ADD_FAILURE() << w << " answers \"Unable to read (" << page << ")\""
                              << (fs::is_regular_file(tplhx / page) ? "" : ", which tplhx lacks");
            }
        }
    }
    const std::string logs = s.logs();
    const size_t at = logs.find("Unable to read");
    EXPECT_EQ(at, std::string::npos) << logs.substr(at == std::string::npos ? 0 : at, 300);
}

} // namespace
