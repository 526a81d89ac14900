// Every page the server shows ships in each template folder it is read from:
// tpl for browsers, tplhx for the desktop client. A page missing there only
// shows as "Unable to read" when someone reaches it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "testsupport.h"

namespace {

namespace fs = std::filesystem;

enum where { web = 1, client = 2, both = 3, help = 4 };

// Each page by the folders it is read from. A page shown only after a check
// for the desktop client (or only to browsers) lies in that folder alone.
const std::map<std::string, int>& pages() {
    static const std::map<std::string, int> m = {
        // Browser pages.
        {"admin.htm", web}, {"admin2.htm", web}, {"admin_fail.htm", web}, {"manager_commands.htm", both},
        {"admin_newuser.htm", web}, {"badip.htm", web}, {"blank.htm", both}, {"confirm.htm", web}, {"config_groups.htm", web}, {"config_members.htm", web},
        {"config_newchat.htm", web}, {"config_newgroup.htm", web}, {"config_ugroup.htm", web},
        {"config_ugroups.htm", web}, {"config_user_manage.htm", web}, {"email.htm", web}, {"friends.htm", web},
        {"friends2.htm", web}, {"g_noitem.htm", web}, {"guest_login_talk.htm", web}, {"list_forums.htm", web},
        {"login.htm", web}, {"login_sample.htm", web}, {"main_frame.htm", web}, {"main_frame2.htm", web},
        {"must_login_to_post.htm", web},
        {"popup_sub.htm", web}, {"q_menu.htm", web}, {"readmsg.htm", web}, {"redirect.htm", web},
        {"redirect_blank.htm", web}, {"send_failed.htm", web}, {"set_password.htm", web}, {"show_ad.htm", web},
        {"t_refresh.htm", web}, {"todo.htm", web}, {"todo_view.htm", web}, {"toomany.htm", web},
        {"toomuch.htm", web}, {"top_frame_error.htm", web}, {"update.htm", web},
        {"user_online_support_setup.htm", web},
        // The administrator's settings, permission-group, user-field, status and log pages.
        {"admin_logs.htm", web}, {"config_status.htm", web}, {"permission_groups.htm", web},
        {"user_fields.htm", web}, 
        {"config.htm", both}, {"admin_online_support_setup.htm", both}, {"config_client.htm", both},
        {"config_other.htm", both}, {"config_short.htm", both}, {"config_user_auth.htm", both},
        {"slaves.htm", both}, {"slave_register.htm", both}, {"slave_register_ok.htm", both},
        // Desktop-client reply pages.
        {"brand.htm", client}, {"broadcast.htm", client}, {"friends_data.htm", client}, {"login_data.htm", client},
        {"login_fail.htm", client}, {"message_deleted.htm", client}, {"new_ad.htm", client},
        {"server_data.htm", client}, {"server_info.htm", client}, {"sub_data.htm", client},
        {"success.htm", client}, {"update_data.htm", client}, {"updates.htm", client},
        // Pages of commands both kinds of caller use.
        {"c_frame.htm", both}, {"c_items.htm", both}, {"c_menu.htm", both}, {"c_refresh.htm", both},
        {"c_users.htm", both}, {"close.htm", both}, {"cmd_post.htm", both}, {"cmd_post_ok.htm", both},
        {"default_prefs.htm", both}, {"deleted.htm", both}, {"error.htm", both}, {"files.htm", both},
        {"ft_search.htm", both}, {"g_frame.htm", both}, {"g_intro.htm", both}, {"g_item.htm", both},
        {"g_items.htm", both}, {"g_menu.htm", both}, {"invite.htm", both}, {"main.htm", both},
        {"members.htm", both}, {"message.htm", both}, {"message_now.htm", both}, {"no_message.htm", both}, {"messages.htm", both}, {"newchat.htm", both},
        {"newgroup.htm", both}, {"newuser.htm", both}, {"not_ok.htm", both}, {"ok.htm", both},
        {"okclose.htm", both}, {"prefs.htm", both}, {"relogin.htm", both}, {"request_error.htm", both},
        {"search_friends.htm", both}, {"search_group.htm", both}, {"search_user.htm", both},
        {"t_frame.htm", both}, {"t_him.htm", both}, {"t_me.htm", both}, {"talk_request.htm", both},
        {"ugroup.htm", both}, {"ugroup_list.htm", both}, {"ugroup_search.htm", both}, {"user_list.htm", both},
        // Help pages, read from the help folder.
        {"notfound.htm", help}, {"search.htm", help},
    };
    return m;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The page names the server's code hands to the template shows: the quoted
// names in the arguments of each call, up to the end of its statement.
std::set<std::string> names_in_code() {
    static const char* const calls[] = {"tpl_show(", "tpl_show2(", "tpl_show_sub(", "cmd_show_and_close(",
                                        "cmd_show_and_socket_shutdown(", "group_search_page("};
    static const std::regex name(R"re("([A-Za-z0-9_]+\.htm)")re");
    std::set<std::string> out;
    const fs::path root = fs::path(ktest::source_dir()) / "server";
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".cpp") continue;
        if (e.path().parent_path().filename() == "tests") continue;
        const std::string text = slurp(e.path());
        for (const char* call : calls) {
            for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
                const std::string args = text.substr(at, text.find(';', at) - at);
                for (std::sregex_iterator n(args.begin(), args.end(), name), end; n != end; ++n)
                    out.insert((*n)[1].str());
            }
        }
    }
    return out;
}

TEST(TemplateFiles, EveryPageTheCodeShowsIsListed) {
    const auto found = names_in_code();
    ASSERT_GT(found.size(), 50u) << "the scan of the server's code found too few pages";
    for (const auto& n : found) EXPECT_TRUE(pages().count(n)) << n << " is shown by the code but not listed here";
    // The waiting-request page, the desktop message page and the logout
    // redirect are shown by name.
    for (const char* n : {"talk_request.htm", "message.htm", "main.htm", "redirect_blank.htm"})
        EXPECT_TRUE(found.count(n)) << n;
}

TEST(TemplateFiles, EveryListedPageShipsInItsFolders) {
    const fs::path src(ktest::source_dir());
    for (const auto& [n, w] : pages()) {
        if (w & web) {
            EXPECT_TRUE(fs::is_regular_file(src / "tpl" / n)) << "tpl/" << n;
        }
        if (w & client) {
            EXPECT_TRUE(fs::is_regular_file(src / "tplhx" / n)) << "tplhx/" << n;
        }
        if (w & help) {
            EXPECT_TRUE(fs::is_regular_file(src / "help" / n)) << "help/" << n;
        }
    }
}

// A line that begins with '#' is a template comment and never reaches the
// page: a style rule written as "#id { ... }" at a line's start is lost.
TEST(TemplateFiles, NoPageLineIsLostAsAComment) {
    const fs::path src(ktest::source_dir());
    const std::regex comment("^#( .*)?$");
    for (const char* folder : {"tpl", "tplhx"}) {
        for (const auto& e : fs::directory_iterator(src / folder)) {
            if (e.path().extension() != ".htm") continue;
            std::istringstream in(slurp(e.path()));
            std::string line;
            for (int n = 1; std::getline(in, line); n++) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty() && line[0] == '#') {
                    EXPECT_TRUE(std::regex_match(line, comment)) << folder << "/" << e.path().filename().string()
                                                                 << ":" << n << ": " << line;
                }
            }
        }
    }
}

// The images the pages and the rating names point at.
TEST(TemplateFiles, ImagesShip) {
    const fs::path img = fs::path(ktest::source_dir()) / "img";
    for (const char* n : {"rating_none.gif", "rating1.gif", "rating1b.gif", "rating2.gif", "rating2b.gif",
                          "rating3.gif", "rating3b.gif", "rating4.gif", "rating4b.gif", "rating5.gif", "halvex.gif",
                          "favicon.ico"}) {
        ASSERT_TRUE(fs::is_regular_file(img / n)) << n;
        const std::string head = slurp(img / n).substr(0, 6);
        const std::string magic = fs::path(n).extension() == ".gif" ? "GIF8" : std::string("\0\0\1\0", 4);
        EXPECT_EQ(head.substr(0, 4), magic) << n;
    }
}

} // namespace
