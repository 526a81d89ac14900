// The set-up run's windows: the licence agreement and the install window.
#include "app.h"
#include "core/shell.h"
#include "core/startconfig.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "testsupport.h"
#include "ui/install/MivraLicense.h"
#include "ui/install/ksinstallform.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;

namespace {

class InstallWindows : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        SetProgramName("Acme");
        SetModalHook([this](const ModalQuestion& q) {
            asked.push_back(q.kind + ":" + q.title + ":" + q.text);
            return ModalAnswer{answer, ""};
        });
    }
    void TearDown() override {
        SetModalHook(nullptr);
        SetProgramName(DefaultProgramName());
    }
    std::vector<std::string> asked;
    int answer = 1;
    ktest::TempDir dir;
};

// An install window whose copy and end are recorded.
struct Window {
    TKSInstall w;
    std::vector<std::string> installs;
    std::vector<int> ends;
    explicit Window(const std::string& package) {
        w.package_wildcard = package;
        w.install = [this](const std::string& folder, bool copy_all, std::string&, bool dialogs, bool stop) {
            installs.push_back(folder + (copy_all ? " all" : " some") + (dialogs ? " dialogs" : "") +
                               (stop ? " stop" : ""));
            return true;
        };
        w.end_program = [this](int status) { ends.push_back(status); };
    }
};

}  // namespace

TEST_F(InstallWindows, LicenceShownWithTheProgramNameUnlessEmpty) {
    TLicense license;
    ASSERT_TRUE(ktest::write_file(dir.file("license.txt"), "\n"));
    EXPECT_TRUE(LicenseShow(&license, dir.file("license.txt")));
    EXPECT_TRUE(LicenseShow(&license, dir.file("missing.txt")));
    EXPECT_TRUE(asked.empty()) << "no agreement to show";
    ASSERT_TRUE(ktest::write_file(dir.file("license.txt"), "Kestrum is licensed\nto you.\n\nKestrum may be copied.\n"));
    answer = mrOk;
    TLicense yes;
    EXPECT_TRUE(LicenseShow(&yes, dir.file("license.txt")));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "form:License:");
    // Paragraphs, wrapped by the window to its width.
    EXPECT_EQ(StdStr(yes.text->toPlainText()), "Acme is licensed to you.\n\nAcme may be copied.");
    EXPECT_EQ(yes.text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    answer = mrCancel;
    TLicense no;
    EXPECT_FALSE(LicenseShow(&no, dir.file("license.txt")));
    no.FormShow();
    EXPECT_EQ(StdStr(no.windowTitle()), "Acme License");
    EXPECT_EQ(StdStr(no.YesButton->text()), "Yes");
    EXPECT_EQ(StdStr(no.NoButton->text()), "No");
}

TEST_F(InstallWindows, CaptionsSpaceAndTheFullStopOfALanguageChange) {
    ASSERT_TRUE(ktest::write_file(dir.file("ten"), "0123456789"));
    Window x(dir.path() + "/*");
    x.w.FormShow();
    EXPECT_EQ(StdStr(x.w.windowTitle()), "Acme Installation");
    EXPECT_EQ(StdStr(x.w.line1->text()), "Welcome to Acme Installation");
    EXPECT_EQ(StdStr(x.w.line3->text()), "install Acme to and press \"Install\"");
    EXPECT_EQ(StdStr(x.w.dest->text()), ProgramFilesDir() + "/Acme");
    EXPECT_EQ(StdStr(x.w.required->text()), "Disk Space Required: 1 MB");
    std::string free_text = StdStr(x.w.available->text());
    EXPECT_EQ(free_text.rfind("Disk Space Available: ", 0), 0u);
    EXPECT_EQ(free_text.substr(free_text.size() - 3), " MB") << free_text;
    x.w.dest->setText("\\\\server\\share\\Acme");
    EXPECT_EQ(StdStr(x.w.available->text()), "Disk Space Available: Unknown");
    x.w.dest->setText("");
    EXPECT_EQ(StdStr(x.w.available->text()), "Disk Space Available: Unknown");
    x.w.DoLang();
    EXPECT_EQ(StdStr(x.w.line1->text()), "Welcome to Acme Installation.");
}

TEST_F(InstallWindows, EnterInstallsLikeTheButtonAndABadFolderIsRefused) {
    Window x(dir.path() + "/*");
    x.w.stop = true;
    x.w.FormShow();
    const std::string folder = dir.file("Acme");
    x.w.dest->setText(QStr(folder));
    QTest::keyClick(x.w.dest, Qt::Key_Return);
    EXPECT_EQ(x.installs, std::vector<std::string>{folder + " all dialogs stop"});
    EXPECT_EQ(x.ends, std::vector<int>{0});
    EXPECT_TRUE(asked.empty());
    // A pre-set folder copies by the upgrade rules.
    Window y(dir.path() + "/*");
    y.w.SetDefaultPath(folder);
    y.w.FormShow();
    QTest::mouseClick(y.w.InstallButton, Qt::LeftButton);
    EXPECT_EQ(y.installs, std::vector<std::string>{folder + " some dialogs"});
    for (const char* bad : {"", "relative/Acme"}) {
        Window z(dir.path() + "/*");
        z.w.FormShow();
        z.w.dest->setText(bad);
        QTest::keyClick(z.w.dest, Qt::Key_Return);
        EXPECT_TRUE(z.installs.empty()) << bad;
        EXPECT_TRUE(z.ends.empty()) << bad;
        EXPECT_TRUE(z.w.InstallButton->isEnabled());
    }
    EXPECT_EQ(asked, std::vector<std::string>(2, "question:Error:Invalid Installation Directory"));
}
