// The tests' fonts.conf: only DejaVu, the families the client names mapped
// onto it, so text widths are exact numbers.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include "app.h"

namespace {
// One application for every widget test of the run.
QApplication& app() { return cltest::TestApp(); }
}  // namespace

TEST(Fonts, ClassLibraryFamiliesBecomeDejaVu) {
    app();
    struct Row {
        const char* family;
        const char* expected;
    };
    const Row rows[] = {
        {"MS Sans Serif", "DejaVu Sans"}, {"Tahoma", "DejaVu Sans"}, {"Arial", "DejaVu Sans"},
        {"Courier New", "DejaVu Sans Mono"}, {"No Such Family", "DejaVu Sans"},
    };
    for (const auto& r : rows) {
        QFont f(r.family);
        f.setPixelSize(11);
        EXPECT_EQ(QFontInfo(f).family().toStdString(), r.expected) << r.family;
    }
    // Qt adds its generic names; each of them resolves to DejaVu too.
    for (const QString& family : QFontDatabase::families()) {
        QFont f(family);
        f.setPixelSize(11);
        EXPECT_TRUE(QFontInfo(f).family().startsWith("DejaVu")) << family.toStdString();
        if (family != "Monospace" && family != "Sans Serif" && family != "Serif") {
            EXPECT_TRUE(family.startsWith("DejaVu")) << family.toStdString();
        }
    }
}

TEST(Fonts, HelloWorldInElevenPixelsIsSixtyThreeWide) {
    app();
    QFont f("MS Sans Serif");
    f.setPixelSize(11);
    EXPECT_EQ(QFontMetrics(f).horizontalAdvance("Hello World"), 63);
}
