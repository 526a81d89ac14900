// A clicked link reaches the desktop's real opener (xdg-open) as one
// percent-encoded address, and only when it may open and was confirmed: the
// default handler for web addresses is a recording program of the test's own.
#include "testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class OpenLink : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = ktest::missing_tools({"xdg-open", "xdg-mime"}); !missing.empty())
            GTEST_FAIL() << missing;
        const std::string home = std::getenv("HOME"), data = std::getenv("XDG_DATA_HOME");
        record = home + "/record.txt";
        const std::string recorder = home + "/record-link";
        ASSERT_TRUE(ktest::write_file(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n"));
        ASSERT_EQ(chmod(recorder.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((data + "/applications").c_str(), 0700), 0);
        ASSERT_TRUE(ktest::write_file(data + "/applications/kestrum-record.desktop",
                                      "[Desktop Entry]\nType=Application\nName=Record\nExec=" + recorder +
                                          " %u\nMimeType=x-scheme-handler/http;\n"));
        opt.env = {{"XDG_CONFIG_HOME", home + "/.config"},
                   // xdg-open asks a session's handlers only when a display is
                   // named; it never connects to it, nor may it find a desktop
                   // or a browser of the machine's own.
                   {"DISPLAY", ":kestrum-none"},
                   {"XDG_CURRENT_DESKTOP", ""},
                   {"DESKTOP_SESSION", ""},
                   {"BROWSER", ""},
                   {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home + "/no-bus"}};
        auto r = ktest::run_program({"/bin/sh", "-c", "xdg-mime default kestrum-record.desktop x-scheme-handler/http"},
                                    opt);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    ktest::RunResult Probe(const std::string& answer, const std::string& link) {
        return ktest::run_program({ktest::bin_path("mivra-probe"), "openlink", answer, link}, opt);
    }
    std::string LastRecorded() {
        std::string text = ktest::read_file(record);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        size_t nl = text.rfind('\n');
        return nl == std::string::npos ? text : text.substr(nl + 1);
    }
    ktest::RunOptions opt;
    std::string record;
};

}  // namespace

TEST_F(OpenLink, OnlyConfirmedWebLinksReachTheDefaultHandler) {
    auto r = Probe("--yes", "http://127.0.0.1:9/a b");
    EXPECT_EQ(r.out, "opened\n") << r.err;
    EXPECT_EQ(r.status, 0);
    // The opener runs on after the probe has ended.
    EXPECT_TRUE(ktest::wait_until([&] { return !ktest::read_file(record).empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(LastRecorded(), "http://127.0.0.1:9/a%20b");
    const std::string before = ktest::read_file(record);

    // Nothing is started for these, so the record stays as it is once they end.
    struct Row {
        const char* answer;
        const char* link;
        const char* out;
    } rows[] = {
        {"--yes", "file:///etc/passwd", "refused\n"},
        {"--yes", "/etc/passwd", "refused\n"},
        {"--no", "http://127.0.0.1:9/setup.exe", "declined\n"},
    };
    for (const Row& row : rows) {
        r = Probe(row.answer, row.link);
        EXPECT_EQ(r.out, row.out) << row.link << r.err;
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(ktest::read_file(record), before);
}
