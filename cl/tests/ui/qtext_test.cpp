// The one pair between the client's texts and Qt's: UTF-8 both ways, with
// bytes that are not UTF-8 shown as Windows-1252 and a last character cut
// short by a byte limit left out.
#include "forms/qtext.h"
#include "app.h"

#include <QLineEdit>
#include <gtest/gtest.h>
#include <string>


using namespace cl;

TEST(TextPair, EveryScriptGoesIntoAWidgetAndComesBackAsItWas) {
    cltest::TestApp();
    QLineEdit field;
    for (const char* t : {"Grüße aus Köln", "Привет мир", "你好世界", "🙂 emoji", "café", ""}) {
        field.setText(QStr(t));
        EXPECT_EQ(StdStr(field.text()), t);
    }
    // Characters, not bytes: what a person sees and where a caret stands.
    EXPECT_EQ(QStr("你好世界").size(), 4);
    EXPECT_EQ(QStr("🙂").size(), 2);  // one character beyond the first plane, two UTF-16 units
    EXPECT_EQ(QStr("caf\xC3\xA9").at(3), QChar(0xE9));
}

TEST(TextPair, BytesThatAreNotUtf8ShowAsWindows1252) {
    struct Row {
        std::string bytes;
        QString shown;
    };
    const Row rows[] = {
        {"Gr\xFC\xDF" "e aus K\xF6ln", QString::fromUtf8("Grüße aus Köln")},
        {"\x93" "caf\xE9\x94 \x80" "5", QString::fromUtf8("“café” €5")},
        {"Grüße\xC3", QString::fromUtf8("Grüße")},  // a stub after UTF-8 letters is a cut
        {"你好\xE4\xBD", QString::fromUtf8("你好")},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(QStr(r.bytes), r.shown) << r.bytes;
        EXPECT_FALSE(QStr(r.bytes).contains(QChar(0xFFFD))) << r.bytes;
    }
}
