// The common dialogs through the modal hook: filter lists in the dialog's
// byte format, the open dialog's folders and joined names, the save dialog's
// missing folder, colours, printer matching and the owner list.
#include "app.h"
#include "core/files.h"
#include "core/paths.h"
#include "forms/dialogs.h"
#include "forms/modal.h"
#include "testsupport.h"

#include <QPrinter>
#include <QWidget>
#include <gtest/gtest.h>

using namespace cl;

namespace {

// A filter list ends with two NUL bytes in a row, while a string built from the bare pointer would
// stop at the first one. The scan halts on that pair and the copy takes both bytes: for "A\0*\0\0"
// end stops at offset 3 and 3 + 2 = 5 bytes are kept. The list must hold such a pair, or the scan
// runs past it.
std::string bytes(const char* list) {
    const char* end = list;
    while (end[0] || end[1]) end++;
    return std::string(list, static_cast<size_t>(end - list + 2));
}

// Answers every dialog with answer (and result); records what was asked.
struct Hook {
    std::vector<ModalQuestion> asked;
    // What IsFormDialog said of owner while each dialog was up, one entry per question, so it can
    // be compared with the state after the dialogs have returned.
    std::vector<int> owner_recorded;
    // Questions of kind "question" have their own answer, so a test can accept a file name and
    // still refuse what is asked about it. It starts out as OK.
    ModalAnswer answer, question{1, ""};
    const QWidget* owner = nullptr;
    Hook() {
        // The hook keeps a pointer to this object, so a Hook must stay where it was built for as
        // long as dialogs may open.
        SetModalHook([this](const ModalQuestion& q) {
            asked.push_back(q);
            owner_recorded.push_back(IsFormDialog(owner));
            return q.kind == "question" ? question : answer;
        });
    }
    // Without this a later dialog would call into a destroyed Hook.
    ~Hook() { SetModalHook(nullptr); }
};

}  // namespace

TEST(Dialogs, FilterListsKeepTheirByteFormat) {
    EXPECT_EQ(bytes(open_filters()), std::string("All Files\0*\0Text Files\0*.txt\0Html Files\0*.html;*.htm\0"
                                                 "Image Files\0*.gif;*.jpg;*.bmp\0\0",
                                                 84));
    // The length is given because a literal alone would be cut at its first NUL: 12 + 6 + 10 + 2
    // bytes for the four texts with their terminators, plus the final NUL, make 31.
    EXPECT_EQ(bytes(sound_filters()), std::string("Sound Files\0*.wav\0All Files\0*\0\0", 31));
    EXPECT_EQ(bytes(image_filters()), std::string("Image Files\0*.jpg;*.gif;*.bmp\0All Files\0*\0\0", 43));
    // Qt wants the patterns in brackets and separated by spaces, and the entries joined by ";;",
    // so the ";" inside a pattern has to become a space.
    EXPECT_EQ(FilterListToQt(sound_filters()), "Sound Files (*.wav);;All Files (*)");
    EXPECT_EQ(FilterListToQt(image_filters()), "Image Files (*.jpg *.gif *.bmp);;All Files (*)");
    // Entries that would reach 1000 bytes with the reserve are left out.
    std::vector<char> buffer(1100, 'x');
    char* pos = buffer.data();
    std::string label(490, 'L');
    add_filter(buffer.data(), pos, label.c_str(), "*.a");  // 0 + 490 + 3 + 4 < 1000
    add_filter(buffer.data(), pos, label.c_str(), "*.b");  // 495 + 497 < 1000
    // Each entry takes 490 + 1 bytes for the label and 3 + 1 for the pattern, so two of them move
    // pos by 2 * 495.
    EXPECT_EQ(pos - buffer.data(), 990);
    add_filter(buffer.data(), pos, "", "");  // 990 + 4 < 1000
    // Empty texts still cost their two terminators.
    EXPECT_EQ(pos - buffer.data(), 992);
    add_filter(buffer.data(), pos, "abc", "*");  // 992 + 8 is not below 1000
    EXPECT_EQ(pos - buffer.data(), 992);
    // The buffer was filled with 'x', so a NUL here was written by add_filter: the list stays
    // terminated at pos even after an entry was refused.
    EXPECT_EQ(*pos, '\0');
}

TEST(Dialogs, OpenDialogFoldersAndJoinedNames) {
    cltest::TestApp();
    struct Row {
        std::string buffer;
        bool multiple;
        std::vector<std::string> paths;
    };
    const Row rows[] = {
        {std::string("C:\\\0a.txt\0b.txt\0\0", 18), true, {"C:\\a.txt", "C:\\b.txt"}},
        {std::string("C:\\Docs\0a.txt\0b.txt\0\0", 22), true, {"C:\\Docs\\a.txt", "C:\\Docs\\b.txt"}},
        {std::string("/home/u\0a.txt\0\0", 15), true, {"/home/u/a.txt"}},
        {std::string("C:\\Docs\\one.txt\0\0", 17), true, {"C:\\Docs\\one.txt"}},
        {std::string("C:\\Docs\\one.txt\0", 16), false, {"C:\\Docs\\one.txt"}},
        {"", true, {}},
    };
    // In multiple mode a text followed by others is the folder of those names, and a text that
    // stands alone is a full path. The joint gets a separator in the folder's own style, and none
    // is added after "C:\", which already ends in one.
    for (const Row& r : rows) EXPECT_EQ(OpenDialogPaths(r.buffer, r.multiple), r.paths) << r.buffer;

    QWidget owner;
    Hook hook;
    hook.owner = &owner;
    hook.answer.text = std::string("C:\\Docs\0a.txt\0b.txt\0\0", 22);
    EXPECT_EQ(MyOpenDialog3(&owner, "C:\\Sounds\\ding.wav", true, false, true),
              (std::vector<std::string>{"C:\\Docs\\a.txt", "C:\\Docs\\b.txt"}));
    EXPECT_EQ(MyOpenDialog2(&owner, "", true, false), "C:\\Docs");  // single mode: the first text only
    EXPECT_EQ(MyOpenDialog(&owner, ""), "C:\\Docs");
    ASSERT_EQ(hook.asked.size(), 3u);
    // The proposed file gives the dialog its folder: "C:\Sounds\ding.wav" is cut down to
    // "C:\Sounds".
    EXPECT_EQ(hook.asked[0].text, "C:\\Sounds");
    EXPECT_EQ(hook.asked[0].extension, "Sound Files (*.wav);;All Files (*)");
    EXPECT_EQ(hook.asked[1].text, GetPath());  // no folder, the sound flag: the program's folder
    EXPECT_EQ(hook.asked[2].text, "");         // no flag: the dialog's own default
    EXPECT_EQ(hook.asked[2].extension.rfind("All Files (*);;Text Files (*.txt)", 0), 0u);
    EXPECT_EQ(hook.owner_recorded, (std::vector<int>{1, 1, 1}));
    // The owner was listed during all three dialogs and must be off the list once they have
    // returned.
    EXPECT_EQ(IsFormDialog(&owner), 0);
    hook.answer.text.clear();
    EXPECT_TRUE(MyOpenDialog3(nullptr, "", false, true, true).empty());  // cancelled
    EXPECT_EQ(hook.asked.back().extension, "Image Files (*.jpg *.gif *.bmp);;All Files (*)");
}

TEST(Dialogs, SaveAsksOnlyForAMissingFolder) {
    cltest::TestApp();
    ktest::TempDir dir;
    Hook hook;
    struct Row {
        std::string chosen;
        int answer;  // of the question: 1 OK, 0 Cancel
        bool asks;
        std::string result;
    };
    // The temporary folder exists but "gone" inside it does not, so this is the path whose folder
    // is missing.
    const std::string missing = dir.file("gone/f.txt");
    const Row rows[] = {
        {"C:\\file.txt", 0, false, "C:\\file.txt"},
        {dir.file("f.txt"), 0, false, dir.file("f.txt")},
        {"f.txt", 0, false, "f.txt"},
        {missing, 0, true, ""},
        {missing, 1, true, missing},
        {"", 1, false, ""},  // cancelled
    };
    // The record is emptied for each row so that its size counts the dialogs of one call: the save
    // dialog, and the question if there was one. Rows that ask nothing carry an answer too, which
    // must not influence their result.
    for (const Row& r : rows) {
        hook.asked.clear();
        hook.answer.text = r.chosen;
        hook.question.result = r.answer;
        EXPECT_EQ(MySaveDialog(nullptr, "proposed.txt", "txt"), r.result) << r.chosen;
        ASSERT_EQ(hook.asked.size(), r.asks ? 2u : 1u) << r.chosen;
        EXPECT_EQ(hook.asked[0].text, "proposed.txt");
        if (r.asks) {
            EXPECT_EQ(hook.asked[1].text, "The folder (" + dir.file("gone") + ") does not exist. Do you want to create it?");
        }
    }
    EXPECT_FALSE(lib_is_dir(dir.file("gone").c_str()));  // made when the file is written, not here
}

TEST(Dialogs, ColourAndPrintSetUp) {
    cltest::TestApp();
    Hook hook;
    // A starting value unlike either answer, so a refused dialog that still wrote its "99" would
    // show.
    TColor colour = 0x123456;
    hook.answer = ModalAnswer{0, "99"};
    EXPECT_FALSE(MyColorDialog(nullptr, colour));
    EXPECT_EQ(colour, 0x123456);
    hook.answer = ModalAnswer{1, "255"};
    EXPECT_TRUE(MyColorDialog(nullptr, colour));
    EXPECT_EQ(colour, 255);
    QPrinter printer(QPrinter::ScreenResolution);
    int first = 2, last = 3;
    hook.answer = ModalAnswer{0, ""};
    EXPECT_FALSE(MyPrintDialog(printer, nullptr, first, last));
    hook.answer = ModalAnswer{1, ""};
    EXPECT_TRUE(MyPrintDialog(printer, nullptr, first, last));
    // The hook accepts without choosing pages, so the range passed in by reference has to come
    // back as it was.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(printer.copyCount(), 1);
}

TEST(Dialogs, PrinterMatching) {
    struct Row {
        std::vector<std::string> names;
        std::string device;
        int chosen;
    };
    const Row rows[] = {
        {{"Laser", "Laser 2", "Ink"}, "Laser", 0},          // exact beats containing
        {{"Laser", "Ink", "Laser"}, "Laser", 2},            // the last exact one
        {{"Office Laser", "Home Laser"}, "Laser", -1},     // contained in two, equal to none
        {{"Office Laser", "Ink"}, "Laser", 0},              // contained in one
        {{"Only"}, "", 0},                                  // no device name: every name contains it
        {{"One", "Two"}, "", -1},
        {{}, "Laser", -1},
    };
    // The result is an index into names, or -1 when no single printer can be settled on, so an
    // ambiguous name never picks one of its candidates.
    for (const Row& r : rows) EXPECT_EQ(MatchPrinter(r.names, r.device), r.chosen) << r.device;
}
