// The data viewer on an offscreen window: what each type shows (text with a
// UTF-16 mark and CR LF, HTML as plain text, pictures incl. an animated GIF,
// JPEG and BMP (PNG explained), unknown types), the 350 x 200 floor, word wrap, the kept
// size after As Text, and the View menu's hand-off to the desktop through
// private files.
#include "../core/gif_writer.h"
#include "app.h"
#include "controller_env.h"
#include "core/folders.h"
#include "core/handoff_files.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "forms/ImageAnimator.h"
#include "forms/fonts.h"
#include "forms/linkview.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "platform/fake/shell_fake.h"
#include "ui/main/MivraDataView.h"

#include <QBuffer>
#include <QFontInfo>
#include <QImage>
#include <QScrollBar>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cl;

namespace {

std::string Utf16WithMark(const std::u16string& text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

std::string Encoded(int w, int h, const char* format) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return bytes.toStdString();
}

std::string AnimatedGif(int w, int h, int frames) {
    cltest::GifWriter g(w, h);
    g.loop(0);
    for (int i = 0; i < frames; i++) {
        g.control(0, 10);
        g.solid(0, 0, w, h, 1 + i % 3);
    }
    return g.end();
}

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777u) : 0u;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DataView : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        Prefs().SetDefaults();
        view = std::make_unique<TDataView>();
    }
    void TearDown() override {
        view.reset();
        SetModalHook(nullptr);
        platform::set_shell(nullptr);
        RemoveHandOffFiles();
    }
    std::string Shown() const { return Shown(*view); }
    static std::string Shown(const TDataView& v) { return StdStr(v.text->toPlainText()); }
    std::unique_ptr<TDataView> view;
};

TEST_F(DataView, TextTypesShowAsPlainTextWithOneLineEndEach) {
    // UTF-16 with its mark, CR LF line ends, a letter of Latin-1 and one
    // beyond it (not its low byte, which would be another letter).
    view->ShowData("text/plain", Utf16WithMark(u"first line\r\nzweite Zeile \u00e4\r\n\u20ac third"));
    EXPECT_TRUE(view->AsTextMenu->isChecked());
    EXPECT_EQ(Shown(), "first line\nzweite Zeile ä\n€ third");
    EXPECT_TRUE(view->data_shown);
    EXPECT_TRUE(view->TextPanel->isVisibleTo(view.get()));
    EXPECT_FALSE(view->image->isVisibleTo(view.get()));

    // HTML is text: its tags stay as they are, CR LF and lone CR end lines.
    view->ShowData("text/html", "<b>bold</b>\r\nnext\rlast");
    EXPECT_EQ(Shown(), "<b>bold</b>\nnext\nlast");
    // Stored as it came: File > Save writes these bytes.
    EXPECT_EQ(view->data, "<b>bold</b>\r\nnext\rlast");
}

TEST_F(DataView, AnUnknownTypeIsTextFirstAndWithoutAsTextExplainsItself) {
    view->ShowData("application/octet-stream", "raw\r\nbytes");
    EXPECT_TRUE(view->AsTextMenu->isChecked());
    EXPECT_EQ(Shown(), "raw\nbytes");
    const QSize before = view->size();
    view->AsTextMenu->trigger();  // unchecks, shows again
    EXPECT_FALSE(view->AsTextMenu->isChecked());
    EXPECT_TRUE(view->keep_size);
    const std::string text = Shown();
    EXPECT_EQ(text.rfind("Can't view data of type - application/octet-stream\nChoose Save from the File menu to save it", 0),
              0u)
        << text;
    EXPECT_NE(text.find("or \"View as Text\" from the View menu"), std::string::npos);
    EXPECT_NE(text.find("or \"Using Default Windows Application\" from the View menu"), std::string::npos);
    // Once the user toggled As Text the window keeps its size.
    EXPECT_EQ(view->size(), before);
    view->ShowData2("application/octet-stream", std::string(40, 'x') + std::string(60, '\n'));
    EXPECT_EQ(view->size(), before);
}

TEST_F(DataView, PicturesPlayAndTakeTheirSizeButNeverBelowTheFloor) {
    struct Case {
        const char* type;
        std::string data;
        int w, h, frames;
    };
    const Case cases[] = {
        {"image/gif", AnimatedGif(420, 260, 3), 420, 260, 3},
        {"image/jpeg", Encoded(500, 320, "JPEG"), 500, 320, 1},
        {"image/bmp", Encoded(380, 240, "BMP"), 380, 240, 1},
        // Smaller than the window may be: 350 x 200 at least.
        {"image/jpeg", Encoded(12, 8, "JPEG"), 12, 8, 1},
        {"image/gif", AnimatedGif(10, 10, 2), 10, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        TDataView v;
        v.AsTextMenu->setChecked(true);
        v.ShowData(c.type, c.data);
        // A picture type leaves the As Text mark as it was (here: on, so text).
        EXPECT_TRUE(v.AsTextMenu->isChecked());
        v.AsTextMenu->setChecked(false);
        v.ShowData(c.type, c.data);
        EXPECT_TRUE(v.image->isVisibleTo(&v)) << Shown(v);
        EXPECT_FALSE(v.TextPanel->isVisibleTo(&v));
        EXPECT_EQ(v.image->width(), c.w);
        EXPECT_EQ(v.image->height(), c.h);
        EXPECT_EQ(static_cast<int>(v.animator->frames.size()), c.frames);
        if (c.frames > 1) {
            EXPECT_TRUE(v.animator->timer->running()) << "an animation plays";
        }
        EXPECT_GE(v.width(), std::max(350, c.w + 20));
        EXPECT_GE(v.height(), std::max(200, c.h + 5));
        if (c.w < 300) {
            EXPECT_EQ(v.width(), 350);
            EXPECT_EQ(v.height(), 200);
        }
    }
}

TEST_F(DataView, ABrokenPictureSaysSoAndTextReplacesAPicture) {
    view->ShowData("image/gif", "not a picture");
    EXPECT_EQ(Shown(), "Can't view image - image/gif\nChoose Save from the File menu to save it");
    // The picture reader takes GIF, JPEG and BMP; another picture type is explained too.
    view->ShowData("image/png", Encoded(20, 20, "PNG"));
    EXPECT_EQ(Shown(), "Can't view image - image/png\nChoose Save from the File menu to save it");
    view->ShowData("image/gif", AnimatedGif(40, 40, 2));
    ASSERT_TRUE(view->image->isVisibleTo(view.get()));
    view->ShowData("text/plain", "now text");
    EXPECT_FALSE(view->image->isVisibleTo(view.get()));
    EXPECT_FALSE(view->animator->timer->running()) << "the old animation stops";
    EXPECT_EQ(Shown(), "now text");
}

TEST_F(DataView, WordWrapOffGivesBothScrollBarsAndShowsTheSameDataAgain) {
    view->ShowData("text/plain", "some text");
    EXPECT_EQ(view->text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view->text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    view->WordWrapMenu->trigger();
    EXPECT_FALSE(view->word_wrap);
    EXPECT_FALSE(view->WordWrapMenu->isChecked());
    EXPECT_EQ(view->text->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(view->text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(Shown(), "some text");
    EXPECT_TRUE(view->Equals(StdStr(view->windowTitle()), "text/plain", "some text"));
    EXPECT_FALSE(view->Equals(StdStr(view->windowTitle()), "text/plain", "some text "));
}

TEST_F(DataView, TheViewMenuHandsTheDataOverInPrivateFilesOnly) {
    platform::FakeShell shell;
    platform::set_shell(&shell);
    const std::string data = std::string("line\r\n") + '\0' + "\xFF binary";
    view->name = "report.pdf";
    view->ShowData("application/pdf", data);

    view->OpenusingdefaultWindowsApplication1->trigger();
    view->AsWindowsTextFile1->trigger();
    ASSERT_EQ(shell.opened.size(), 2u);
    const std::string folder = HandOffFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(ModeOf(folder), 0700u);
    for (const std::string& path : shell.opened) {
        SCOPED_TRACE(path);
        EXPECT_EQ(path.rfind(folder, 0), 0u);
        EXPECT_EQ(ModeOf(path), 0600u);
        EXPECT_EQ(ReadAll(path), data) << "the bytes as they came";
    }
    EXPECT_EQ(std::filesystem::path(shell.opened[0]).extension(), ".pdf");
    EXPECT_EQ(std::filesystem::path(shell.opened[1]).extension(), ".txt");
    EXPECT_NE(shell.opened[0], shell.opened[1]);

    // A program file is asked about first; No opens nothing.
    std::vector<std::string> asked;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.text);
        return ModalAnswer{0, ""};
    });
    view->name = "../../setup.desktop";
    view->OpenusingdefaultWindowsApplication1->trigger();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(shell.opened.size(), 2u);
    // A name with a path still lands in the private folder.
    view->AsWindowsTextFile1->trigger();
    ASSERT_EQ(shell.opened.size(), 3u);
    EXPECT_EQ(std::filesystem::path(shell.opened[2]).parent_path().string() + "/", folder);

    RemoveHandOffFiles();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(DataView, SaveWritesTheDataUnderTheChosenName) {
    view->setWindowTitle("notes.txt");
    view->ShowData("text/plain", "a\r\nb");
    const std::string target = GetPath() + "saved.txt";
    std::string suggested;
    SetModalHook([&](const ModalQuestion& q) {
        if (q.kind == "save") suggested = q.text;
        return ModalAnswer{1, q.kind == "save" ? target : ""};
    });
    view->SaveButtonClick();
    EXPECT_EQ(suggested, "notes.txt");
    EXPECT_EQ(ReadAll(target), "a\r\nb");
}

TEST_F(DataView, ADownloadWithoutAConnectionEndsInTheFailedCaptionWithNothingShown) {
    view->DownloadData2("a.txt", 1, "cmd=msg_attachment&mid=1&aid=0", true, false, "");
    EXPECT_EQ(StdStr(view->windowTitle()), "Downloading a.txt ...");
    EXPECT_TRUE(view->AsTextMenu->isChecked());
    EXPECT_TRUE(nettest::pump_until([&] { return StdStr(view->windowTitle()) == "Download of a.txt failed"; }))
        << StdStr(view->windowTitle());
    EXPECT_FALSE(view->data_shown);
    EXPECT_EQ(Shown(), "");
    // A viewer closed before its deferred end: the end finds no window (the
    // queue runs in order, so it has run once the next viewer's end has).
    auto closed = std::make_unique<TDataView>();
    closed->DownloadData2("gone.txt", 1, "cmd=x", false, false, "");
    closed.reset();
    view->DownloadData2("b.txt", 1, "cmd=x", false, false, "");
    EXPECT_TRUE(nettest::pump_until([&] { return StdStr(view->windowTitle()) == "Download of b.txt failed"; }));
}

// Data at hand: an equal caption, type and data comes to the front of the
// open viewer; anything else differing opens a new one, registered as a data view.
class DataViewWindows : public cltest::ControllerOnServer {
protected:
    std::vector<TDataView*> Viewers() const {
        std::vector<TDataView*> out;
        for (const ui::window& w : main->windows)
            if (w.wind_type == ui::kWindowDataView)
                if (auto* v = qobject_cast<TDataView*>(w.form)) out.push_back(v);
        return out;
    }
};

TEST_F(DataViewWindows, TheSameDataTwiceIsOneWindow) {
    TMain::DataViewWindowWW("Output", "text", "line 1\nline 2", false, true);
    ASSERT_EQ(Viewers().size(), 1u);
    TDataView* first = Viewers()[0];
    EXPECT_EQ(StdStr(first->windowTitle()), "Output");
    EXPECT_EQ(first->name, "Output");
    EXPECT_FALSE(first->word_wrap) << "word wrap not wanted";
    EXPECT_EQ(first->text->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(StdStr(first->text->toPlainText()), "line 1\nline 2");

    TMain::DataViewWindowWW("Output", "text", "line 1\nline 2", true, false);
    EXPECT_EQ(Viewers().size(), 1u);
    TMain::DataViewWindowWW("Output", "text", "line 1\nline 3", true, false);
    TMain::DataViewWindowWW("Other", "text", "line 1\nline 2", true, false);
    EXPECT_EQ(Viewers().size(), 3u);
}

// A report asks for the fixed-width font, whatever data_fixed_font says; a
// viewer that does not keeps the preference's font.
TEST_F(DataViewWindows, AFixedWidthRequestShowsTheTextInAFixedPitchFont) {
    Prefs().data_fixed_font = 0;
    TMain::DataViewWindowWW("Report", "text", "name  count\nann       3", false, true);
    TMain::DataViewWindowWW("Plain", "text", "words", true, false);
    ASSERT_EQ(Viewers().size(), 2u);
    TDataView* report = Viewers()[0];
    TDataView* plain = Viewers()[1];
    EXPECT_TRUE(report->fixed_width);
    EXPECT_TRUE(QFontInfo(report->text->font()).fixedPitch()) << StdStr(report->text->font().family());
    EXPECT_TRUE(QFontInfo(report->text->document()->defaultFont()).fixedPitch());
    EXPECT_FALSE(plain->fixed_width);
    EXPECT_EQ(plain->text->font().family(), GetPrefFont(3).family());
    EXPECT_FALSE(QFontInfo(plain->text->font()).fixedPitch()) << StdStr(plain->text->font().family());
    // Off again: the preference's font.
    report->SetFixedWidth(false);
    EXPECT_EQ(report->text->font().family(), GetPrefFont(3).family());
}

}  // namespace
