// The form's key preview: every typed key once, a key a control ignores
// once on its way to the parents, Enter left to a default button, and a
// control freed after a key never read again.
#include "app.h"
#include "forms/form.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

using namespace cl;

TEST(KeyPreview, EveryKeyOnceEnterToTheDefaultButtonAndFreedControlsForgotten) {
    cltest::TestApp();
    TForm form;
    form.KeyPreview = true;
    std::string seen;
    form.OnKeyPress = [&](char& key) { seen += key; };
    auto* panel = new QWidget(&form);
    auto* edit = new QLineEdit(panel);
    auto* ok = new QPushButton("OK", &form);
    ok->move(0, 40);
    ok->setAutoDefault(false);
    int clicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { clicks++; });
    form.resize(200, 100);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    edit->setFocus();

    struct Step {
        const char* what;
        std::function<void()> act;
        std::string seen;
        int clicks;
    } steps[] = {
        {"the same key twice in one field", [&] { QTest::keyClicks(edit, "aa"); }, "aa", 0},
        // The field ignores Enter, which goes on to its panel and the form.
        {"Enter with no default button", [&] { QTest::keyClick(edit, Qt::Key_Return); }, "\r", 0},
        {"Enter with a default button",
         [&] {
             ok->setDefault(true);
             QTest::keyClick(edit, Qt::Key_Return);
         },
         "", 1},
        // The field the last key went to is freed, as a page's rows are rebuilt.
        {"a key after the last key's field is freed",
         [&] {
             delete edit;
             edit = new QLineEdit(panel);
             edit->show();
             edit->setFocus();
             QTest::keyClicks(edit, "b");
         },
         "b", 0},
    };
    for (Step& s : steps) {
        seen.clear();
        clicks = 0;
        s.act();
        EXPECT_EQ(seen, s.seen) << s.what;
        EXPECT_EQ(clicks, s.clicks) << s.what;
    }
    EXPECT_EQ(edit->text(), "b");
}
