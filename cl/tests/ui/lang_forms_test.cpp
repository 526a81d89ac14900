// The widget half of the languages: the common look step, the connection
// dialog re-translated by a language change, and the development mode's
// lines of a window.
#include "app.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/looks.h"
#include "DComponents/TIForm.h"
#include "forms/lang_forms.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "testsupport.h"
#include "ui/login/MivraConfig.h"

#include <QAction>
#include <QToolTip>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

class LangForms : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        cl::LangReset();
        cl::LooksReset();
        cl::lang_init();
    }
    void TearDown() override {
        cl::LangReset();
        cl::LooksReset();
    }
};

template <class T>
T* Make(QWidget* parent, const char* name) {
    auto* w = new T(parent);
    w->setObjectName(name);
    return w;
}

TEST_F(LangForms, TheCommonLookStepFixesTheFormFont) {
    cl::TIForm form;
    form.setObjectName("Probe");
    cl::lang_fix_font(&form);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QApplication::palette().color(QPalette::ToolTipBase));
    // The form font height: the system message font's, clamped.
    EXPECT_EQ(cl::lang_font_size(), cl::GetFontSize());
    EXPECT_LE(cl::lang_font_size(), -6);
    EXPECT_GE(cl::lang_font_size(), -16);
    EXPECT_EQ(form.font().pixelSize(), -cl::lang_font_size());
}

TEST_F(LangForms, ALanguageChangeReachesTheOpenConnectionDialog) {
    ASSERT_TRUE(cl::platform::make_private_folder(cl::GetPath()));
    cl::ui::ClientContext context = cl::ui::CurrentContext();
    cl::lang_set_created(1);
    {
        cl::ui::TConfigForm form(context, cl::Config);
        EXPECT_EQ(cl::StdStr(form.CancelButton->text()), "&Cancel");
        cl::lang_set_host("h,1");
        cl::lang_add_data("xlt_name Deutsch\r\nxlt_version 1\r\nxlt &Cancel:&Abbrechen\r\n");
        EXPECT_EQ(cl::StdStr(form.CancelButton->text()), "&Abbrechen");
        EXPECT_EQ(form.font().pixelSize(), -cl::lang_font_size()) << "the common look reaches it too";
    }
    // Closed, it is no longer reached (a freed window would be touched here).
    cl::lang_changed();
}

TEST_F(LangForms, AWindowsLinesAreWrittenOnlyWhenTheyChange) {
    ASSERT_TRUE(cl::platform::make_private_folder(cl::GetPath()));
    cl::lang_set_adding();
    cl::TIForm form;
    form.setObjectName("Alerter");
    form.resize(700, 450);
    auto* up = Make<cl::IButton>(&form, "RCUp");
    up->setText("Up");
    up->setToolTip("Moves the item up");
    Make<cl::IButton>(&form, "Sep")->setText("-");
    auto* link = Make<cl::ILabel>(&form, "Link");
    link->setText("Web");
    QFont bold = link->font();
    bold.setBold(true);
    link->setFont(bold);
    QPalette blue = link->palette();
    blue.setColor(link->foregroundRole(), Qt::blue);
    link->setPalette(blue);
    auto* odd = Make<cl::ILabel>(&form, "Odd");
    odd->setText("Odd");
    odd->setFont(bold);
    Make<cl::IComboBox>(&form, "combo");
    Make<cl::IMemo>(&form, "memo");
    auto* open = Make<QAction>(nullptr, "OpenItem");
    open->setParent(&form);
    open->setText("&Open %s file");
    Make<cl::IEdit>(&form, "plain");  // the parent's font: no line

    cl::FormLangDo(&form, "Test");
    const std::string file = cl::PathFile("LangTest.cpp");
    const std::string want = "lang_fix_font(this);\n"
                             "RCUp->Hint=alang_get(\"Moves the item up\");\n"
                             "RCUp->Caption=alang_get(\"Up\");\n"
                             "Link->Caption=alang_get(\"Web\");\n"
                             "Link->ParentFont=true;\n"
                             "Link->Font->Color=clBlue;\n"
                             "Link->Font->Style=Link->Font->Style << fsUnderline;\n"
                             "Odd->Caption=alang_get(\"Odd\");\n"
                             "/*Fix ParentFont of [Odd]*/;\n"
                             "FixItemHeight(combo);\n"
                             "FontsFixMemo(memo);\n"
                             "if (OpenItem) OpenItem->Caption=alang_get(\"&Open %s file\");\n";
    EXPECT_EQ(ktest::read_file(file), want);
    EXPECT_FALSE(cl::lib_exists(cl::PathFile("TLangTest.cpp").c_str()));

    // Unchanged: the file is left as it was (its time stamp too).
    struct timespec old_times[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old_times, 0), 0);
    cl::FormLangDo(&form, "Test");
    struct stat st{};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000);
    // Another name and a changed caption: the size lines, and the file replaced.
    form.setObjectName("Other");
    up->setText("Down");
    cl::FormLangDo(&form, "Test");
    std::string text = ktest::read_file(file);
    EXPECT_EQ(text.find("lang_fix_font(this);\nWidth of(Other) is 700. Max should be 640;\n"
                        "Height of(Other) is 450. Max should be 440;\n"),
              0u) << text;
    EXPECT_NE(text.find("RCUp->Caption=alang_get(\"Down\");\n"), std::string::npos);
    EXPECT_FALSE(cl::lib_exists(cl::PathFile("TLangTest.cpp").c_str()));
}

}  // namespace
