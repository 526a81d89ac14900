// Wrapping text to pixel widths and printing line lists (to PDF).
#include "forms/qtext.h"
#include "core/main_calls.h"
#include "DComponents/IControls.h"
#include "forms/modal.h"
#include "forms/textprint.h"

#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "lang_env.h"

namespace {

using Lines = cl::StringArray;

// Checks text wrapping, page layout, printing and item heights against one fixed font, with W
// measuring sample strings so that most expected widths follow from the font instead of being
// written as pixel numbers. The wrapping tests compare whole line lists, trailing blanks included.
// The print test first learns how many lines fit on a page, builds its input from that, and then
// prints through a modal hook that answers in place of the dialog.
class TextPrint : public cltest::LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        font.setFamily("DejaVu Sans");
        font.setPixelSize(11);
    }
    void TearDown() override {
        // A hook may capture a test's locals by reference, and a failed ASSERT returns from the
        // test early, so the hook is cleared here on every path.
        cl::SetModalHook(nullptr);
        LangTest::TearDown();
    }
    int W(const char* s) const { return QFontMetrics(font).horizontalAdvance(cl::QStr(s)); }
    QFont font;
};

TEST_F(TextPrint, SplitTable) {
    QFontMetrics m(font);
    struct Row {
        const char* what;
        std::string text;
        int width;
        bool keep_empty;
        int first_width;
        bool first_word;
        Lines want;
    };
    const int two = W("aaa bbb ");
    // A first_width of 0 means the normal width applies from the start. Otherwise it lasts until a
    // wrap, not until a line break: in "aaa\nbbb ccc" the break after "aaa" leaves the narrow
    // width in force, so "bbb " and "ccc" split although both would fit in two.
    std::vector<Row> rows = {
        {"third word wraps, blank kept", "aaa bbb ccc", two, false, 0, false, {"aaa bbb ", "ccc"}},
        {"one wide word stays whole", "abcdefghijklmnop", W("abc"), false, 0, false, {"abcdefghijklmnop"}},
        {"first-word rule: an empty line first", "abcdefghijklmnop x", W("abc"), false, 0, true,
         {"", "abcdefghijklmnop ", "x"}},
        {"blank lines vanish", "aaa\r\n\r\n\nbbb", two, false, 0, false, {"aaa", "bbb"}},
        {"only line breaks: no line", "\r\n\n", two, false, 0, false, {}},
        {"empty lines kept", "aaa\r\n\nbbb", two, true, 0, false, {"aaa", "", "bbb"}},
        {"first-line width until the first wrap", "aaa bbb ccc ddd", two, false, W("aaa "), false,
         {"aaa ", "bbb ccc ", "ddd"}},
        {"first-line width goes on to the next source line", "aaa\nbbb ccc", two, false, W("bbb "), false,
         {"aaa", "bbb ", "ccc"}},
        {"leading blanks form a word", "  aaa", two, false, 0, false, {"  aaa"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The old entry must be gone afterwards, even in the row whose result is an empty list.
        Lines out = {"stale"};
        cl::SplitDataToLines(r.text, r.width, m, out, r.keep_empty, r.first_width, r.first_word);
        EXPECT_EQ(out, r.want);
    }
    // The string form ends each line with a newline, the last one included.
    EXPECT_EQ(cl::SplitToLines("aaa bbb ccc", m, two, false), "aaa bbb \nccc\n");
}

TEST_F(TextPrint, WrapLongLinesKeepsEmptyLinesAndWrapsAtFiftyAtLeast) {
    QFontMetrics m(font);
    // Words of about 20 pixels: 50 pixels hold two, never one alone.
    ASSERT_LT(W("abc abc "), 50);
    ASSERT_GT(W("abc abc abc "), 50);
    Lines lines = {"abc abc abc abc", "", "x"};
    // The requested 10 is below the minimum of 50. Taken literally, it would put each "abc" on its
    // own line; at 50 they go in pairs.
    cl::WrapLongLines(lines, m, 10);
    EXPECT_EQ(lines, (Lines{"abc abc ", "abc abc", "", "x"}));
}

TEST_F(TextPrint, PrintsTheChosenPagesToPdf) {
    QTemporaryDir dir;
    QString path = dir.filePath("out.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);

    cl::PrintStats stats;
    Lines none;
    ASSERT_TRUE(cl::DoPrintGetStats(&printer, none, 10, stats));
    EXPECT_EQ(stats.pages, 0);
    EXPECT_FALSE(cl::DoPrintGetStats(nullptr, none, 10, stats));

    Lines probe = {"x"};
    ASSERT_TRUE(cl::DoPrintGetStats(&printer, probe, 10, stats));
    // The page capacity depends on the printer and font, so it is measured with a one-line list.
    int per = stats.lines_per_page;
    ASSERT_GT(per, 1);
    Lines lines;
    for (int i = 1; i <= 2 * per + 1; i++) lines.push_back("line " + std::to_string(i));
    // Layout gets its own copy, so DoPrintLines below starts from the list as built.
    Lines laid = lines;
    ASSERT_TRUE(cl::DoPrintGetStats(&printer, laid, 10, stats));
    ASSERT_EQ(stats.pages, 3);
    EXPECT_EQ(cl::PageLines(laid, stats, 2).front(), "line " + std::to_string(per + 1));
    EXPECT_EQ(cl::PageLines(laid, stats, 3), (Lines{"line " + std::to_string(2 * per + 1)}));

    std::string offered;
    cl::SetModalHook([&](const cl::ModalQuestion& q) {
        offered = q.kind + " " + q.text;
        return cl::ModalAnswer{1, "\t2-3"};  // the default printer, pages 2 to 3
    });
    cl::DoPrintLines(nullptr, lines, 10, &printer);
    EXPECT_EQ(offered, "print 1-3");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The PDF file's bytes, searched for its page objects.
    QString pdf = QString::fromLatin1(f.readAll());
    // The [^s] leaves out the "/Type /Pages" tree node, which would otherwise add to the count.
    EXPECT_EQ(pdf.count(QRegularExpression("/Type\\s*/Page[^s]")), 2);  // pages 2 and 3 on two sheets

    // A cancelled dialog prints nothing.
    QString other = dir.filePath("none.pdf");
    // A fresh name is needed because the first print already created out.pdf.
    printer.setOutputFileName(other);
    cl::SetModalHook([](const cl::ModalQuestion&) { return cl::ModalAnswer{0, ""}; });
    cl::DoPrintLines(nullptr, lines, 10, &printer);
    EXPECT_FALSE(QFile::exists(other));
}

TEST_F(TextPrint, ItemHeightsFromTheFont) {
    // DejaVu Sans: 11 px has a line of 13 (leading 2, nothing added); 40 px
    // a line of 46 (leading 6 adds 3).
    EXPECT_EQ(QFontMetrics(font).height(), 13);
    EXPECT_EQ(cl::FontItemHeight(font), 13);
    QFont big = font;
    big.setPixelSize(40);
    // Checking the raw height first makes a substituted font fail here, apart from any error in
    // FontItemHeight.
    EXPECT_EQ(QFontMetrics(big).height(), 46);
    EXPECT_EQ(cl::FontItemHeight(big), 49);

    cl::IComboBox combo;
    // The font is set before the call, since the item height is worked out from it.
    combo.setFont(big);
    cl::FixItemHeight(&combo);
    EXPECT_TRUE(combo.MyOwnerDraw);
    EXPECT_EQ(combo.ItemHeight, 49);
    QWidget other;
    cl::FixItemHeight(&other);  // left alone
}

}  // namespace
