// The form's key preview: every key is seen once, a key a control ignores
// once on its way to the parents, and the control the last key went to may
// be freed before the next key (a page's rows rebuilt by a reply) without
// being read again.
#include "app.h"
#include "forms/form.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace cl;

namespace {
// A shown, active form with key preview and a field in a panel; `seen` the
// keys the preview got.
class KeyPreview : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        form = std::make_unique<TForm>();
        form->KeyPreview = true;
        form->OnKeyPress = [this](char& key) { seen += key; };
        panel = new QWidget(form.get());
        edit = new QLineEdit(panel);
        form->resize(200, 100);
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        edit->setFocus();
    }
    std::unique_ptr<TForm> form;
    std::string seen;
    QWidget* panel = nullptr;
    QLineEdit* edit = nullptr;
};
}  // namespace

TEST_F(KeyPreview, AnIgnoredKeyIsSeenOnceAndAFreedControlIsNotReadAgain) {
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

// Every key a control gets is seen once, the second into the same control
// too, and Enter after them once on its way up; a shown default button takes
// Enter before the form sees it.
TEST_F(KeyPreview, EveryKeyIntoOneControlIsSeenOnceAndADefaultButtonTakesEnter) {
    QTest::keyClicks(edit, "aab");
    EXPECT_EQ(seen, "aab");
    EXPECT_EQ(edit->text(), "aab");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "c");
    EXPECT_EQ(seen, "aab\rc");
    EXPECT_EQ(edit->text(), "aabc");
    // Enter goes to a shown default button first.
    auto* ok = new QPushButton("OK", panel);
    ok->setDefault(true);
    ok->show();
    int clicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { clicks++; });
    seen.clear();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(seen, "");
    EXPECT_EQ(clicks, 1);
}
