// The preferences window's message pages on an offscreen window: the
// controls that edit registered values carry their entries' names, the
// values with rules of their own (login download maximum, attachment radios,
// task-bar boxes, tab spacing) come and go through the group's fill and
// read, the save-to-disk box switches both caches and the attachment-copy
// controls, "Delete attachment copies now" empties the download cache, the
// fixed-width font controls stay usable, and the "%s" captions hold their
// edits.
#include "app.h"
#include "core/colors.h"
#include "core/controller.h"
#include "core/download_cache.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/folders.h"
#include "core/local_prefs.h"
#include "core/message_cache.h"
#include "core/notices.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/looks.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "forms/fonts.h"
#include "testsupport.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/prefs/PrefsEncryption.h"
#include "ui/prefs/PrefsMessages.h"

#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

using namespace cl;

namespace {

// User name given to the message cache, which keeps these tests' files in a folder that TearDown
// can delete whole.
constexpr const char* kUser = "127.0.0.1_8191-pmsgann";

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

// Runs one page group inside the real preferences window, with a local block in place of this
// computer's stored settings and a hook that records task-bar changes.
class MessagePagesTest : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        ASSERT_TRUE(platform::make_private_folder(GetPath()));
        PrefsReset();
        TMain_Menu::ClearNotices();
        // The hook captures the fixture, so TearDown must clear it before the fixture is gone. The
        // same goes for the block handed over by pointer on the next line.
        TMain::TaskBarPrefChangedHook() = [this](bool show) { task_bar_changes.push_back(show); };
        TMain_Menu::SetLocalPrefsBlock(&block);
        // The user is set before a cache path is asked for, and the folder is made before the
        // download cache is switched on.
        MessageCacheSetUser(kUser);
        lib_mkdir(MessageCacheFile("cache/").c_str());
        DownloadCacheSetEnabled(true);
        w = ui::PreferencesWindow();
        // The window holds its groups as base pointers, so the message group is found by its type.
        for (ui::PrefsPageGroup* group : w->groups)
            if (auto* m = dynamic_cast<ui::MessagePages*>(group)) g = m;
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use g without
        // checking it.
        ASSERT_NE(g, nullptr);
    }
    void TearDown() override {
        // The window is freed while the preferences, the block and the caches still exist. The
        // cache folder is removed only after both caches have been dropped.
        ui::FreePreferencesWindow();
        DownloadCacheFree();
        DownloadCacheSetEnabled(true);
        MessageCacheClear();
        std::filesystem::remove_all(MessageCacheFile(""));
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        TMain_Menu::ClearNotices();
        TMain::TaskBarPrefChangedHook() = nullptr;
        PrefsReset();
        PreferencesFonts() = {};  // a font choice a test saved
    }
    ITabSheet* Sheet(const char* name) { return ui::PrefsSheet(w, name); }

    // Handed out by address in SetUp; tests read it to see what would be kept on this computer,
    // such as login_download_max or font_size.
    local_prefs block;
    std::vector<bool> task_bar_changes;  // what reached the main window
    ui::TPreferencesForm* w = nullptr;
    ui::MessagePages* g = nullptr;
};

TEST_F(MessagePagesTest, RegisteredValuesHaveTheirControlsOnTheirPages) {
    // One page and the object names expected on it, split by kind because each kind of control has
    // its own list in the preferences: check_list, int_list and memo_list.
    struct Row {
        const char* sheet;
        std::vector<const char*> checks, edits, memos;
    };
    const Row rows[] = {
        {"IMDeletingTab",
         {"AutoDelRead", "AutoDelSent", "AutoDelTrash", "DeleteAfterReply", "DeleteAfterForward"},
         {"AutoDelReadTime", "AutoDelSentTime", "AutoDelTrashTime"},
         {}},
        {"IMViewingTab",
         {"ShowDeleteButton", "ShowForwardButton", "ShowRemindButton", "ShowAddToFriendsButton",
          "ShowNextMessageUserButtons", "RemindersAtTop", "ShowMessageIDs", "RefeshUserStatesInMessages",
          "ShowUserNames", "FriendsOnlyInMessageUserList", "ChatModeGatewayUsers", "ChatModeEmailUsers",
          "ChatModeOtherUsers", "ChatModeUserGroups"},
         {},
         {}},
        {"IMMiscTab", {"CacheAttachments", "MarkUnreadOnOpen"}, {"MaxCurMessages", "CacheAttachmentsTime"}, {}},
        {"ComposingMessagesPage",
         {"QuoteReplies", "QuoteGatewayReplies", "SignatureBelowOriginal", "QuoteForward", "FetchDetails"},
         {},
         {"MessageSignature", "DiscussionSignature"}},
        {"MessagesSendingTab",
         {"SentAttachments", "UGroupNoSelfMessages", "GroupNoSelfMessages", "MaintainMessagePriority",
          "SendMessageOnCtrlS", "SendRetry", "UserGroupPopupSendOptions"},
         {},
         {}},
        {"FriendsTab",
         {"UpdateFriendNames", "RemoveFriendMessages", "HideAgedFriends", "ShowFriendsOnlineAgo",
          "MenuShowOfflineTimes", "ShowStatusMessages", "MenuShowStatusMessages", "AddAllFriends", "AskAddFriends"},
         {"RemoveFriendMessagesTime", "HideAgedFriendsTime", "MaxFriendsInMenu"},
         {}},
        {"OtherTab", {"OpenLinksInNewWindow", "RefreshGroupList", "DiscussionCloseArticles", "InvertSortingArrows"}, {},
         {}},
        {"TaskBarIconsPage", {"CustomDrawnMenus", "UseColor", "IMFixedFont", "DiscFixedFont", "DataFixedFont"}, {}, {}},
    };
    // Every name is a registered entry's control of the right kind, once on the window, on its page.
    const TPreferences& p = Prefs();
    // Generic because the three lists hold different entry types; all it needs is that an entry
    // has a control name.
    auto registered = [](const auto& list, const char* name) {
        return std::any_of(list.begin(), list.end(), [name](const auto& e) { return e.control == name; });
    };
    for (const Row& r : rows) {
        ITabSheet* sheet = Sheet(r.sheet);
        ASSERT_NE(sheet, nullptr) << r.sheet;
        for (const char* n : r.checks) {
            EXPECT_TRUE(registered(p.check_list, n)) << n;
            // The count over the whole window finds a name used twice, and the search below the
            // sheet finds a control on the wrong page. Together they prove one control in the
            // right place.
            EXPECT_EQ(w->findChildren<ICheckBox*>(n).size(), 1u) << n;
            EXPECT_NE(sheet->findChild<ICheckBox*>(n), nullptr) << n << " on " << r.sheet;
        }
        for (const char* n : r.edits) {
            EXPECT_TRUE(registered(p.int_list, n)) << n;
            EXPECT_EQ(w->findChildren<IEdit*>(n).size(), 1u) << n;
            EXPECT_NE(sheet->findChild<IEdit*>(n), nullptr) << n << " on " << r.sheet;
        }
        for (const char* n : r.memos) {
            EXPECT_TRUE(registered(p.memo_list, n)) << n;
            EXPECT_NE(sheet->findChild<IMemo*>(n), nullptr) << n << " on " << r.sheet;
        }
    }
    // The encryption page follows the one save-to-disk box, which lives here.
    EXPECT_EQ(w->findChildren<ICheckBox*>("SaveMessagesToDisk").size(), 1u);
    // Both groups must point to the same widget. With a second box, ticking one would leave the
    // other page showing the old state.
    EXPECT_EQ(w->encryption->SaveMessagesToDisk, g->SaveMessagesToDisk);
    EXPECT_TRUE(Sheet("IMMiscTab")->isAncestorOf(g->SaveMessagesToDisk));
}

TEST_F(MessagePagesTest, TheLoginDownloadMaximumFallsBackAndIsClamped) {
    // Numbers outside the range go to the nearest limit: 0 and -7 become 1, 12345 becomes 9999.
    // Text that is no number, or no text, gives 10 and not the lower limit.
    const std::pair<const char*, int> cases[] = {{"0", 1},    {"12345", 9999}, {"", 10},   {"abc", 10},
                                                 {"-7", 1},   {"9999", 9999},  {"1", 1},   {"250", 250}};
    for (const auto& [typed, stored] : cases) {
        g->MaxMessagesDownload->setText(typed);
        g->ReadAfterSave();
        EXPECT_EQ(block.login_download_max, stored) << "typed [" << typed << "]";
        // Filling again replaces what was typed by what was stored, so a typed 12345 now reads
        // 9999.
        g->Fill();
        EXPECT_EQ(StdStr(g->MaxMessagesDownload->text()), std::to_string(stored)) << typed;
    }
}

TEST_F(MessagePagesTest, TheAttachmentRadiosShowAndSetTheDeletionChoice) {
    // A value outside 0-2 shows the first radio.
    const std::pair<int, IRadioButton* ui::MessagePages::*> shown[] = {
        {0, &ui::MessagePages::DeleteRadio1},
        {1, &ui::MessagePages::DeleteRadio2},
        {2, &ui::MessagePages::DeleteRadio3},
        {7, &ui::MessagePages::DeleteRadio1}};
    // The table holds pointers to members, so the radio is looked up in g at each step.
    for (const auto& [value, radio] : shown) {
        Prefs().auto_delete_attachments = value;
        g->Fill();
        EXPECT_TRUE((g->*radio)->isChecked()) << value;
        // Each isChecked() counts as 0 or 1, so a sum of 1 means that one radio is ticked and the
        // others are not.
        int checked = g->DeleteRadio1->isChecked() + g->DeleteRadio2->isChecked() + g->DeleteRadio3->isChecked();
        EXPECT_EQ(checked, 1) << value;
    }
    // The loop above ended with the first radio ticked (value 7), so this one starts with the
    // second and comes back to the first last. Each step is then a real change.
    const std::pair<IRadioButton* ui::MessagePages::*, int> read[] = {
        {&ui::MessagePages::DeleteRadio2, 1}, {&ui::MessagePages::DeleteRadio3, 2}, {&ui::MessagePages::DeleteRadio1, 0}};
    for (const auto& [radio, value] : read) {
        (g->*radio)->setChecked(true);
        g->Read();
        EXPECT_EQ(Prefs().auto_delete_attachments, value);
    }
}

TEST_F(MessagePagesTest, TaskBarBoxesAndTheNamedBoxesComeAndGo) {
    TPreferences& p = Prefs();
    // Ones and zeros are mixed so that a box which ignores its value would show up.
    p.task_bar_main = 1;
    p.task_bar_messages2 = 0;
    p.task_bar_other = 0;
    p.reply_below = 1;
    p.allow_tabs = 0;
    p.double_click_open = 1;
    g->Fill();
    EXPECT_TRUE(g->MainTaskBar->isChecked());
    EXPECT_FALSE(g->MessagesTaskBar->isChecked());
    EXPECT_FALSE(g->OtherTaskBar->isChecked());
    EXPECT_TRUE(g->ReplyBelow->isChecked());
    EXPECT_FALSE(g->AllowTabs->isChecked());
    // Found by object name in the window, as it is for the change below.
    EXPECT_TRUE(w->findChild<ICheckBox*>("DoubleClickOpen")->isChecked());

    // Every box is turned to the opposite of what Fill showed, so a value that Read leaves out
    // keeps its old number and fails below.
    g->MainTaskBar->setChecked(false);
    g->MessagesTaskBar->setChecked(true);
    g->OtherTaskBar->setChecked(true);
    g->ReplyBelow->setChecked(false);
    g->AllowTabs->setChecked(true);
    w->findChild<ICheckBox*>("DoubleClickOpen")->setChecked(false);
    // Cleared first, so that the 1 found afterwards can only come from Read.
    p.task_bar_other_applied = 0;
    g->Read();
    EXPECT_EQ(p.task_bar_main, 0);
    // The braces make a list of one element: the hook ran once, with false.
    EXPECT_EQ(task_bar_changes, std::vector<bool>{false}) << "the main window's button follows";
    EXPECT_EQ(p.task_bar_messages2, 1);
    EXPECT_EQ(p.task_bar_other, 1);
    EXPECT_EQ(p.task_bar_other_applied, 1) << "applied to the other windows";
    EXPECT_EQ(p.reply_below, 0);
    EXPECT_EQ(p.allow_tabs, 1);
    EXPECT_EQ(p.double_click_open, 0);

    // Tab spacing has no control; reading keeps it within 1-64.
    for (auto [held, kept] : {std::pair{0, 1}, {-3, 1}, {4, 4}, {64, 64}, {65, 64}}) {
        p.tab_spacing = held;
        // 0 and 65 lie one step outside the limits and 64 on the upper one, so a limit that is off
        // by one fails here.
        g->Read();
        EXPECT_EQ(p.tab_spacing, kept) << held;
    }
}

TEST_F(MessagePagesTest, TheSaveToDiskBoxSwitchesBothCachesAndTheAttachmentControls) {
    TPreferences& p = Prefs();
    // Unticking by a click disables the attachment-copy controls at once.
    p.save_messages_to_disk = 1;
    g->Fill();
    EXPECT_TRUE(g->CacheAttachments->isEnabled());
    // A real click is needed: in Qt setChecked does not emit clicked, so a handler on that signal
    // would not run. No read or apply comes between the click and the checks.
    QTest::mouseClick(g->SaveMessagesToDisk, Qt::LeftButton);
    EXPECT_FALSE(g->SaveMessagesToDisk->isChecked());
    for (QWidget* c : {static_cast<QWidget*>(g->CacheAttachments), static_cast<QWidget*>(g->CacheAttachmentsTime),
                       static_cast<QWidget*>(g->DeleteAttachmentCopiesButton)})
        EXPECT_FALSE(c->isEnabled()) << StdStr(c->objectName());

    // The message cache follows the save box alone, while the download cache needs the box and
    // cache_attachments. With saving on and attachments off, the first is on and the second off.
    // The choice is 1 for saving and 2 for not saving.
    struct Case {
        bool save, cache_attachments;
        bool message_cache, download_cache;
        int choice;
    };
    const Case cases[] = {{false, true, false, false, 2}, {true, true, true, true, 1}, {true, false, true, false, 1},
                          {false, false, false, false, 2}};
    for (const Case& c : cases) {
        g->SaveMessagesToDisk->setChecked(c.save);
        // Set as a value and not through its box, because ReadAfterSave goes by the stored value
        // here.
        p.cache_attachments = c.cache_attachments;
        g->ReadAfterSave();
        EXPECT_EQ(p.save_messages_to_disk, c.save);
        EXPECT_EQ(MessageCacheEnabled(), c.message_cache) << c.save << c.cache_attachments;
        EXPECT_EQ(DownloadCacheEnabled(), c.download_cache) << c.save << c.cache_attachments;
        EXPECT_EQ(p.save_messages_to_disk_choice, c.choice);
        EXPECT_EQ(block.message_cache, c.choice) << "this computer keeps the choice";
    }
    // Switched on again, the cache writes its file at once.
    g->SaveMessagesToDisk->setChecked(true);
    // The last case left the cache off, so this call takes it from off to on.
    g->ReadAfterSave();
    EXPECT_TRUE(FileExists(MessageCacheFile("messages.dat")));
}

TEST_F(MessagePagesTest, DeletingAttachmentCopiesRemovesTheCachesFiles) {
    // Puts two complete downloads through the cache in the order it expects: begin, body begin,
    // data, end. The differing names keep them apart, so they fill slots 0 and 1.
    for (const char* name : {"a.bin", "b.bin"}) {
        DownloadCacheHeader key{name, 1, "&mid=5&cmd=msg_attachment", 0};
        std::string args = key.args, header = "HTTP/1.1 200 OK\r\nX-CRC: 77\r\n", body = "hello";
        DownloadCacheBegin(key, args);
        // The 77 is the same number as in the X-CRC header handed over at the end.
        DownloadCacheBodyBegin(key, 77, 0, false);
        DownloadCachePartial(key, body.data(), static_cast<int>(body.size()));
        DownloadCacheEnd(key, header, body);
    }
    // Without these checks the test could pass on files that were never written.
    ASSERT_TRUE(FileExists(DownloadCacheFile(0)));
    ASSERT_TRUE(FileExists(DownloadCacheFile(1)));
    ASSERT_TRUE(FileExists(DownloadCacheIndexFile()));
    // A run that has not read the index yet deletes the copies it lists too.
    DownloadCacheFree();

    // The delete button is disabled while the save box is off, and a disabled button ignores
    // clicks, so the box is ticked and the controls are switched on first.
    g->SaveMessagesToDisk->setChecked(true);
    g->SetSaveMessagesToDisk(true);
    QTest::mouseClick(g->DeleteAttachmentCopiesButton, Qt::LeftButton);
    // Each download has a body file and a header file, and both must go along with the index.
    for (const std::string& f : {DownloadCacheFile(0), DownloadCacheHeaderFile(0), DownloadCacheFile(1),
                                 DownloadCacheHeaderFile(1), DownloadCacheIndexFile()})
        EXPECT_FALSE(FileExists(f)) << f;
    ASSERT_EQ(TMain_Menu::ok_messages1().size(), 1u);
    EXPECT_EQ(TMain_Menu::ok_messages1()[0].text, "Attachment copies deleted");
}

TEST_F(MessagePagesTest, TheFixedWidthFontControlsAreUsableAfterAClickWithNoneTicked) {
    // Disabled by hand, so that finding them enabled later proves the click did it.
    for (QWidget* c : {static_cast<QWidget*>(g->FontLabel2), static_cast<QWidget*>(g->FontSizeLabel2),
                       static_cast<QWidget*>(g->FontName2), static_cast<QWidget*>(g->FontSize2)})
        c->setEnabled(false);
    // Ticked beforehand because the click toggles it: afterwards none of the three boxes is
    // ticked.
    g->IMFixedFont->setChecked(true);
    g->DiscFixedFont->setChecked(false);
    g->DataFixedFont->setChecked(false);
    QTest::mouseClick(g->IMFixedFont, Qt::LeftButton);
    EXPECT_FALSE(g->IMFixedFont->isChecked());
    for (QWidget* c : {static_cast<QWidget*>(g->FontLabel2), static_cast<QWidget*>(g->FontSizeLabel2),
                       static_cast<QWidget*>(g->FontName2), static_cast<QWidget*>(g->FontSize2)})
        EXPECT_TRUE(c->isEnabled()) << StdStr(c->objectName());
}

TEST_F(MessagePagesTest, AFontChoiceIsKeptOnThisComputerAndRebuildsTheDetails) {
    g->Fill();
    const int twelve = g->FontSize->findText("12");
    // findText gives -1 when there is no such entry, and setting that index would clear the
    // choice.
    ASSERT_GE(twelve, 0);
    g->FontSize->setCurrentIndex(twelve);
    // Cleared so that a true value afterwards comes from ReadAfterSave. The second half of the
    // test clears it again for the same reason.
    w->state.refill_details = false;
    int repaints = 0;
    // This must be a copy. A reference to the hook would see the wrapper assigned below, which
    // would then call itself without end.
    const std::function<void()> window_repaint = TMain_Menu::FriendListsRepaintHook();
    TMain_Menu::FriendListsRepaintHook() = [&repaints, window_repaint] {
        repaints++;
        if (window_repaint) window_repaint();
    };
    g->ReadAfterSave();
    // Put back before the checks, because the wrapper refers to a local counter that ends with the
    // test.
    TMain_Menu::FriendListsRepaintHook() = window_repaint;
    EXPECT_EQ(block.font_size, 12);
    EXPECT_TRUE(w->state.refill_details);
    EXPECT_EQ(repaints, 1) << "the friend lists are drawn again";
    g->Fill();
    EXPECT_EQ(StdStr(g->FontSize->currentText()), "12") << "filled again from this computer's block";
    w->state.refill_details = false;
    // The boxes still show the stored 12, so this read finds no difference.
    g->ReadAfterSave();
    EXPECT_FALSE(w->state.refill_details) << "unchanged fonts leave the details alone";
}

TEST_F(MessagePagesTest, BoxesLeftAsFilledStoreNoFontWhereNoneWasStored) {
    // Nothing stored: the boxes show the defaults, which an apply must not take as a choice.
    ASSERT_TRUE(block.font_name.empty() && block.fixed_font_name.empty());
    // Saved fonts are held here as well as in the block, so both must be empty for Fill to fall
    // back to the defaults.
    PreferencesFonts() = {};
    g->Fill();
    w->state.refill_details = false;
    g->ReadAfterSave();
    EXPECT_FALSE(w->state.refill_details);
    EXPECT_TRUE(block.font_name.empty());
    EXPECT_TRUE(block.fixed_font_name.empty());
    EXPECT_TRUE(PreferencesFonts().name2.empty());
}

TEST_F(MessagePagesTest, EditsStandInTheirCaptionsAndTheLinksOpenTheirPages) {
    // Qt may put off laying out widgets until they are shown, and this test compares positions, so
    // the window is shown before the captions are made.
    w->show();
    g->CreateCaptions();
    const std::pair<ICheckBox*, IEdit*> pairs[] = {{g->AutoDelRead, g->AutoDelReadTime},
                                                   {g->AutoDelSent, g->AutoDelSentTime},
                                                   {g->AutoDelTrash, g->AutoDelTrashTime},
                                                   {g->CacheAttachments, g->CacheAttachmentsTime},
                                                   {g->RemoveFriendMessages, g->RemoveFriendMessagesTime},
                                                   {g->HideAgedFriends, g->HideAgedFriendsTime}};
    for (const auto& [box, edit] : pairs) {
        const std::string caption = StdStr(box->text());
        // The box draws the whole caption with a run of blanks where "%s" stood, and the edit lies
        // over that gap.
        EXPECT_EQ(caption.find("%s"), std::string::npos) << caption;
        EXPECT_NE(caption.find("   "), std::string::npos) << "blanks hold the edit's place: " << caption;
        // x() counts from the parent's left edge, so the comparisons below mean something only
        // when both controls have the same parent.
        EXPECT_EQ(edit->parentWidget(), box->parentWidget());
        EXPECT_GT(edit->x(), box->x() + 20) << caption;
        EXPECT_LT(edit->x() + edit->width(), box->x() + box->width()) << "the caption goes on after the edit";
    }
    // A link opens its page, the tree following.
    const std::pair<ILabel*, const char*> links[] = {
        {g->Label16, "IMDeletingTab"}, {g->Label1, "IMViewingTab"}, {g->Label17, "IMMiscTab"},
        {g->Label15, "MessagesSendingTab"}};
    for (const auto& [label, page] : links) {
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_EQ(w->MainTab->ActivePage(), Sheet(page)) << page;
    }
}

TEST_F(MessagePagesTest, TheColourGroupShowsTheAppliedSchemeAndItsRestoreAsks) {
    ktest::TempDir dir;
    // Two schemes, the second marked with an asterisk as the applied one. Marking the second shows
    // that the box does not simply start at its first entry.
    ASSERT_TRUE(ktest::write_file(dir.file("s.txt"), "name Mine\ncolors 1 2 3\n*name Second\ncolors 4 5 6\n"));
    ColorSchemeInit(dir.file("s.txt"), dir.file("none"));
    g->Fill();
    ASSERT_EQ(g->ColorCombo1->count(), static_cast<int>(ColorSchemesApplied().size()));
    EXPECT_EQ(StdStr(g->ColorCombo1->currentText()), "Second") << "the applied scheme is the one shown";
    EXPECT_FALSE(ColorSchemeApply()) << "an apply without a change changes nothing";

    std::vector<std::string> asked;
    // Answers the question in place of a dialog, which would otherwise wait for a user. The 2
    // stands for cancel here, and the text is kept for the checks below.
    SetModalHook([&asked](const ModalQuestion& q) {
        asked.push_back(q.text);
        return ModalAnswer{2, ""};
    });
    QTest::mouseClick(g->ColorRestoreDefaultsButton, Qt::LeftButton);
    // The hook refers to the local list, so it is taken away before that list ends.
    SetModalHook(nullptr);
    EXPECT_EQ(StdStr(g->ColorCombo1->currentText()), "Second") << "a cancelled question restores nothing";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("restore all the default color schemes"), std::string::npos) << asked[0];
    // TearDown has no call that resets the colour schemes, so the test does it itself.
    ColorSchemeReset();
}

TEST_F(MessagePagesTest, ATranslatedCaptionPutsItsEditWhereTheTranslationHasIt) {
    LangReset();
    lang_init();
    lang_set_host("h,1");
    // The English caption with its "%s" is the key, and the translation follows the colon. The
    // bytes c3 b6 are an o with umlaut in UTF-8. The "s" after them is no hex digit, so it ends
    // the escape; a letter from a to f there would be read as part of it.
    lang_add_data("xlt_name Deutsch\r\nxlt_version 1\r\n"
                  "xlt Automatically Delete Read Messages After %s days:Nach %s Tagen gelesene Nachrichten l\xc3\xb6schen\r\n");
    g->CreateCaptions();
    const std::string caption = StdStr(g->AutoDelRead->text());
    // rfind with position 0 looks at the start only, so this tests what the caption begins with.
    EXPECT_EQ(caption.rfind("Nach ", 0), 0u) << caption;
    EXPECT_NE(caption.find(" Tagen gelesene Nachrichten l\xc3\xb6schen"), std::string::npos) << caption;
    // In German just the five characters "Nach " stand before the edit, against 41 in English,
    // which is why a gap of more than 50 pixels is expected below.
    const int before = g->AutoDelReadTime->x();
    // The English caption has more words before the edit, so it stands further right.
    LangReset();
    lang_init();
    // A second call has to start from the original caption. The text now in the box has lost its
    // "%s", so nothing in it would say where the edit belongs.
    g->CreateCaptions();
    EXPECT_GT(g->AutoDelReadTime->x(), before + 50);
    EXPECT_EQ(StdStr(g->AutoDelRead->text()).rfind("Automatically Delete Read Messages After ", 0), 0u);
    // Translations are shared by the whole process, so none may be left for the next test.
    LangReset();
}

}  // namespace
