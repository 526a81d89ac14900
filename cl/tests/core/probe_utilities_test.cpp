// mivra-probe's request, time and proxy commands, run as the program.
#include "testsupport.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

ktest::RunResult Probe(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> argv{ktest::bin_path("mivra-probe")};
    argv.insert(argv.end(), args.begin(), args.end());
    ktest::RunOptions opt;
    opt.input = input;
    return ktest::run_program(argv, opt);
}

TEST(ProbeUtilities, ArgsApprox3Parsetime) {
    auto r = Probe({"args", "cmd=u_send_message", "text=a b&c=d"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "&cmd=u_send_message&text=a+b%26c%3Dd\n");

    r = Probe({"approx3", "125"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "2 minutes and 5 seconds\n");
    r = Probe({"approx3"}, "61\n90000\n");
    EXPECT_EQ(r.out, "1 minute and 1 second\n1 day and 1 hour\n");

    r = Probe({"parsetime", "1545"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "15 45\n");
    r = Probe({"parsetime", "12:5x"});
    EXPECT_EQ(r.status, 1);
}

TEST(ProbeUtilities, HotKeyText) {
    auto r = Probe({"hotkeytext", "49218", "8", "0", "24646"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Ctrl+Alt+B\nBkSp\nNone\nShift+Ctrl+F\n");
    r = Probe({"hotkeytext"}, "65536\n112\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "not a hot key\nF1\n");
}

TEST(ProbeUtilities, FirstMessageIdOfARunEndsInOne) {
    auto r = Probe({"mid"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(r.out, std::regex("-?[0-9]+-[0-9]+-[0-9]+-1\n"))) << r.out;
}

TEST(ProbeUtilities, ProxyOfBothSources) {
    ktest::TempDir root;
    ASSERT_TRUE(ktest::write_file(root.file("registry.dat"),
                                  "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\n"
                                  "ProxyEnable=dword:1\n"
                                  "ProxyServer=sz:ftp=f.example:21;http=h.example:3128\n"
                                  "ProxyOverride=sz:<local>;*.intra;10.*\n"
                                  "[HKEY_CURRENT_USER\\Software\\Netscape\\Netscape Navigator\\biff]\n"
                                  "CurrentUser=sz:ann lee\n"));
    ASSERT_EQ(ktest::run_program({"/bin/mkdir", "-p", root.file("Program Files/Netscape/Users/ann_lee")}).status, 0);
    ASSERT_TRUE(ktest::write_file(root.file("Program Files/Netscape/Users/ann_lee/prefs.js"),
                                  "user_pref(\"network.proxy.type\", 1);\n"
                                  "user_pref(\"network.proxy.http\", \"n.example\");\n"
                                  "user_pref(\"network.proxy.http_port\", 8081);\n"
                                  "user_pref(\"network.proxy.no_proxies_on\", \"localhost, .lan\");\n"));
    auto r = Probe({"proxy", root.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Proxy Settings:\nHost:h.example:3128\nEnabled:true\nLocal Exception:true\n"
                     "Exception:*.intra;10.*\n\n"
                     "Proxy Settings:\nHost:n.example:8081\nEnabled:true\nLocal Exception:false\n"
                     "Exception:localhost;.lan\n\n");

    ktest::TempDir empty;
    r = Probe({"proxy", empty.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Proxy Settings:\nNULL\nProxy Settings:\nNULL\n");
}

} // namespace
