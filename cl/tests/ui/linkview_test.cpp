// The rich-edit control and the linked text view: undo, insert mode across
// re-creation, quote and link colouring, clicks that follow links (and those
// that do not), the context menu's link items.
#include "app.h"
#include "core/links.h"
#include "forms/linkview.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "forms/textpos.h"
#include "platform/fake/shell_fake.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QMenu>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

using namespace cl;

namespace {

// Shows the rich-edit controls in a real window, drives them with simulated keys and mouse events,
// and reads the results back from the document's formats, the stored text and a fake shell. Most
// link tests go through Views, which owns the window, installs the shell and the modal hook, and
// turns character positions into click points. Text searches give byte offsets, which equal box
// positions only for ASCII text; the tests with other scripts convert them first.
constexpr TColor kText = 0x000000, kQuote = 0x008000, kLink = 0xFF0000;  // black, green, blue

// A shown, active window with one or two views; links open into a fake shell
// after a confirmation the test records.
struct Views {
    // Members are built in the order of their declaration, and a QWidget needs a running
    // application. This member therefore stands before the window, as the constructor's body would
    // come too late.
    struct AppFirst {
        AppFirst() { cltest::TestApp(); }
    } app;  // before the widgets
    QWidget window;
    // Both views are children of the window, which deletes them.
    ZRichEdit* view;
    ZRichEdit* second;
    platform::FakeShell shell;
    std::vector<std::string> confirmed;
    // Stacks the two views without overlap, 300 and 100 pixels high in a window of 400, so that a
    // press can start in one and end in the other.
    explicit Views(const std::string& text) {
        cltest::TestApp();
        view = new ZRichEdit(&window);
        second = new ZRichEdit(&window);
        view->setGeometry(0, 0, 400, 300);
        second->setGeometry(0, 300, 400, 100);
        view->setReadOnly(true);
        second->setReadOnly(true);
        view->LinksSetText(text, true, true, false, kText, kQuote, kLink);
        second->LinksSetText("plain", true, true, false, kText, kQuote, kLink);
        window.resize(400, 400);
        window.show();
        window.activateWindow();
        // A constructor cannot use ASSERT, which returns from the function, so a window that never
        // becomes active is only reported and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        platform::set_shell(&shell);
        // Each question is recorded as its kind, a space and its text, and is answered with 1. An
        // empty record thus means that nothing was asked.
        SetModalHook([this](const ModalQuestion& q) {
            confirmed.push_back(q.kind + " " + q.text);
            return ModalAnswer{1, ""};
        });
    }
    // The hook captures this object and the shell is its member, so both are taken out of the
    // global slots before they are destroyed.
    ~Views() {
        SetModalHook(nullptr);
        platform::set_shell(nullptr);
    }
    // A point inside character pos of a view.
    QPoint at(ZRichEdit* v, int pos) {
        // The cursor rectangle marks the left edge of the character at pos, so two pixels to the
        // right lie inside it. The point is in viewport coordinates and is only clickable while
        // that character is scrolled into view.
        QTextCursor c(v->document());
        c.setPosition(pos);
        QRect r = v->cursorRect(c);
        return QPoint(r.x() + 2, r.center().y());
    }
    QPoint at(int pos) { return at(view, pos); }
    void move(ZRichEdit* v, QPoint p) { QTest::mouseMove(v->viewport(), p); }
    // Moves the pointer first, so the view sees it arrive over the character before the press.
    void click(ZRichEdit* v, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        move(v, p);
        QTest::mouseClick(v->viewport(), b, Qt::NoModifier, p);
    }
};

// A cursor's charFormat describes the character before it, hence pos + 1: for character 0 the
// cursor stands at 1.
QTextCharFormat format_at(ZRichEdit* v, int pos) {
    QTextCursor c(v->document());
    c.setPosition(pos + 1);
    return c.charFormat();
}
// A TColor keeps red in its low byte, the reverse of the usual RGB notation: kLink, 0xFF0000,
// gives red 0, green 0 and blue 255.
bool coloured(ZRichEdit* v, int pos, TColor colour) {
    QColor q = format_at(v, pos).foreground().color();
    return q == QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

}  // namespace

// Covers three states of the undo limit: the default of 100, a limit set to 0, and the 0 that
// remains after re-creation.
TEST(RichEdit, UndoLimits) {
    cltest::TestApp();
    TRichEdit20 fresh;
    EXPECT_TRUE(fresh.MultiUndoAvailable);
    EXPECT_TRUE(fresh.MultiUndo());
    EXPECT_EQ(fresh.UndoLimit(), 100);
    QTest::keyClicks(&fresh, "ab");
    EXPECT_TRUE(fresh.CanUndo());
    EXPECT_TRUE(fresh.Undo());
    // The stored limit of the forms comes after the window: no undo at all.
    TRichEdit20 stored;
    // With the limit at 0 typing still works, but nothing is kept to take back.
    stored.SetUndoLimit(0);
    QTest::keyClicks(&stored, "ab");
    EXPECT_FALSE(stored.CanUndo());
    EXPECT_FALSE(stored.Undo());
    EXPECT_EQ(stored.toPlainText(), "ab");
    // A window re-created with text refuses multi-level undo.
    QTest::keyClicks(&fresh, "cd");
    // The newly typed "cd" matters here: the Undo above emptied the control, and this case is
    // about one that holds text.
    fresh.RecreateWindow();
    EXPECT_FALSE(fresh.MultiUndoAvailable);
    EXPECT_EQ(fresh.UndoLimit(), 0);
    // Without "ab" in front, this also proves that the single Undo took back both typed letters.
    EXPECT_EQ(fresh.toPlainText(), "cd");
    EXPECT_FALSE(fresh.CanUndo());
}

TEST(RichEdit, InsertModeAndUrlDetectionSurviveRecreation) {
    cltest::TestApp();
    TRichEdit20 edit;
    int events = 0;
    edit.OnInsertChange = [&](TRichEdit20*) { events++; };
    // Insert with Ctrl held is the copy shortcut, so it must neither switch the mode nor raise the
    // event.
    QTest::keyClick(&edit, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_TRUE(edit.InsertMode);
    EXPECT_EQ(events, 0);
    QTest::keyClick(&edit, Qt::Key_Insert);
    EXPECT_FALSE(edit.InsertMode);
    EXPECT_TRUE(edit.overwriteMode());
    EXPECT_EQ(events, 1);
    edit.SetAutoUrlDetect(true);
    // Re-creation has to carry over the overwrite mode silently: the event count stays at 1, as
    // the user switched nothing.
    edit.RecreateWindow();
    EXPECT_FALSE(edit.InsertMode);
    EXPECT_TRUE(edit.overwriteMode());
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(edit.AutoUrlDetect());
    // Tab stops are given at 1440 to the inch and stored in pixels. The second, 2880, is two
    // inches, or 192 pixels at 96 dpi. Only the first two entries count; the rest of the array is
    // zero.
    const int tabs[32] = {1440, 2880};
    edit.SetTabStops(2, tabs);
    edit.RecreateWindow();
    // Stops the test if the tabs were lost, since the next line reads the second entry.
    ASSERT_EQ(edit.document()->defaultTextOption().tabs().size(), 2);
    EXPECT_DOUBLE_EQ(edit.document()->defaultTextOption().tabs()[1].position, 2 * edit.logicalDpiX());
}

TEST(RichEdit, DetectedUrlOpensOnlyWebAddressesAfterConfirmation) {
    Views v("x");
    // Uses the window, shell and hook of Views but its own control, laid over the first view.
    // Being added later it lies on top and gets the clicks, and it needs its own show() because
    // the window is already visible.
    auto* edit = new TRichEdit20(&v.window);
    edit->setGeometry(0, 0, 400, 300);
    edit->setPlainText("go www.a.org or C:\\x\\y.txt");
    edit->SetAutoUrlDetect(true);
    edit->show();
    auto at = [&](int pos) {
        QTextCursor c(edit->document());
        c.setPosition(pos);
        return QPoint(edit->cursorRect(c).x() + 2, edit->cursorRect(c).center().y());
    };
    // Position 6 is the dot after "www"; the address covers positions 3 to 11.
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, at(6));
    EXPECT_TRUE(v.confirmed.empty()) << "a web page needs no question";
    EXPECT_EQ(v.shell.opened, std::vector<std::string>{"http://www.a.org"});
    // The click also selects the whole address, not just the part under the pointer.
    EXPECT_EQ(edit->textCursor().selectedText(), "www.a.org");
    // Position 20 is the second backslash of the path. The shell's count stays at 1 and no
    // question appears.
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, at(20));
    EXPECT_EQ(v.shell.opened.size(), 1u);
    EXPECT_TRUE(v.confirmed.empty());
}

TEST(LinkView, QuotedBlocksAndLinksAreColoured) {
    // The colour follows the depth of quoting: odd depths (">" and ">>>") take the quote colour,
    // the even depth (">>") the plain text colour. The brackets around the address check where the
    // link begins and ends.
    Views v("top\n>q1\n>>even\n>>>odd\n>last\nsee (www.a.org) now");
    ZRichEdit* z = v.view;
    const std::string& t = z->StoredText;
    auto pos = [&](const char* s) { return static_cast<int>(t.find(s)); };
    EXPECT_TRUE(coloured(z, pos("top"), kText));
    EXPECT_TRUE(coloured(z, pos("q1"), kQuote));
    EXPECT_TRUE(coloured(z, pos("even"), kText));
    EXPECT_TRUE(coloured(z, pos(">>>odd"), kQuote));
    EXPECT_TRUE(coloured(z, pos("last"), kQuote));
    EXPECT_TRUE(coloured(z, pos("www"), kLink));
    EXPECT_TRUE(format_at(z, pos("www")).fontUnderline());
    EXPECT_TRUE(coloured(z, pos("org"), kLink));
    // The position found is the closing bracket itself, so the link must end right before it.
    EXPECT_FALSE(format_at(z, pos(") now")).fontUnderline());
    EXPECT_FALSE(format_at(z, pos("see")).fontUnderline());
    // A block of ">" lines at the very end is quoted too.
    z->LinksSetText("a\n>b\n>c", false, true, false, kText, kQuote, kLink);
    EXPECT_TRUE(coloured(z, 0, kText));
    // In "a\n>b\n>c" position 6 is the "c", the last character, with no line break after it to
    // close the block.
    EXPECT_TRUE(coloured(z, 6, kQuote));
}

// Bytes and the positions of a text box: UTF-8's one to four bytes a
// character, two UTF-16 units beyond U+FFFF, one a byte for a text that is
// not UTF-8 (shown as Windows-1252), and a cut last character dropped.
TEST(TextPositions, BytesMapToTheCharactersTheBoxShows) {
    struct Case {
        const char* what;
        std::string text;
    };
    // Some literals are split in two because a hex escape takes every hex digit that follows:
    // without the break, "\xBC" would swallow the "be" of "ber".
    const Case cases[] = {
        {"ASCII", "see www.a.org"},
        {"Latin accents", "caf\xC3\xA9 \xC3\xBC" "ber"},
        {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"CJK", "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C"},
        {"emoji", "a\xF0\x9F\x98\x80" "b\xF0\x9F\x8E\x89"},
        {"Windows-1252", "caf\xE9 \x80 x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextPositions at(c.text);
        const QString shown = QStr(c.text);
        // The offset just past the last byte must map to the end of the shown text, so that a
        // range reaching the end of the text can be converted.
        EXPECT_EQ(at.At(c.text.size()), shown.size());
        // Each character's first byte maps to where that character stands in the shown text.
        for (size_t b = 0; b < c.text.size(); b++) {
            // UTF-8 continuation bytes have the top bits 10 and are skipped; 0xA9 & 0xC0 gives
            // 0x80, for example. In a text that is not valid UTF-8 every byte is a character of
            // its own, so none is skipped.
            const bool lead = (static_cast<unsigned char>(c.text[b]) & 0xC0) != 0x80 || !Utf8Valid(c.text);
            if (!lead) continue;
            // The expected position is the length of the converted text before the byte. In the
            // emoji case "b" is byte 5, and the text before it takes 1 + 2 units, so its position
            // is 3.
            const int position = Utf8Valid(c.text) ? static_cast<int>(QStr(c.text.substr(0, b)).size()) : static_cast<int>(b);
            EXPECT_EQ(at.At(b), position) << "byte " << b;
            EXPECT_EQ(at.ByteAt(position), b) << "position " << position;
        }
    }
    // A byte inside a character belongs to it; a cut last character counts for nothing.
    EXPECT_EQ(TextPositions("\xE4\xBD\xA0x").At(2), 0);
    // One whole character of three bytes, then two bytes of a second one. Offset 5 must map to 1,
    // the same as the length shown.
    const std::string cut = "\xE4\xBD\xA0\xE5\xA5";
    EXPECT_EQ(TextPositions(cut).At(cut.size()), QStr(cut).size());
    EXPECT_EQ(QStr(cut).size(), 1);
}

// A link after characters of any script is underlined from its first
// character to its last, where it stands, and a click on its first
// character follows it; quote colouring and appended lines alike.
TEST(LinkView, LinksAfterAnyScriptAreMarkedAndClickedWhereTheyStand) {
    const std::pair<const char*, std::string> scripts[] = {
        {"Latin accents", "caf\xC3\xA9 \xC3\xBC" "ber alles"},
        {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80"},
        {"CJK", "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C"},
        {"emoji", "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89 party"},
    };
    for (const auto& [what, words] : scripts) {
        SCOPED_TRACE(what);
        // A new window for each script starts with an empty shell record, so the first click can
        // be compared with a list of exactly one address.
        Views v(words + " www.example.org next\n> " + words + " quoted\nafter");
        ZRichEdit* z = v.view;
        // Positions in the box, counted apart from the view's own mapping.
        auto box = [&](const std::string& find) {
            const std::string& t = z->StoredText;
            return static_cast<int>(QStr(t.substr(0, t.find(find))).size());
        };
        const int link = box("www"), after = box(" next"), quote = box("> "), plain = box("after");
        EXPECT_FALSE(format_at(z, link - 1).fontUnderline());
        EXPECT_TRUE(format_at(z, link).fontUnderline());
        EXPECT_TRUE(coloured(z, link, kLink));
        EXPECT_TRUE(format_at(z, after - 1).fontUnderline());
        EXPECT_FALSE(format_at(z, after).fontUnderline());
        EXPECT_TRUE(coloured(z, quote, kQuote));
        // The character right before "after" is the line break, so plain - 2 is the last letter of
        // the quoted line.
        EXPECT_TRUE(coloured(z, plain - 2, kQuote));
        EXPECT_TRUE(coloured(z, plain, kText));
        v.click(z, v.at(link));
        EXPECT_EQ(v.shell.opened, std::vector<std::string>{"http://www.example.org"});
        // A line appended after these characters: its link too.
        z->LinksAppendText("\n" + words + " www.second.org", true, true, false, kText, kQuote, kLink);
        // Looked up only now, because the stored text has to include the appended line.
        const int second = box("www.second");
        EXPECT_FALSE(format_at(z, second - 1).fontUnderline());
        EXPECT_TRUE(format_at(z, second).fontUnderline());
        v.click(z, v.at(second));
        // The first address is still in the record, so only the last entry is compared.
        EXPECT_EQ(v.shell.opened.back(), "http://www.second.org");
    }
}

// The limit applies to the marking alone: link 101 is still underlined, links 102 and 103 are not,
// yet a click on 102 opens it.
TEST(LinkView, ManyLinksAreColouredUpToTheLimitAndAllFollowed) {
    std::string text;
    for (int i = 1; i <= 103; i++) text += "www.a" + std::to_string(i) + ".org ";
    Views v(text);
    ZRichEdit* z = v.view;
    // The closing dot makes the number exact; without it a search for link 10 would also match
    // link 101.
    auto start = [&](int n) { return static_cast<int>(z->StoredText.find("www.a" + std::to_string(n) + ".")); };
    EXPECT_TRUE(format_at(z, start(101)).fontUnderline());
    EXPECT_FALSE(format_at(z, start(102)).fontUnderline());
    EXPECT_FALSE(coloured(z, start(103), kLink));
    z->verticalScrollBar()->setValue(z->verticalScrollBar()->maximum());
    z->ensureCursorVisible();
    QTextCursor c(z->document());
    // Putting the caret into the link scrolls it into view, as a click point outside the viewport
    // would miss it. Three characters in is the dot after "www".
    c.setPosition(start(102) + 3);
    z->setTextCursor(c);
    z->ensureCursorVisible();
    v.click(z, v.at(start(102) + 3));
    EXPECT_EQ(v.shell.opened, std::vector<std::string>{"http://www.a102.org"});
}

TEST(LinkView, ClicksFollowWebLinksOnlyAndOnlyPlainOnes) {
    Views v("See http://127.0.0.1:9/ now\n> quoted\nC:\\x\\y.txt");
    const std::string& t = v.view->StoredText;
    // Both are positions inside a link, not at its start: the host of the web address and the
    // middle of the path.
    const int web = static_cast<int>(t.find("127")), path = static_cast<int>(t.find("x\\y"));
    v.click(v.view, v.at(web));
    EXPECT_TRUE(v.confirmed.empty()) << "a web page needs no question";
    EXPECT_EQ(v.shell.opened, std::vector<std::string>{"http://127.0.0.1:9/"});
    // A path is shown, never opened, and nothing is asked.
    v.click(v.view, v.at(path));
    EXPECT_EQ(v.shell.opened.size(), 1u);
    EXPECT_TRUE(v.confirmed.empty());
    // A release after dragging a selection over the link.
    QTest::mousePress(v.view->viewport(), Qt::LeftButton, Qt::NoModifier, v.at(web - 3));
    QTest::mouseMove(v.view->viewport(), v.at(web + 4));
    // This move is built by hand so that it reports the left button as held, which the text
    // control needs to extend a selection. A move itself has no changed button, hence NoButton.
    QMouseEvent drag(QEvent::MouseMove, v.at(web + 4), v.view->viewport()->mapToGlobal(v.at(web + 4)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v.view->viewport(), &drag);
    QTest::mouseRelease(v.view->viewport(), Qt::LeftButton, Qt::NoModifier, v.at(web + 4));
    // Confirms that the drag really selected something. Press and release both lie inside the
    // link, so the selection is what tells this from a click.
    EXPECT_TRUE(v.view->textCursor().hasSelection());
    EXPECT_EQ(v.shell.opened.size(), 1u);
    // A press in one view and a release in another is no click in either.
    v.move(v.second, v.at(v.second, 1));
    QTest::mousePress(v.second->viewport(), Qt::LeftButton, Qt::NoModifier, v.at(v.second, 1));
    // The press stays pending in the view that got it. The other view then sees a release without
    // a press of its own and must not take it for a click.
    EXPECT_TRUE(v.second->PressPending());
    QTest::mouseRelease(v.view->viewport(), Qt::LeftButton, Qt::NoModifier, v.at(web));
    EXPECT_FALSE(v.view->PressPending());
    EXPECT_EQ(v.shell.opened.size(), 1u);
    // An owner's closure takes the click instead of the shell.
    std::vector<std::string> clicked;
    ZRichEditCallbacks cb;
    // Once this closure is set, the link is handed to it and the shell's count no longer grows.
    cb.link_clicked = [&](const std::string& link) { clicked.push_back(link); };
    v.view->SetCallbacks(cb);
    v.click(v.view, v.at(web));
    EXPECT_EQ(clicked, std::vector<std::string>{"http://127.0.0.1:9/"});
    EXPECT_EQ(v.shell.opened.size(), 1u);
}

TEST(LinkView, TheMenuOffersToOpenWebLinksOnly) {
    Views v("mail mailto:a@b.org or C:\\x\\y.txt or http://a.org/x");
    QMenu menu;
    ZRichEditPopup p;
    p.menu = &menu;
    // Creates one action for each slot, so the checks below can read its visibility and state
    // through p.
    for (QAction** a : {&p.undo, &p.cut, &p.copy, &p.paste, &p.del, &p.select_all, &p.copy_link, &p.open_existing,
                        &p.open_new})
        *a = menu.addAction("item");
    v.view->SetPopup(p);
    std::vector<std::string> copied;
    ZRichEditCallbacks cb;
    cb.copy_link = [&](const std::string& link) { copied.push_back(link); };
    v.view->SetCallbacks(cb);
    struct Row {
        const char* word;
        bool copy, open;
    };
    // Mail addresses and paths can be copied but not opened, web links allow both, and plain text
    // offers neither. The space in "mail " keeps the search on the plain word and off "mailto:".
    for (const Row& r : {Row{"a@b", true, false}, Row{"x\\y", true, false}, Row{"a.org", true, true},
                         Row{"mail ", false, false}}) {
        // One character past the match is still inside the word, away from the edge of a link.
        v.click(v.view, v.at(static_cast<int>(v.view->StoredText.find(r.word)) + 1), Qt::RightButton);
        EXPECT_EQ(p.copy_link->isVisible(), r.copy) << r.word;
        EXPECT_EQ(p.open_existing->isVisible(), r.open) << r.word;
        EXPECT_EQ(p.open_new->isVisible(), r.open) << r.word;
        EXPECT_FALSE(p.cut->isEnabled());    // read-only
        EXPECT_TRUE(p.select_all->isEnabled());
        // Closes the menu so that the next right click opens it afresh.
        menu.hide();
    }
    // The loop ended on a plain word, so the path has to be right-clicked again to become the link
    // that is copied. The whole path is expected although the click falls in its middle.
    v.click(v.view, v.at(static_cast<int>(v.view->StoredText.find("x\\y"))), Qt::RightButton);
    p.copy_link->trigger();
    menu.hide();
    EXPECT_EQ(copied, std::vector<std::string>{"C:\\x\\y.txt"});
    EXPECT_TRUE(v.shell.opened.empty());
}

TEST(LinkView, TextFromUtf16AppendsAndSelections) {
    // The length is passed explicitly because the text holds zero bytes: two for the byte order
    // mark and two for each of four characters make 10. The CR LF pair is stored as a single line
    // feed.
    Views v(std::string("\xFF\xFEh\0i\0\r\0\n\0", 10));
    ZRichEdit* z = v.view;
    EXPECT_EQ(z->StoredText, "hi\n");
    EXPECT_EQ(z->toPlainText(), "hi\n");
    // A bare caret at the end stays at the new end; a selection stays.
    QTextCursor c(z->document());
    // Position 3 is the end of "hi\n", so the caret has to move along with the appended text.
    c.setPosition(3);
    z->setTextCursor(c);
    z->LinksAppendText("more www.b.org\r\n", true, true, false, kText, kQuote, kLink);
    EXPECT_EQ(z->StoredText, "hi\nmore www.b.org\n");
    EXPECT_EQ(z->textCursor().position(), z->GetTotalCharacters());
    // "hi\n" takes positions 0 to 2 and "more " 3 to 7, so the link starts at 8.
    EXPECT_TRUE(format_at(z, 8).fontUnderline());
    c.setPosition(0);
    c.setPosition(2, QTextCursor::KeepAnchor);
    z->setTextCursor(c);
    // Replaces everything from position 3 on. The selection lies before that point, so it must
    // survive.
    z->LinksSetTextFrom(3, "new", true, true, false, kText, kQuote, kLink);
    EXPECT_EQ(z->StoredText, "hi\nnew");
    EXPECT_EQ(z->toPlainText(), "hi\nnew");
    EXPECT_EQ(z->textCursor().selectedText(), "hi");
}

TEST(RichEdit, TextAttributesReachTheCharacterFormat) {
    cltest::TestApp();
    TRichEdit20 edit;
    edit.setPlainText("abcdef");
    QTextCursor c(edit.document());
    c.setPosition(0);
    c.setPosition(3, QTextCursor::KeepAnchor);
    edit.setTextCursor(c);
    edit.SelAttributes2.SetLink(1);
    EXPECT_EQ(edit.SelAttributes2.Link(), 1);
    c.setPosition(1);
    c.setPosition(5, QTextCursor::KeepAnchor);
    edit.setTextCursor(c);
    // The selection now covers "bcde", of which only "b" and "c" are linked. Mixed text reads as
    // 2, and writing 2 back leaves the mixture alone.
    EXPECT_EQ(edit.SelAttributes2.Link(), 2);  // partly linked
    edit.SelAttributes2.SetLink(2);            // changes nothing
    EXPECT_EQ(edit.SelAttributes2.Link(), 2);
    edit.SelAttributes2.SetBackColor(0x0000FF);
    EXPECT_EQ(edit.SelAttributes2.BackColor(), 0x0000FF);
    // The system colour has to read back as clWindow itself, not as the RGB value it stands for.
    edit.SelAttributes2.SetBackColor(clWindow);
    EXPECT_EQ(edit.SelAttributes2.BackColor(), clWindow);
    edit.SelAttributes2.SetStyle2(fsBold2 | fsStrikeOut2 | fsSubscript2);
    EXPECT_EQ(edit.SelAttributes2.Style2(), fsBold2 | fsStrikeOut2 | fsSubscript2);
    edit.DefAttributes2.SetStyle2(fsItalic2);
    // Assign replaces the style instead of merging it: the italic set just before is gone.
    edit.DefAttributes2.Assign(edit.SelAttributes2);
    EXPECT_EQ(edit.DefAttributes2.Style2(), fsBold2 | fsStrikeOut2 | fsSubscript2);
}

TEST(LinkView, TransparentViewShowsItsPictureBehindTheText) {
    cltest::TestApp();
    QWidget window;
    window.resize(200, 100);
    auto* view = new ZRichEdit(&window);
    view->setGeometry(0, 0, 200, 100);
    DPicture picture;
    // The picture is much smaller than the view, so the pixel checked at (150, 80) takes its
    // colour only if the picture is made to cover the whole view.
    picture.image = QImage(4, 4, QImage::Format_RGB32);
    picture.image.fill(qRgb(200, 10, 10));
    view->BackgroundPicture = &picture;
    view->LinksSetText("text", false, false, false, kText, kQuote, kLink);
    window.show();
    // Every call renders the viewport anew. The point lies far from the text, and the mask drops
    // the alpha byte so that only the colour is compared.
    auto corner = [&] { return view->viewport()->grab().toImage().pixel(150, 80) & 0xFFFFFF; };
    // Setting the picture alone changes nothing; it shows only once the view is transparent.
    EXPECT_EQ(corner(), qRgb(255, 255, 255) & 0xFFFFFF);
    view->SetTransparent(true);
    EXPECT_EQ(corner(), qRgb(200, 10, 10) & 0xFFFFFF);
    EXPECT_TRUE(view->PaintedOnce);
    EXPECT_EQ(view->RepaintFrom, -1);
}
