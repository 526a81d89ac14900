// The focused message printed through a CUPS of the test's own on
// 127.0.0.1: without a printer the user is told so; with a queue whose
// printer is a socat listener that writes what it gets to a file, the
// printed PDF read back by pdftotext holds the From line, the date, the
// blank line and the body. Skipped with a message where CUPS, socat or
// pdftotext cannot run.
#include "../core/message_records.h"
#include "../net/net_support.h"
#include "messages_window_env.h"
#include "core/message_list.h"
#include "core/notices.h"
#include "testsupport.h"

#include <QPrinterInfo>
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>

using namespace cl;

namespace {

const char* const kCupsd = "/usr/sbin/cupsd";

std::string Which(const char* program) {
    for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
        const std::string path = std::string(folder) + program;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

class MessagePrint : public cltest::MessagesWindowTest {
protected:
    void SetUp() override {
        cltest::TestApp();
        lpadmin = Which("lpadmin");
        pdftotext = Which("pdftotext");
        socat = Which("socat");
        if (const std::string missing = ktest::missing_tools({kCupsd, "lpadmin", "pdftotext", "socat"}); !missing.empty())
            GTEST_FAIL() << missing;
        // The printing user (lp) reads the configuration folder.
        chmod(dir.path().c_str(), 0755);
        for (const char* sub : {"spool", "cache", "state", "tmp", "log"}) mkdir(dir.file(sub).c_str(), 0755);
        chmod(dir.file("tmp").c_str(), 01777);
        port = ktest::free_port();
        server = "127.0.0.1:" + std::to_string(port);
        ASSERT_TRUE(ktest::write_file(dir.file("cupsd.conf"),
                                      "Listen " + server + "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                                      "DefaultAuthType None\n<Location />\n Order allow,deny\n Allow all\n</Location>\n"
                                      "<Policy default>\n <Limit All>\n  Order allow,deny\n  Allow all\n </Limit>\n"
                                      "</Policy>\n"));
        ASSERT_TRUE(ktest::write_file(
            dir.file("cups-files.conf"),
            "ServerRoot " + dir.path() + "\nRequestRoot " + dir.file("spool") + "\nCacheDir " +
                dir.file("cache") + "\nStateDir " + dir.file("state") + "\nTempDir " + dir.file("tmp") +
                "\nAccessLog " + dir.file("log/access_log") + "\nErrorLog " + dir.file("log/error_log") +
                "\nPageLog " + dir.file("log/page_log") + "\n"));
        ASSERT_TRUE(cupsd.start({kCupsd, "-f", "-c", dir.file("cupsd.conf"), "-s", dir.file("cups-files.conf")}));
        if (!ktest::wait_until([&] { return nettest::listening(port) || !cupsd.running(); },
                               std::chrono::seconds(10)) ||
            !cupsd.running())
            GTEST_SKIP() << "cupsd cannot run here: " << cupsd.err() << ktest::read_file(dir.file("log/error_log"));
        // The client's CUPS library asks this server from now on, even where an
        // earlier test of this process asked another.
        setenv("CUPS_SERVER", server.c_str(), 1);
        QPrinterInfo::availablePrinters();  // loads the print support and the CUPS library
        // The library keeps the server it read first; the print plugin loads it
        // with local symbols, so it is reached through its own handle.
        void* cups = dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(cups, nullptr) << "the print support did not load libcups.so.2";
        set_server = reinterpret_cast<SetServer>(dlsym(cups, "cupsSetServer"));
        dlclose(cups);  // still loaded by the plugin
        ASSERT_NE(set_server, nullptr);
        set_server(server.c_str());

        MessagesWindowTest::SetUp();
        message from_alice = cltest::message_record(7, 0, true, "Alice");
        from_alice.body = "Lunch at noon?";
        MessagesAdd(from_alice);
        ListAll();
        ASSERT_EQ(m->message_list->count(), 1);
        m->message_list->setCurrentRow(0);
    }
    void TearDown() override {
        MessagesWindowTest::TearDown();
        unsetenv("CUPS_SERVER");
        if (set_server) set_server(nullptr);  // the default server again, not this test's stopped one
    }
    // The print dialog takes the pages it proposes.
    ModalAnswer Answer(const ModalQuestion& q) override { return ModalAnswer{1, q.kind == "print" ? "\t" + q.text : ""}; }
    ktest::RunResult Admin(const std::vector<std::string>& args) {
        std::vector<std::string> argv{lpadmin, "-h", server};
        argv.insert(argv.end(), args.begin(), args.end());
        return ktest::run_program(argv);
    }
    using SetServer = void (*)(const char*);
    SetServer set_server = nullptr;
    ktest::TempDir dir;
    ktest::Process cupsd;
    std::string lpadmin, pdftotext, socat, server;
    int port = 0;
};

}  // namespace

TEST_F(MessagePrint, NoPrinterIsToldAndAQueueGetsTheMessagesLines) {
    m->PrintMessageExecute();
    ASSERT_EQ(TMain_Menu::ok_messages1().size(), 1u);
    EXPECT_EQ(TMain_Menu::ok_messages1()[0].text, "You do not have any printers installed");

    // The printer: one connection's bytes into a file, then socat ends.
    const std::string pdf = dir.file("printed.pdf");
    const int printer_port = ktest::free_port();
    ktest::Process printer;
    ASSERT_TRUE(printer.start({socat, "-u", "TCP-LISTEN:" + std::to_string(printer_port) + ",bind=127.0.0.1,reuseaddr",
                               "OPEN:" + pdf + ",creat,trunc"}));
    ASSERT_TRUE(ktest::wait_until([&] { return nettest::listening(printer_port); }, std::chrono::seconds(10)));
    auto made = Admin({"-p", "KestrumPDF", "-E", "-v", "socket://127.0.0.1:" + std::to_string(printer_port), "-m", "raw"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    made = Admin({"-d", "KestrumPDF"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    ASSERT_FALSE(QPrinterInfo::availablePrinters().isEmpty());
    m->PrintMessageExecute();
    EXPECT_EQ(TMain_Menu::ok_messages1().size(), 1u) << "a printer: no notice";
    ASSERT_TRUE(printer.wait(std::chrono::seconds(20))) << ktest::read_file(dir.file("log/error_log"));
    const ktest::RunResult read = ktest::run_program({pdftotext, "-layout", pdf, "-"});
    ASSERT_EQ(read.status, 0) << read.err;
    const std::string& text = read.out;
    EXPECT_NE(text.find("From: Alice\nTo: ann\nDate: Sun, Dec 27 2026 8:03 am\n\nLunch at noon?"), std::string::npos)
        << text;
}
