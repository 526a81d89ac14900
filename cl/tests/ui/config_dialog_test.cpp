// The connection settings dialog, offscreen: shown modally as the login
// window shows it, driven through its controls, and checked in the
// Kestrum.ini it leaves.
#include "core/config.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/main_calls.h"
#include "forms/fonts.h"
#include "forms/qtext.h"
#include "testsupport.h"
#include "ui/login/MivraConfig.h"
#include "widgets.h"

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

using cl::ui::TConfigForm;

// One form object serves all the showings of a test. A second Show therefore proves that the
// dialog reloads its controls from Config and the file, since the controls still hold whatever the
// previous showing left in them.
class ConfigDialog : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs with form_
        // still null. TearDown runs all the same, and resetting an empty pointer there does
        // nothing.
        ASSERT_TRUE(cl::platform::make_private_folder(cl::GetPath()));
        context_ = std::make_unique<cl::ui::ClientContext>(cl::ui::CurrentContext());
        form_ = std::make_unique<TConfigForm>(*context_, cl::Config);
    }
    void TearDown() override {
        // The form goes first, so the fonts are reset with no form of this test still alive.
        form_.reset();
        // The font a saved choice applied to every form.
        cl::FontsReset();
    }

    // Stores the file (its version line first) the next showing reads.
    void Store(const std::string& lines) {
        // The assertion returns from Store alone: a failed write is reported, but the calling test
        // goes on.
        ASSERT_TRUE(ktest::write_file(cl::Config.GetIniName(), "version 105\r\n" + lines));
    }
    std::string Stored() { return ktest::read_file(cl::Config.GetIniName()); }
    // Matches a whole line, not a part of one. The newline put in front lets the first line match
    // too, and the required CR LF keeps "time_out 12" from being found in "time_out 120". A last
    // line without CR LF is not found.
    bool StoredHas(const std::string& line) { return ("\n" + Stored()).find("\n" + line + "\r\n") != std::string::npos; }

    // Shows the dialog modally and runs the steps once it shows; the answer
    // is its modal result. Steps that leave it open end in Cancel.
    int Show(const std::function<void(TConfigForm&)>& steps) {
        TConfigForm& f = *form_;
        // Queued before MyShowModal blocks, so the steps run inside the modal loop. The steps are
        // captured by value, and f as the timer's context object drops the call if the form is
        // destroyed first.
        QTimer::singleShot(0, &f, [&f, steps] {
            steps(f);
            // Queued after the steps have returned, even when an ASSERT inside them returned
            // early, so a showing cannot hang waiting for an answer. A dialog that a step has
            // already closed is left alone and keeps its result.
            QTimer::singleShot(0, &f, [&f] {
                if (f.isVisible()) f.reject();
            });
        });
        return cl::MyShowModal(&f);
    }

    TConfigForm& form() { return *form_; }

private:
    // Declared ahead of form_: members are destroyed in reverse order, so the form also goes
    // before the context it was built with when TearDown has not reset it.
    std::unique_ptr<cl::ui::ClientContext> context_;
    std::unique_ptr<TConfigForm> form_;
};

// QTest sends the key to w whether or not it has the focus. Focus is moved first so that the
// dialog is in the state a user pressing the key there would have.
void Key(QWidget* w, Qt::Key key) {
    w->setFocus();
    QTest::keyClick(w, key);
}

}  // namespace

TEST_F(ConfigDialog, IsTheProgramsConfigurationWithItsFourPages) {
    // The form is not shown in this test, so the values checked are those its construction leaves.
    TConfigForm& f = form();
    EXPECT_EQ(cl::StdStr(f.windowTitle()), cl::ProgramName() + " Configuration");
    EXPECT_EQ(f.width(), 452);
    EXPECT_EQ(f.height(), 402);
    EXPECT_EQ(f.HelpContext, 110);
    ASSERT_EQ(f.AdvancedTabs->count(), 4);
    const char* pages[4] = {"General", "Appearance", "Proxy Server", "Miscellaneous"};
    for (int i = 0; i < 4; i++) EXPECT_EQ(cl::StdStr(f.AdvancedTabs->tabText(i)), pages[i]);
    EXPECT_EQ(f.AdvancedTabs->ActivePage(), f.GeneralTab);
    EXPECT_EQ(cl::StdStr(f.ServerGroupBox->title()), cl::ProgramName() + " Server");
    // The button panel lies along the bottom, the pages above it.
    EXPECT_EQ(f.ButtonPanel->geometry().bottom(), f.height() - 1);
    // QRect::bottom() is the last row inside the rectangle, y + height - 1, hence the + 1: the
    // panel starts on the row right after the pages end.
    EXPECT_EQ(f.AdvancedTabs->geometry().bottom() + 1, f.ButtonPanel->y());
    // QWidget::isVisible() is false for every child of a window that has not been shown, so it
    // could not tell a hidden control from a normal one here.
    EXPECT_FALSE(cl::Visible(f.ProxyBypass));
    EXPECT_EQ(f.proxy_pass->echoMode(), QLineEdit::Password);
}

TEST_F(ConfigDialog, StartUpChoiceIsSavedAsItsFourSettingsAndShownAgain) {
    struct Case {
        int choice;
        // Neighbouring rows that are easy to mix up differ in one setting: 1 and 2 in
        // auto_login_repeat, 3 and 4 in ping_server, 4 and 5 in show_login_window. A wrong mapping
        // of one choice therefore fails on a single line.
        int auto_login, auto_login_repeat, ping_server, show_login_window;
    } cases[] = {{1, 1, 0, 1, 0}, {2, 1, 1, 1, 0}, {3, 0, 0, 1, 1}, {4, 0, 0, 0, 1}, {5, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("Startup" + std::to_string(c.choice));
        // Written again in each round, because the previous round's OK has replaced the file.
        Store("auto_login_repeat_interval 30\r\n");
        int r = Show([&](TConfigForm& f) {
            cltest::Click(&f, ("Startup" + std::to_string(c.choice)).c_str());
            cltest::Click(&f, "OKButton");
        });
        ASSERT_EQ(r, cl::mrOk);
        EXPECT_TRUE(StoredHas("auto_login " + std::to_string(c.auto_login)));
        EXPECT_TRUE(StoredHas("auto_login_repeat " + std::to_string(c.auto_login_repeat)));
        EXPECT_TRUE(StoredHas("ping_server " + std::to_string(c.ping_server)));
        EXPECT_TRUE(StoredHas("show_login_window " + std::to_string(c.show_login_window)));
        // The file held 30 before the showing; saving writes 10 whichever of the five choices was
        // clicked.
        EXPECT_TRUE(StoredHas("auto_login_repeat_interval 10"));
        bool checked[5] = {};
        // These steps only look, so Show ends the dialog with Cancel and the file stays as saved.
        Show([&](TConfigForm& f) {
            for (int i = 0; i < 5; i++) checked[i] = f.StartupChoice[i]->isChecked();
        });
        // StartupChoice counts from 0 and the choices from 1, so choice 3 is expected at index 2,
        // with the other four unchecked.
        for (int i = 0; i < 5; i++) EXPECT_EQ(checked[i], i + 1 == c.choice) << "Startup" << i + 1;
    }
}

// The font boxes: the system's font ("Default", first) is saved as no name,
// a family by its name, and the next showing selects them again.
TEST_F(ConfigDialog, TheFontChoiceIsSavedAndTheSystemsFontIsNoName) {
    for (const std::string family : {"", "DejaVu Serif"}) {
        SCOPED_TRACE(family);
        // An old name and size are stored first, so the checks below cannot pass on values that
        // were there already.
        Store("default_font_name Old Name\r\ndefault_font_size 9\r\n");
        ASSERT_EQ(Show([&](TConfigForm& f) {
                      const int at = family.empty() ? 0 : f.FontName->findText(cl::QStr(family));
                      // findText gives -1 for a family the list lacks. The assertion then leaves
                      // only the lambda; the dialog ends in Cancel, and the comparison with mrOk
                      // outside stops the test.
                      ASSERT_GE(at, 0);
                      f.FontName->setCurrentIndex(at);
                      f.FontSize->setCurrentIndex(f.FontSize->findText("16"));
                      cltest::Click(&f, "OKButton");
                  }),
                  cl::mrOk);
        // For the empty family, the line may end in the separating space or directly after the
        // key; both count as no name.
        EXPECT_TRUE(StoredHas("default_font_name " + family) || (family.empty() && StoredHas("default_font_name")))
            << Stored();
        EXPECT_EQ(cl::Config.default_font_name, family);
        EXPECT_TRUE(StoredHas("default_font_size 16")) << Stored();
        std::string shown;
        Show([&](TConfigForm& f) { shown = cl::StdStr(f.FontName->currentText()); });
        EXPECT_EQ(shown, family.empty() ? "Default" : family);
    }
}

TEST_F(ConfigDialog, StoredStartUpSettingsSelectTheirChoiceByPriority) {
    struct Case {
        const char* lines;
        int choice;
    } cases[] = {
        {"auto_login 0\r\nauto_login_repeat 1\r\nping_server 0\r\nshow_login_window 1\r\n", 2},
        {"auto_login 1\r\nauto_login_repeat 0\r\nping_server 0\r\nshow_login_window 1\r\n", 1},
        {"auto_login 0\r\nauto_login_repeat 0\r\nping_server 1\r\nshow_login_window 1\r\n", 3},
        {"auto_login 0\r\nauto_login_repeat 0\r\nping_server 0\r\nshow_login_window 1\r\n", 4},
        {"auto_login 0\r\nauto_login_repeat 0\r\nping_server 0\r\nshow_login_window 0\r\n", 5},
    };
    // The rows hold mixed settings that no saved choice would produce, to show the order of
    // precedence. In the first, ping 0 and login window 1 would give choice 4 by themselves, but
    // repeat 1 wins and selects 2, even with auto_login 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Store(c.lines);
        // 0 is no valid choice, so a showing with nothing checked fails the comparison.
        int choice = 0;
        Show([&](TConfigForm& f) {
            for (int i = 0; i < 5; i++)
                if (f.StartupChoice[i]->isChecked()) choice = i + 1;
        });
        EXPECT_EQ(choice, c.choice) << Stored() << cl::Config.GetIniName() << " repeat " << cl::Config.auto_login_repeat;
    }
    // Repeat on and login off: saving unchanged turns the login on.
    Store(cases[0].lines);
    ASSERT_EQ(Show([](TConfigForm& f) { cltest::Click(&f, "OKButton"); }), cl::mrOk);
    EXPECT_TRUE(StoredHas("auto_login 1"));
    EXPECT_TRUE(StoredHas("auto_login_repeat 1"));
}

TEST_F(ConfigDialog, EnterAddsALineInTheExceptionListAndSavesAnywhereElse) {
    Store("use_proxy 1\r\nproxy_host proxy.example\r\n");
    bool open_after_first_enter = false;
    std::string memo;
    int r = Show([&](TConfigForm& f) {
        f.AdvancedTabs->SetActivePage(f.ProxyTab);
        // With use_proxy 1 and a host stored, the dialog has to open with the custom choice on and
        // the list enabled; typing into a disabled list would prove nothing.
        ASSERT_TRUE(f.UseCustom->isChecked());
        ASSERT_TRUE(f.ProxyExceptions->isEnabled());
        f.ProxyExceptions->setFocus();
        QTest::keyClicks(f.ProxyExceptions, "a.example");
        QTest::keyClick(f.ProxyExceptions, Qt::Key_Return);
        QTest::keyClicks(f.ProxyExceptions, "b.example");
        // Lets anything the Enter has queued, such as a close, take effect before the state is
        // read.
        QCoreApplication::processEvents();
        // Read while the steps run, because afterwards the dialog is closed in any case.
        open_after_first_enter = f.isVisible() && f.ModalResult() == cl::mrNone;
        memo = cl::StdStr(f.ProxyExceptions->toPlainText());
        Key(f.p_name, Qt::Key_Return);
    });
    EXPECT_TRUE(open_after_first_enter);
    EXPECT_EQ(memo, "a.example\nb.example");
    EXPECT_EQ(r, cl::mrOk);
    // The list's two lines are stored as one, joined by a semicolon.
    EXPECT_TRUE(StoredHas("proxy_exceptions a.example;b.example")) << Stored();
    EXPECT_TRUE(StoredHas("proxy_host proxy.example"));
}

TEST_F(ConfigDialog, CancelAfterEditsLeavesTheFileAndTheNextShowingShowsItAgain) {
    Store("use_proxy 1\r\nproxy_host proxy.example\r\nproxy_port 3128\r\ntime_out 60\r\n");
    // A first save makes the file the dialog's own whole one.
    ASSERT_EQ(Show([](TConfigForm& f) { cltest::Click(&f, "OKButton"); }), cl::mrOk);
    const std::string before = Stored();
    int r = Show([](TConfigForm& f) {
        f.AdvancedTabs->SetActivePage(f.ProxyTab);
        f.p_name->setText("other.example");
        f.p_port->setText("9999");
        // use_proxy was stored as 1, so this click turns the box off; the next showing must have
        // it on again.
        cltest::Click(&f, "UseProxy");
        f.t_time_out->setText("5");
        cltest::Click(&f, "CancelButton");
    });
    EXPECT_EQ(r, cl::mrCancel);
    EXPECT_EQ(Stored(), before);
    std::string name, port, time_out;
    bool use_proxy = false;
    // The same form object still carries the cancelled edits, so finding the old values proves
    // that a showing reloads every one of these controls.
    Show([&](TConfigForm& f) {
        name = cl::StdStr(f.p_name->text());
        port = cl::StdStr(f.p_port->text());
        use_proxy = f.UseProxy->isChecked();
        time_out = cl::StdStr(f.t_time_out->text());
    });
    EXPECT_EQ(name, "proxy.example");
    EXPECT_EQ(port, "3128");
    EXPECT_TRUE(use_proxy);
    EXPECT_EQ(time_out, "60");
}

TEST_F(ConfigDialog, SecureBoxSwitchesSchemeAndPortAndTheTypedSchemeSetsTheBox) {
    Store("host http://h.example\r\nport 8132\r\nhttp_port_match 8132\r\nhttps_port_match 8133\r\ndone_switch_to_ssl 1\r\n");
    // The steps build on each other: each starts from the text and box the one before left. In the
    // fourth, the typed "h.example" has neither scheme nor port; the click adds https and 8133,
    // the partner of 8132. The last two keep their typed ports, 9000 and 4443, and only the box
    // follows the scheme.
    struct Step {
        const char* typed;  // typed into the server field first, or nothing
        bool click;         // then a click on the secure box
        const char* text;
        bool secure;
    } steps[] = {
        {nullptr, false, "http://h.example:8132", false},
        {nullptr, true, "https://h.example:8133", true},
        {nullptr, true, "http://h.example:8132", false},
        {"h.example", true, "https://h.example:8133", true},
        {"http://h.example:9000", false, "http://h.example:9000", false},
        {"https://k.example:4443", false, "https://k.example:4443", true},
    };
    std::vector<std::pair<std::string, bool>> seen;
    int r = Show([&](TConfigForm& f) {
        for (const Step& s : steps) {
            if (s.typed) {
                f.t_host->setFocus();
                // Selects the old address so that the typing replaces it instead of adding to it.
                f.t_host->lineEdit()->selectAll();
                QTest::keyClicks(f.t_host->lineEdit(), s.typed);
            }
            if (s.click) cltest::Click(&f, "UseSecureCheckbox");
            seen.emplace_back(cl::StdStr(f.t_host->currentText()), f.UseSecureCheckbox->isChecked());
        }
        // Back to the secure address and saved.
        f.t_host->lineEdit()->selectAll();
        // The last step left the box checked. Typing an http address clears it, so the click that
        // follows turns it on and changes 8132 to 8133.
        QTest::keyClicks(f.t_host->lineEdit(), "http://h.example:8132");
        cltest::Click(&f, "UseSecureCheckbox");
        Key(f.UseSecureCheckbox, Qt::Key_Return);
    });
    // Has to hold before the loop below, which uses the same index for both lists.
    ASSERT_EQ(seen.size(), std::size(steps));
    for (size_t i = 0; i < seen.size(); i++) {
        EXPECT_EQ(seen[i].first, steps[i].text) << "step " << i;
        EXPECT_EQ(seen[i].second, steps[i].secure) << "step " << i;
    }
    EXPECT_EQ(r, cl::mrOk);
    // GetHost gives the address with its port, while the file keeps host and port on separate
    // lines.
    EXPECT_EQ(cl::Config.GetHost(), "https://h.example:8133");
    EXPECT_TRUE(StoredHas("host https://h.example")) << Stored();
    EXPECT_TRUE(StoredHas("port 8133"));
}

TEST_F(ConfigDialog, UnusableNumbersAreSavedAsTheirFallbacks) {
    Store("");
    int r = Show([](TConfigForm& f) {
        f.AdvancedTabs->SetActivePage(f.MiscTab);
        // Not a number, so 120 is saved; the "half" typed into the interval below is saved as 0.
        // Neither keeps the dialog from closing with OK.
        f.t_time_out->setText("soon");
        cltest::Click(&f, "AltLoginCheck");
        f.AltLoginInterval->setText("half");
        cltest::Click(&f, "OKButton");
    });
    EXPECT_EQ(r, cl::mrOk);
    EXPECT_TRUE(StoredHas("time_out 120")) << Stored();
    EXPECT_TRUE(StoredHas("alt_login_interval 0"));
    EXPECT_TRUE(StoredHas("alt_login_on 1"));
}

// The Appearance page shown: the colour scheme group's long check box
// caption in lines inside the group, and the group with its Apply button
// below it inside the page.
TEST_F(ConfigDialog, TheAppearancePageShowsTheColourGroupWhole) {
    Store("");
    Show([](TConfigForm& f) {
        f.AdvancedTabs->SetActivePage(f.TabSheet1);
        // Lets the page switch and pending layout take effect before any geometry is read.
        QApplication::processEvents();
        cl::ICheckBox* wrapped = f.scheme.ApplyTextImage;
        EXPECT_TRUE(wrapped->WordWrap);
        EXPECT_LE(wrapped->CaptionHeight(), wrapped->CaptionRect().height()) << "every line shows";
        // geometry() is in the parent's coordinates and the parent's rect() starts at 0,0, so the
        // two compare directly for a child lying straight in the group. The same holds for the
        // page checks below.
        EXPECT_TRUE(f.scheme.ColorBox->rect().contains(wrapped->geometry()));
        EXPECT_GE(f.scheme.TileCheckbox->y(), wrapped->geometry().bottom());
        EXPECT_TRUE(f.scheme.ColorBox->rect().contains(f.scheme.TileCheckbox->geometry()));
        EXPECT_TRUE(f.TabSheet1->rect().contains(f.scheme.ColorBox->geometry()));
        EXPECT_TRUE(f.TabSheet1->rect().contains(f.ColorApplyButton->geometry())) << "Apply below the group";
        EXPECT_GT(f.ColorApplyButton->y(), f.scheme.ColorBox->geometry().bottom());
    });
}
