// The status, attention, talk and chat-room pages on the offscreen
// preferences window: the controls' names match the registered values, the
// controls with rules of their own fill and read back with their fallbacks
// and clamps, the sound controls follow "Play sound", the notify buttons
// name their level and their menu stores a choice at once, the edit boxes
// stand inside their translated captions, and the sounds download keeps to
// the sounds folder against socat peers serving piles of a real kestrumsvr.
#include "../recorded.h"
#include "../net/net_support.h"
#include "app.h"
#include "core/files.h"
#include "core/folders.h"
#include "core/lang.h"
#include "core/local_prefs.h"
#include "core/paths.h"
#include "core/pile.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/sound.h"
#include "core/main_calls.h"
#include "forms/layout.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "platform/fake/sound_fake.h"
#include "testsupport.h"
#include "ui/common/ClientContext.h"
#include "ui/main/MivraMain.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/prefs/PrefsAttention.h"

#include <QApplication>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace cl;

namespace {

class AttentionPagesTest : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        PrefsReset();
        cltest::Posts().clear();
        TMain_Menu::SetLocalPrefsBlock(&block);
        window = ui::PreferencesWindow();
        pages = ui::AttentionPagesOf(window);
        ASSERT_NE(pages, nullptr);
    }
    void TearDown() override {
        ui::FreePreferencesWindow();
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        cltest::Posts().clear();
        PrefsReset();
    }
    template <class W>
    W* Control(const char* name) {
        return window->findChild<W*>(name);
    }
    static std::string Text(const QAbstractButton* b) { return StdStr(b->text()); }
    local_prefs block;
    ui::TPreferencesForm* window = nullptr;
    ui::AttentionPages* pages = nullptr;
};

TEST_F(AttentionPagesTest, EveryRegisteredValueOfThesePagesHasAControlOfItsKindAndName) {
    const char* checks[] = {"SetIdleOnFullScreen",   "OfflineIdleOn",          "LowPriorityInfoCheck",
                            "NormalPriorityInfoCheck", "HighPriorityInfoCheck", "LowPrioritySound",
                            "ShowTalkFeature",       "TalkTranscripts",        "AutoAcceptTalkRequests",
                            "DoubleClickMakesTalkRequest", "TalkShowTyping",   "ChatTranscripts",
                            "ChatDockManualOpened",  "ChatDockAutoOpened"};
    const char* ints[] = {"OfflineTime", "LowPriorityInfoTime", "NormalPriorityInfoTime", "HighPriorityInfoTime"};
    for (const char* name : checks) {
        bool registered = false;
        for (const CheckEntry& e : Prefs().check_list) registered |= e.control == name;
        EXPECT_TRUE(registered) << name;
        EXPECT_NE(Control<ICheckBox>(name), nullptr) << name;
    }
    for (const char* name : ints) {
        bool registered = false;
        for (const IntEntry& e : Prefs().int_list) registered |= e.control == name;
        EXPECT_TRUE(registered) << name;
        EXPECT_NE(Control<IEdit>(name), nullptr) << name;
    }
    // The window's page rules find these by name.
    for (const char* name : {"IdleCheck", "ChatTranscripts", "TalkTranscripts"})
        EXPECT_NE(Control<ICheckBox>(name), nullptr) << name;
    for (const char* name : {"IdleTime", "OfflineTime"}) EXPECT_NE(Control<IEdit>(name), nullptr) << name;
    EXPECT_NE(Control<ILabel>("AttMiscLabel"), nullptr);
    // A caption the window hides takes its line of edit boxes along.
    QWidget* line = pages->IdleCheck->parentWidget();
    const std::vector<QWidget*> idle = {pages->IdleCheck, pages->IdleTime};
    for (QWidget* w : idle) w->hide();
    EXPECT_TRUE(line->isHidden());
    for (QWidget* w : idle) w->show();
    EXPECT_FALSE(line->isHidden());
    EXPECT_FALSE(pages->IdleTime->isHidden());
}

TEST_F(AttentionPagesTest, TypedNumbersReadBackWithTheirFallbacksAndClamps) {
    pages->Fill();
    struct Case {
        const char* control;
        const char* typed;
        int want;
        std::function<int()> stored;
    };
    const std::vector<Case> cases = {
        {"BaseSize", "9", 5, [] { return Prefs().icon_base; }},
        {"BaseSize", "0", 1, [] { return Prefs().icon_base; }},
        {"FullSize", "-3", 0, [] { return Prefs().icon_full; }},
        {"FullSize", "31", 30, [] { return Prefs().icon_full; }},
        {"IconSpeed", "", 1, [] { return Prefs().icon_speed; }},
        {"IconSpeed", "51", 50, [] { return Prefs().icon_speed; }},
        {"IdleTime", "0", 1, [] { return Prefs().idle_time; }},
        {"IdleTime", "5000", 999, [] { return Prefs().idle_time; }},
        {"IdleTime", "ten", 1, [] { return Prefs().idle_time; }},
        {"IdleTime", "25", 25, [] { return Prefs().idle_time; }},
        {"sound_repeat", "", 5, [this] { return block.sound_repeat_seconds; }},
        {"sound_repeat", "0", 1, [this] { return block.sound_repeat_seconds; }},
        {"sound_times", "-2", 0, [this] { return block.sound_repeat_times; }},
        {"sound_times", "x", 5, [this] { return block.sound_repeat_times; }},
        {"sound_repeat2", "", 60, [this] { return block.sound_repeat_after; }},
        {"sound_repeat2", "-1", 1, [this] { return block.sound_repeat_after; }},
        {"sound_repeat2", "90", 90, [this] { return block.sound_repeat_after; }},
    };
    for (const Case& c : cases) {
        Control<IEdit>(c.control)->setText(QStr(c.typed));
        pages->Read();
        EXPECT_EQ(c.stored(), c.want) << c.control << " typed [" << c.typed << "]";
    }
}

TEST_F(AttentionPagesTest, RadioSetsShowTheirValueAndReadBack) {
    // The corner of the extra icon: an unknown value shows the top left and reads back as 0.
    const std::vector<std::pair<int, const char*>> corners = {
        {7, "TopLeft"}, {0, "TopLeft"}, {1, "TopRight"}, {2, "BottomLeft"}, {3, "BottomRight"}};
    for (const auto& [pos, radio] : corners) {
        Prefs().icon_pos = pos;
        pages->Fill();
        EXPECT_TRUE(Control<IRadioButton>(radio)->isChecked()) << pos;
        pages->Read();
        EXPECT_EQ(Prefs().icon_pos, pos == 7 ? 0 : pos);
    }
    for (int action = 0; action < 3; action++) {
        Prefs().low_priority_action = action;
        pages->Fill();
        EXPECT_TRUE((std::vector<IRadioButton*>{pages->LowPriorityFlash, pages->LowPriorityColor,
                                                pages->LowPriorityNothing}[action])
                        ->isChecked());
        Prefs().low_priority_action = 9;
        pages->Read();
        EXPECT_EQ(Prefs().low_priority_action, action);
    }
    // The alert radios: flashing shows the flag, popup its inverse; the sets stay apart.
    Prefs().flashing_alert = 0;
    Prefs().icon_pos = 2;
    pages->Fill();
    EXPECT_TRUE(pages->PopupRadio->isChecked());
    EXPECT_FALSE(pages->FlashingRadio->isChecked());
    pages->FlashingRadio->click();
    EXPECT_TRUE(pages->BottomLeft->isChecked());
    pages->Read();
    EXPECT_EQ(Prefs().flashing_alert, 1);
    EXPECT_EQ(Prefs().icon_pos, 2);
}

TEST_F(AttentionPagesTest, SoundChoicesComeFromAndGoToThisComputersBlock) {
    block.play_sound = 1;
    block.sound_file = "/tmp/own/typed.wav";
    block.beep_speaker = 0;
    block.sound_repeat_seconds = 7;
    block.sound_repeat_times = 3;
    block.sound_repeat_after = 120;
    block.sound_when_idle = 1;
    pages->Fill();
    EXPECT_EQ(StdStr(pages->sound_filename->text()), "/tmp/own/typed.wav");
    EXPECT_EQ(StdStr(pages->sound_repeat->text()), "7");
    EXPECT_EQ(StdStr(pages->sound_times->text()), "3");
    EXPECT_EQ(StdStr(pages->sound_repeat2->text()), "120");
    EXPECT_TRUE(pages->repeat_sound_when_idle->isChecked());

    // Testing plays what is typed, before any apply; the speaker box asks for the beep.
    platform::FakeSound sound;
    platform::set_sound(&sound);
    pages->sound_filename->setText("/tmp/other/new.wav");
    pages->TestSoundButton->click();
    pages->InternalSpeaker->setChecked(true);
    pages->TestSoundButton->click();
    platform::set_sound(nullptr);
    ASSERT_EQ(sound.plays.size(), 2u);
    EXPECT_EQ(sound.plays[0].file, "/tmp/other/new.wav");
    EXPECT_EQ(sound.plays[1].file, "");
    EXPECT_EQ(block.sound_file, "/tmp/own/typed.wav") << "nothing stored before the apply";

    pages->play_sound->setChecked(false);
    pages->repeat_sound_when_idle->setChecked(false);
    pages->Read();
    EXPECT_EQ(block.play_sound, 0);
    EXPECT_EQ(block.sound_file, "/tmp/other/new.wav");
    EXPECT_EQ(block.beep_speaker, 1);
    EXPECT_EQ(block.sound_when_idle, 0);

    // Without an account's block the read leaves the sound choices alone.
    TMain_Menu::SetLocalPrefsBlock(nullptr);
    pages->sound_repeat->setText("44");
    pages->Read();
    EXPECT_EQ(block.sound_repeat_seconds, 7);
}

TEST_F(AttentionPagesTest, SoundControlsFollowPlaySoundAndIconControlsFollowTheExtraIcon) {
    const std::vector<QWidget*> sound = {pages->sound_filename, pages->InternalSpeaker, pages->SoundBrowse,
                                         pages->SoundLabel,     pages->rtext2,          pages->rlabel4,
                                         pages->sound_repeat,   pages->sound_repeat2,   pages->sound_times,
                                         pages->repeat_sound_when_idle};
    block.play_sound = 0;
    pages->Fill();
    for (QWidget* w : sound) EXPECT_FALSE(w->isEnabled()) << StdStr(w->objectName());
    EXPECT_TRUE(pages->TestSoundButton->isEnabled());
    pages->play_sound->click();
    for (QWidget* w : sound) EXPECT_TRUE(w->isEnabled()) << StdStr(w->objectName());
    pages->play_sound->click();
    for (QWidget* w : sound) EXPECT_FALSE(w->isEnabled()) << StdStr(w->objectName());

    const std::vector<QWidget*> icon = {pages->IconPanel, pages->TopLeft, pages->TopRight, pages->BottomLeft,
                                        pages->BottomRight, pages->BaseSize, pages->FullSize, pages->IconSpeed,
                                        pages->ilabel1, pages->ilabel2, pages->ilabel3};
    Prefs().extra_icon = 1;
    pages->Fill();
    for (QWidget* w : icon) EXPECT_TRUE(w->isEnabled()) << StdStr(w->objectName());
    pages->ExtraIcon->click();
    for (QWidget* w : icon) EXPECT_FALSE(w->isEnabled()) << StdStr(w->objectName());
    pages->MainIcon->click();  // the main-window box asks the extra icon's state too
    for (QWidget* w : icon) EXPECT_FALSE(w->isEnabled()) << StdStr(w->objectName());
    pages->Read();
    EXPECT_EQ(Prefs().extra_icon, 0);
}

TEST_F(AttentionPagesTest, NotifyButtonsNameTheirLevelAndTheirMenuStoresAChoiceAtOnce) {
    const std::vector<std::pair<int, const char*>> levels = {
        {0, "Notify (All Messages) >>"}, {1, "Notify (Normal/High) >>"}, {2, "Notify (High) >>"},
        {3, "Notify (None) >>"},         {-4, "Notify (None) >>"}};
    for (const auto& [level, caption] : levels) {
        Prefs().message_notify_priority = level;
        Prefs().message_notify_priority_fs = 0;
        pages->DoNotifyButtonCaption();
        EXPECT_EQ(Text(pages->NotifyButton), caption);
        EXPECT_EQ(Text(pages->NotifyButtonFS), "Notify (All Messages) >>");
    }

    Prefs().message_notify_priority = 0;
    Prefs().message_notify_priority_fs = 3;
    Prefs().message_inform_priority_fs = 0;
    // The choices act only for a logged-in user while tray commands may act.
    TLogin::self().LoggedIn = TLogin::self().TrayCommandsEnabled = TLogin::self().ShellReady = true;
    pages->NotifyButtonMouseDown(true);
    std::vector<MMenuItem*> items = MenuItems(SharedPopupMenu());
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[3]->Caption(), "Don't inform me about new messages");
    EXPECT_TRUE(items[3]->isChecked());
    EXPECT_TRUE(items[4]->IsSeparator());
    EXPECT_TRUE(items[6]->isChecked()) << "inform level 0: normal alert methods";
    EXPECT_FALSE(items[5]->isChecked());
    items[2]->trigger();  // only high priority messages
    EXPECT_EQ(Prefs().message_notify_priority_fs, 2);
    EXPECT_EQ(Prefs().message_notify_priority, 0);
    EXPECT_EQ(Text(pages->NotifyButtonFS), "Notify (High) >>");
    ASSERT_EQ(cltest::Posts().size(), 1u);
    EXPECT_NE(cltest::Posts()[0].find("cmd=cmd_set_prefs"), std::string::npos);

    pages->NotifyButtonMouseDown(false);
    items = MenuItems(SharedPopupMenu());
    ASSERT_EQ(items.size(), 9u);
    items[8]->trigger();  // the low-priority alert method for all messages
    EXPECT_EQ(Prefs().message_inform_priority, 2);
    EXPECT_EQ(cltest::Posts().size(), 2u);
    items = MenuItems(SharedPopupMenu());
    items[0]->trigger();  // the level it had: nothing changes, nothing is sent
    EXPECT_EQ(cltest::Posts().size(), 2u);
    TLogin::self().LoggedIn = TLogin::self().TrayCommandsEnabled = TLogin::self().ShellReady = false;
}

// The sound file row: the browse button at its caption's width (a longer
// translation widens it), the name box ending 5 pixels before it.
TEST_F(AttentionPagesTest, TheSoundFileBoxEndsBeforeItsBrowseButton) {
    window->resize(700, 600);
    window->show();
    for (const char* translation : {"", "xlt Browse:Durchsuchen der Dateien\r\n"}) {
        SCOPED_TRACE(translation);
        lang_set_data(translation);
        window->DoLang(0);
        ASSERT_TRUE(window->FocusPage("Getting Attention - Sound"));
        QApplication::processEvents();
        EXPECT_EQ(pages->SoundBrowse->width(), ButtonWidth(pages->SoundBrowse));
        EXPECT_EQ(pages->SoundBrowse->x() - (pages->sound_filename->x() + pages->sound_filename->width()), 5);
        EXPECT_GT(pages->sound_filename->width(), 20);
        if (*translation) {
            EXPECT_EQ(Text(pages->SoundBrowse), "Durchsuchen der Dateien");
        }
    }
    lang_set_data("");
}

TEST_F(AttentionPagesTest, EditBoxesStandInsideTheirTranslatedCaptions) {
    lang_set_data(
        "xlt Other Users See You As Idle After %s minutes of inactivity:Nach %s Minuten Ruhe untaetig\r\n"
        "xlt Repeat sound every %s seconds for up to %s times:Alle %s Sekunden, hoechstens %s Mal\r\n");
    pages->CreateCaptions();
    lang_set_data("");
    const std::string idle = Text(pages->IdleCheck);
    EXPECT_EQ(idle.find("%s"), std::string::npos);
    EXPECT_EQ(idle.rfind("Nach ", 0), 0u) << idle;
    EXPECT_NE(idle.find(" Minuten Ruhe untaetig"), std::string::npos) << idle;
    EXPECT_GT(pages->IdleTime->x(), pages->IdleCheck->x() + 20);
    EXPECT_LT(pages->IdleTime->geometry().right(), pages->IdleCheck->geometry().right());
    const std::string repeat = StdStr(pages->rtext2->text());
    EXPECT_EQ(repeat.rfind("Alle ", 0), 0u) << repeat;
    EXPECT_GT(pages->sound_times->x(), pages->sound_repeat->geometry().right());
    // Without a translation the English format, without the design caption's comma.
    pages->CreateCaptions();
    const std::string english = StdStr(pages->rtext2->text());
    EXPECT_EQ(english.rfind("Repeat sound every ", 0), 0u);
    EXPECT_EQ(english.back(), 's') << english;
}

// ---- The sounds download.

// A pile as kestrumsvr makes it of the files in a folder.
std::string MakePile(const ktest::TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string folder = dir.file("F");
    ktest::remove_tree(folder);
    mkdir(folder.c_str(), 0700);
    for (const auto& [name, bytes] : files) ktest::write_file(folder + "/" + name, bytes);
    ktest::RunOptions in_dir;
    in_dir.cwd = dir.path();
    ktest::RunResult made = ktest::run_program({ktest::bin_path("kestrumsvr"), "-pile", "s.pile", "F"}, in_dir);
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    return ktest::read_file(dir.file("s.pile"));
}

// A pile entry written by hand: the 80-byte header, then the bytes.
std::string Entry(const std::string& name, const std::string& bytes) {
    std::string header = name + " " + std::to_string(bytes.size());
    header.resize(kPileHeaderSize, '\0');
    return header + bytes;
}

TEST(DownloadedSounds, OnlySoundsWithinTheLimitsAreUnpackedAndNoneReplaced) {
    ktest::TempDir dir;
    const std::string sounds = dir.file("sounds");
    const std::string pile = MakePile(dir, {{"ding.wav", "RIFF-ding"}, {"x.so", "\x7f" "ELF"}, {"Gong.WAV", "gong"}});
    EXPECT_EQ(ui::SaveDownloadedSounds(pile, sounds), 0);
    EXPECT_EQ(ktest::read_file(sounds + "/ding.wav"), "RIFF-ding");
    EXPECT_EQ(ktest::read_file(sounds + "/Gong.WAV"), "gong");
    EXPECT_FALSE(ktest::file_exists(sounds + "/x.so"));
    EXPECT_EQ(ktest::read_file(sounds + "/sounds.dat"), pile) << "the bundle stays on disk";

    // A sound that exists is kept as it is.
    ktest::write_file(sounds + "/ding.wav", "mine");
    EXPECT_EQ(ui::SaveDownloadedSounds(MakePile(dir, {{"ding.wav", "theirs"}}), sounds), 0);
    EXPECT_EQ(ktest::read_file(sounds + "/ding.wav"), "mine");

    // At most 100 files.
    std::string many;
    for (int i = 0; i < 101; i++) many += Entry("s" + std::to_string(i) + ".wav", "x");
    ktest::TempDir d2;
    EXPECT_EQ(ui::SaveDownloadedSounds(many, d2.path()), 0);
    EXPECT_TRUE(ktest::file_exists(d2.file("s99.wav")));
    EXPECT_FALSE(ktest::file_exists(d2.file("s100.wav")));

    // At most 10 MB in all.
    const std::string six_mb(6 * 1024 * 1024, 'a');
    ktest::TempDir d3;
    EXPECT_EQ(ui::SaveDownloadedSounds(Entry("a.wav", six_mb) + Entry("b.wav", six_mb) + Entry("c.wav", "small"),
                                       d3.path()),
              0);
    EXPECT_TRUE(ktest::file_exists(d3.file("a.wav")));
    EXPECT_FALSE(ktest::file_exists(d3.file("b.wav")));
    EXPECT_TRUE(ktest::file_exists(d3.file("c.wav")));
}

TEST(DownloadedSounds, ABundleThatCannotBeWrittenOrUnpackedIsReported) {
    ktest::TempDir dir;
    // The folder's name is taken by a file: the bundle cannot be written.
    ktest::write_file(dir.file("sounds"), "a file");
    EXPECT_EQ(ui::SaveDownloadedSounds(Entry("a.wav", "x"), dir.file("sounds")), 1);
    // An entry longer than what follows it.
    std::string cut = Entry("a.wav", "0123456789");
    cut.resize(cut.size() - 4);
    EXPECT_EQ(ui::SaveDownloadedSounds(cut, dir.file("other")), 2);
    EXPECT_FALSE(ktest::file_exists(dir.file("other/a.wav")));
}

// The window's download against a socat peer: one reply, then the peer ends.
class SoundsDownload : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        if (nettest::which("socat").empty()) GTEST_FAIL() << ktest::missing_tools({"socat"});
        platform::make_private_folder(GetPath());
        PrefsReset();
        // No language yet: an earlier test's login may have loaded one.
        lang_free_current();
        context = std::make_unique<ui::ClientContext>(ui::CurrentContext());
        main = std::make_unique<ui::TMainForm>(*context);
        window = ui::PreferencesWindow();
        pages = ui::AttentionPagesOf(window);
    }
    void TearDown() override {
        ui::FreePreferencesWindow();
        main.reset();
        PrefsReset();
    }
    // Serves the reply once; false when the peer did not start.
    bool Serve(const std::string& reply) {
        const std::string file = dir.file("reply" + std::to_string(peers.size()));
        ktest::write_file(file, reply);
        peers.push_back(std::make_unique<nettest::Peer>());
        if (!nettest::socat_script(*peers.back(), "head -1 > " + dir.file("request") + "; cat " + file))
            return false;
        main->SetMivraHost("127.0.0.1", peers.back()->port, proxy_settings{}, nettest::manager_settings(false));
        return true;
    }
    static std::string Reply(const std::string& extra_headers, const std::string& body) {
        return "HTTP/1.1 200 OK\r\nServer: Kestrum 2.6k\r\n" + extra_headers +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    // Presses the button and waits for the reply.
    bool Download() {
        pages->DownloadSoundsButton->click();
        EXPECT_FALSE(pages->DownloadSoundsButton->isEnabled());
        EXPECT_EQ(Panel(0), "Downloading New Sounds");
        return nettest::pump_until([&] { return pages->sounds_replies > 0; }, 30000);
    }
    std::string Panel(std::size_t i) const {
        return window->status->Panels().size() > i ? window->status->Panels()[i].text : "";
    }
    std::string Sounds() const { return FilePath("sounds"); }
    ktest::TempDir dir;
    std::vector<std::unique_ptr<nettest::Peer>> peers;
    std::unique_ptr<ui::ClientContext> context;
    std::unique_ptr<ui::TMainForm> main;
    ui::TPreferencesForm* window = nullptr;
    ui::AttentionPages* pages = nullptr;
};

TEST_F(SoundsDownload, ABundleGoesToTheSoundsFolderWithOnlyItsSounds) {
    ASSERT_TRUE(Serve(Reply("XMivraFile: sounds.dat\r\n", MakePile(dir, {{"ding.wav", "RIFF"}, {"x.so", "ELF"}}))));
    ASSERT_TRUE(Download());
    EXPECT_EQ(ktest::read_file(dir.file("request")).rfind("GET /sounds/.dat", 0), 0u)
        << "no language: an empty name in the path";
    EXPECT_EQ(Panel(0), "Downloaded New Sounds");
    EXPECT_EQ(Panel(1), "Click Browse to choose a new sound");
    EXPECT_EQ(ktest::read_file(Sounds() + "/ding.wav"), "RIFF");
    EXPECT_FALSE(ktest::file_exists(Sounds() + "/x.so"));
    EXPECT_FALSE(ktest::file_exists(FilePath("x.so")));
    EXPECT_FALSE(pages->DownloadSoundsButton->isEnabled()) << "done: the button stays off";
}

TEST_F(SoundsDownload, AMessageInsteadOfAFileIsShownAndTheButtonServesAgain) {
    ASSERT_TRUE(Serve(Reply("", "No sounds for this language")));
    ASSERT_TRUE(Download());
    EXPECT_EQ(Panel(1), "*No sounds for this language");
    EXPECT_TRUE(pages->DownloadSoundsButton->isEnabled());
    EXPECT_FALSE(ktest::file_exists(Sounds() + "/sounds.dat"));
}

TEST_F(SoundsDownload, NoReplyLeavesTheButtonUsable) {
    ASSERT_TRUE(Serve(""));
    ASSERT_TRUE(Download());
    EXPECT_TRUE(pages->DownloadSoundsButton->isEnabled());
    EXPECT_NE(Panel(0), "Downloaded New Sounds");
    EXPECT_FALSE(ktest::file_exists(Sounds() + "/sounds.dat"));
}

TEST_F(SoundsDownload, ABundleThatCannotBeSavedOrUnpackedLeavesTheButtonUsable) {
    ktest::write_file(Sounds(), "a file where the folder goes");
    ASSERT_TRUE(Serve(Reply("XMivraFile: sounds.dat\r\n", Entry("a.wav", "x"))));
    ASSERT_TRUE(Download());
    EXPECT_EQ(Panel(1), "*Failed to save new sounds");
    EXPECT_TRUE(pages->DownloadSoundsButton->isEnabled());

    RemoveFile(Sounds());
    pages->sounds_replies = 0;
    std::string cut = Entry("a.wav", "0123456789");
    cut.resize(cut.size() - 4);
    ASSERT_TRUE(Serve(Reply("XMivraFile: sounds.dat\r\n", cut)));
    ASSERT_TRUE(Download());
    EXPECT_EQ(Panel(1), "*Failed to extract new sounds");
    EXPECT_TRUE(pages->DownloadSoundsButton->isEnabled());
    EXPECT_FALSE(ktest::file_exists(Sounds() + "/a.wav"));
}

// The probe's run, as a shell or a test harness sees it.
TEST_F(SoundsDownload, TheProbeReportsThePathAndBothPanels) {
    ASSERT_TRUE(Serve(Reply("XMivraFile: sounds.dat\r\n", MakePile(dir, {{"ding.wav", "RIFF"}, {"x.so", "ELF"}}))));
    ktest::TempDir data;
    ktest::RunOptions env;
    env.env["XDG_DATA_HOME"] = data.path();
    env.timeout = std::chrono::seconds(40);
    ktest::RunResult r = ktest::run_program(
        {ktest::bin_path("mivra-probe"), "sounds", "127.0.0.1", std::to_string(peers.back()->port)}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "GET /sounds/.dat\nstatus Downloaded New Sounds\nstatus2 Click Browse to choose a new sound\n");
    EXPECT_TRUE(ktest::file_exists(data.file("Kestrum/sounds/ding.wav")));
    EXPECT_FALSE(ktest::file_exists(data.file("Kestrum/sounds/x.so")));
}

}  // namespace
