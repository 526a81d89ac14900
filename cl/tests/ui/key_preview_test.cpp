// The form's key preview: a key a control ignores is seen once on its way
// to the parents, and the control the last key went to may be freed before
// the next key (a page's rows rebuilt by a reply) without being read again.
#include "app.h"
#include "forms/form.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

using namespace cl;

TEST(KeyPreview, AnIgnoredKeyIsSeenOnceAndAFreedControlIsNotReadAgain) {
    cltest::TestApp();
    TForm form;
    form.KeyPreview = true;
    std::string seen;
    form.OnKeyPress = [&](char& key) { seen += key; };
    auto* panel = new QWidget(&form);
    auto* edit = new QLineEdit(panel);
    form.resize(200, 100);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    // The field ignores Enter, which goes on to its panel and the form.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(seen, "\r");
    // Each field freed after its key, a new one typed into.
    for (const char* typed : {"b", "c"}) {
        seen.clear();
        delete edit;
        edit = new QLineEdit(panel);
        edit->show();
        edit->setFocus();
        QTest::keyClicks(edit, typed);
        EXPECT_EQ(seen, typed);
        EXPECT_EQ(edit->text(), typed);
    }
}
