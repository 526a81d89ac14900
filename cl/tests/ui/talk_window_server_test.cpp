// The private talk window against a real server: its lines go out with a
// new this_id each and come back once, a second fetch shows nothing twice,
// and a lost talk offers the reconnect.
#include "controller_env.h"
#include "core/args.h"
#include "core/reply.h"
#include "forms/qtext.h"
#include "ui/main/MivraMain.h"
#include "ui/talk/MivraTalk.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace cl;

namespace {

// Runs a real talk between two users: user1 acts through the client's talk window, user2 through
// curl requests carrying his own session token. OpenTalk has to come first in each test, since it
// starts the server, logs both users in, opens the talk and fills tid and user2_tok. It returns
// null when the login or the talk fails, so the tests assert on the window before using it.
// Replies arrive only while events are pumped, which is why the tests wait on the window's flags
// and line lists.
class TalkWindowOnServer : public cltest::ControllerOnServer {
protected:
    // user1 logged in, talking with user2: the window, or null.
    TTalk* OpenTalk() {
        EXPECT_EQ(nettest::start_server_with_user1(server), "");
        auto made = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"),
                                        "-set_user", "user2", "pw2"});
        EXPECT_EQ(made.status, 0) << made.err;
        auto uid = ktest::run_program(
            {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-uid", "user2"});
        const size_t at = uid.out.find("user-id=");
        // The number starts 8 characters on, after "user-id=", so "user-id=12" gives 12. A missing
        // label gives 0, which the next check reports with the program's output.
        const int user2 = at == std::string::npos ? 0 : std::atoi(uid.out.c_str() + at + 8);
        EXPECT_GT(user2, 0) << uid.out << uid.err;
        // user2 is online: a login over curl, its session token kept.
        const std::string login = Curl("r_login=1&user=user2&pass=pw2&v1=2.6b").out;
        const size_t data = login.find("user_data ");
        if (data != std::string::npos) {
            // Takes the rest of the line after the 10 characters of "user_data ", up to the
            // carriage return.
            std::string fields = login.substr(data + 10, login.find('\r', data) - data - 10);
            // Drops four colon-ended fields, so that "a:b:c:d:e:f" leaves "e:f" and the token is
            // "e". When no colon is left, npos + 1 wraps to 0 and nothing is erased.
            for (int i = 0; i < 4; i++) fields.erase(0, fields.find(':') + 1);
            user2_tok = fields.substr(0, fields.find(':'));
        }
        EXPECT_FALSE(user2_tok.empty()) << login;
        if (!LogInUser1()) return nullptr;
        const int hid = TMain::GetMainHid();
        const std::string reply = PostAndWait("&cmd=u_talk&hid=" + std::to_string(hid) + "&uid=" +
                                              std::to_string(user2));
        // "talk tid:host:user:display"
        tid = WholeNumber(GetItem(reply, "talk").substr(0, GetItem(reply, "talk").find(':')));
        EXPECT_GT(tid, 0) << reply;
        if (tid <= 0) return nullptr;
        user other;
        other.hid = hid;
        other.uid = user2;
        other.display = "user2";
        // The window is not handed back, so it is looked up afterwards among the main window's
        // forms by its type.
        main->NewTalkWindow(hid, tid, other);
        for (const ui::window& w : main->windows)
            if (auto* t = qobject_cast<TTalk*>(w.form)) return t;
        return nullptr;
    }
    void TearDown() override {
        // Loops over a copy, so the iteration stays valid even if closing a window changes
        // main->windows.
        for (const ui::window& w : std::vector<ui::window>(main->windows))
            if (qobject_cast<TTalk*>(w.form)) main->CloseWindow2(w.form, true);
        cltest::ControllerOnServer::TearDown();
    }
    ktest::RunResult Curl(const std::string& form) {
        // The --http0.9 option lets curl accept a reply without an HTTP status line, -m 10 ends a
        // stuck request after ten seconds, and -d makes it a POST.
        return ktest::run_program({nettest::which("curl"), "-sS", "--http0.9", "-m", "10", "-d", form,
                                   server.url("/")});
    }
    static std::string Items(const IListBox* list) {
        std::string out;
        for (int i = 0; i < list->count(); i++) out += StdStr(list->item(i)->text()) + ";";
        return out;
    }
    int tid = 0;
    std::string user2_tok;
};

TEST_F(TalkWindowOnServer, EachLineGoesOutOnceWithItsOwnIdAndAFetchShowsNothingTwice) {
    TTalk* talk = OpenTalk();
    ASSERT_NE(talk, nullptr);
    talk->show();
    for (const char* line : {"one", "two"}) {
        talk->submit_text->setText(line);
        talk->Send();
        // The field is emptied by Send itself; no events have been pumped yet, so this does not
        // depend on the server's reply.
        EXPECT_TRUE(talk->submit_text->text().isEmpty());
        ASSERT_TRUE(nettest::pump_until([&] { return !talk->sending; }, 10000)) << line;
    }
    // The end of sending does not by itself mean that the line is in the list, so the lines get a
    // wait of their own.
    ASSERT_TRUE(nettest::pump_until([&] { return talk->me.lines.size() == 2; }, 10000));
    EXPECT_EQ(talk->me.lines, (std::vector<std::string>{"one", "two"}));
    // The counter holds the next id to use: it starts at 1, and two lines bring it to 3.
    EXPECT_EQ(talk->request_counter, 3) << "one this_id per line";
    // A typing notice takes the next id; the window keeps counting from there.
    talk->submit_text->setText("thr");
    talk->SendSaying();
    EXPECT_EQ(talk->request_counter, 4);
    EXPECT_EQ(talk->last_saying_sent, "thr");

    // The server holds each line once, numbered from the ids.
    const std::string data = PostAndWait("&cmd=cmd_talk_data&tid=" + std::to_string(tid));
    size_t ones = 0;
    for (size_t at = data.find(":one"); at != std::string::npos; at = data.find(":one", at + 1)) ones++;
    EXPECT_EQ(ones, 1u) << data;
    EXPECT_NE(data.find(":two"), std::string::npos) << data;

    // The other party's line comes with the next fetch, which brings every
    // line of the talk again: none is shown twice.
    const int mine = talk->you_said->count();
    const std::string said = Curl("v1=2.6b&tok=" + user2_tok + "&cmd=cmd_talk_say&tid=" + std::to_string(tid) +
                                  "&this_id=1&no_data_response=1&message=hi+there")
                                 .out;
    EXPECT_NE(said.find("result success"), std::string::npos) << said;
    // Curl bypasses the window, so the window is told to fetch the talk at once.
    main->RefreshTalkNow(talk->hid, tid);
    const auto heard = [&] {
        return std::find(talk->him.lines.begin(), talk->him.lines.end(), "hi there") != talk->him.lines.end();
    };
    ASSERT_TRUE(nettest::pump_until(heard, 10000));
    EXPECT_NE(Items(talk->he_said).find("hi there;"), std::string::npos) << Items(talk->he_said);
    EXPECT_EQ(talk->you_said->count(), mine) << Items(talk->you_said);
    EXPECT_EQ(talk->me.lines, (std::vector<std::string>{"one", "two"}));
    // The transcript holds the two own lines plus everything on the other side. That side can also
    // hold bracketed notices, so its size is not written as a fixed number.
    EXPECT_EQ(talk->transcript.size(), 2 + talk->him.lines.size());
}

TEST_F(TalkWindowOnServer, LinesInEveryScriptGoOutAndShowAsTyped) {
    TTalk* talk = OpenTalk();
    ASSERT_NE(talk, nullptr);
    talk->show();
    const std::vector<std::string> texts{"Grüße aus Köln", "Привет мир", "你好世界", "🙂 emoji", "café"};
    for (const std::string& t : texts) {
        talk->submit_text->setText(QStr(t));
        talk->Send();
        ASSERT_TRUE(nettest::pump_until([&] { return !talk->sending; }, 10000)) << t;
    }
    ASSERT_TRUE(nettest::pump_until([&] { return talk->me.lines.size() == texts.size(); }, 10000));
    EXPECT_EQ(talk->me.lines, texts);
    const std::string data = PostAndWait("&cmd=cmd_talk_data&tid=" + std::to_string(tid));
    for (const std::string& t : texts) EXPECT_NE(data.find(":" + t), std::string::npos) << t << "\n" << data;

    // The other party's lines, sent as a form sends them, show as typed.
    // user2 opens the talk first, as his window would.
    Curl("v1=2.6b&tok=" + user2_tok + "&cmd=cmd_talk_data&tid=" + std::to_string(tid));
    main->RefreshTalkNow(talk->hid, tid);
    const auto here = [&] {
        return std::find(talk->him.lines.begin(), talk->him.lines.end(), "[User2 is here now]") != talk->him.lines.end();
    };
    // The presence notice is itself one of the other party's lines. Waiting for it before taking
    // the count keeps it from being mistaken for one of the texts sent below.
    ASSERT_TRUE(nettest::pump_until(here, 10000));
    const size_t before = talk->him.lines.size();
    int n = 0;
    for (const std::string& t : texts) {
        // Each line gets its own this_id, from 1 upwards, and Encode prepares the text for the
        // form body, where a raw "&" or "+" would change its meaning.
        const std::string said = Curl("v1=2.6b&tok=" + user2_tok + "&cmd=cmd_talk_say&tid=" + std::to_string(tid) +
                                      "&this_id=" + std::to_string(++n) + "&no_data_response=1&message=" + Encode(t))
                                     .out;
        EXPECT_NE(said.find("result success"), std::string::npos) << said;
    }
    main->RefreshTalkNow(talk->hid, tid);
    // At least, not exactly, that many: further notices may join the list in the meantime.
    ASSERT_TRUE(nettest::pump_until([&] { return talk->him.lines.size() >= before + texts.size(); }, 10000));
    std::string shown;
    for (int i = 0; i < talk->he_said->count(); i++) shown += StdStr(talk->he_said->item(i)->text()) + "\n";
    // The newline added after each item makes a text match only where it ends an item, so trailing
    // garbage would be noticed.
    for (const std::string& t : texts) EXPECT_NE(shown.find(t + "\n"), std::string::npos) << t << "\n" << shown;
}

TEST_F(TalkWindowOnServer, ARefusedLineComesBackIntoAnEmptyField) {
    TTalk* talk = OpenTalk();
    ASSERT_NE(talk, nullptr);
    talk->show();
    const int real = talk->tid;
    // Only the window's id is changed, so the request reaches a working server and is refused
    // there. The real id is put back before TearDown closes the window.
    talk->tid = real + 100;  // no such talk on the server
    for (const char* typed_meanwhile : {"", "newer"}) {
        talk->submit_text->setText("refused line");
        talk->Send();
        // Runs before any events are pumped, so the field already holds this text when the refusal
        // is handled. Left empty, it gets "refused line" back; holding "newer", it keeps that.
        talk->submit_text->setText(typed_meanwhile);
        ASSERT_TRUE(nettest::pump_until([&] { return !talk->sending; }, 10000));
        EXPECT_EQ(StdStr(talk->submit_text->text()), *typed_meanwhile ? typed_meanwhile : "refused line");
        EXPECT_TRUE(talk->submiIButton->isEnabled()) << "sending is possible again";
        EXPECT_NE(talk->status->Panels()[0].text, "Message sent");
    }
    talk->tid = real;
}

TEST_F(TalkWindowOnServer, ALostTalkDisablesSendingAndOffersTheReconnect) {
    TTalk* talk = OpenTalk();
    ASSERT_NE(talk, nullptr);
    talk->show();
    // Called directly, so the window goes into its lost state while the server keeps running and
    // can answer the reconnect below.
    talk->TalkFailure("Connection time-out");
    EXPECT_FALSE(talk->submit_text->isEnabled());
    EXPECT_FALSE(talk->submiIButton->isEnabled());
    EXPECT_TRUE(talk->RefreshButton->isVisible());
    EXPECT_TRUE(talk->RefreshButton->isEnabled());
    EXPECT_EQ(talk->status->Panels()[1].text, "Connection time-out");
    EXPECT_NE(talk->status->Panels()[0].text.find("Lost Connection to"), std::string::npos);
    talk->submit_text->setText("lost");
    talk->Send();
    EXPECT_EQ(StdStr(talk->submit_text->text()), "lost") << "nothing is sent while disconnected";
    talk->RefreshButton->click();
    // The click only starts the reconnect: reconnecting is set at once, while connected follows
    // when the server's event has been pumped.
    EXPECT_TRUE(talk->reconnecting);
    EXPECT_FALSE(talk->RefreshButton->isEnabled()) << "disabled while reconnecting";
    // The listen comes back with the connected event.
    ASSERT_TRUE(nettest::pump_until([&] { return talk->connected; }, 10000));
    EXPECT_TRUE(talk->submit_text->isEnabled());
    EXPECT_FALSE(talk->RefreshButton->isVisible());
    EXPECT_EQ(talk->status->Panels()[0].text, "");
}

}  // namespace
