// The exception report's box on the controller's form, the modal dialogs
// refused while a report runs and inside a socket callback.
#include "app.h"
#include "core/controller.h"
#include "core/exception_report.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/trace.h"
#include "DComponents/TIForm.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "forms/wutil.h"
#include "core/notices.h"
#include "net/deferred.h"
#include "net/loop_fake.h"
#include "net/tcplib.h"
#include "testsupport.h"
#include "ui/login/MivraApplication.h"
#include "ui/main/MivraMain.h"
#include "../reset.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;

namespace {

struct Shown {
    std::string name, title, text, button;
    int width = 0, height = 0;
    bool modal_state = false;
    int other_answer = -1;
};

class ExceptionBox : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        TraceReset();
        ExceptionReportReset();
        ASSERT_TRUE(platform::make_private_folder(GetPath()));
        ui::InstallExceptionReport();
        other = std::make_unique<TIForm>();
        other->setObjectName("Other");
        // Each box is answered here; inside it another dialog is asked for.
        SetModalHook([this](const ModalQuestion& q) -> ModalAnswer {
            Shown s;
            s.name = q.title;
            if (QWidget* form = FormNamed(q.title)) {
                s.title = StdStr(form->windowTitle());
                s.width = form->width();
                s.height = form->height();
                if (auto* memo = form->findChild<QWidget*>("Memo1")) s.text = StdStr(memo->property("plainText").toString());
                if (auto* b = form->findChild<QWidget*>("button")) s.button = StdStr(b->property("text").toString());
            }
            s.modal_state = showing_modal;
            shown.push_back(s);
            if (q.title == "Main") shown.back().other_answer = MyShowModal(other.get());
            return ModalAnswer{1, ""};
        });
    }
    void TearDown() override {
        SetModalHook(nullptr);
        ExceptionReportReset();
        TraceReset();
        main.reset();
        other.reset();
        cltest::ResetClient();
        TLogin::self() = TLogin::Members{};
    }
    QWidget* FormNamed(const std::string& name) {
        if (main && name == "Main") return main.get();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (StdStr(w->objectName()) == name && w != main.get()) return w;
        return nullptr;
    }
    void MakeController() {
        context = std::make_unique<ui::ClientContext>(ui::CurrentContext());
        main = std::make_unique<ui::TMainForm>(*context);
    }

    std::unique_ptr<TIForm> other;
    std::vector<Shown> shown;
    std::unique_ptr<ui::ClientContext> context;
    std::unique_ptr<ui::TMainForm> main;
};

// The controller's form shows the report at 400 x 250 as the one modal
// dialog, then is the hidden controller with its caption again.
TEST_F(ExceptionBox, BoxIsTheControllersFormAndTheOnlyModalDialog) {
    MakeController();
    main->setWindowTitle("Controller");
    HandleException(nullptr, std::runtime_error("broken handler"), "", false);
    ASSERT_EQ(shown.size(), 1u);  // the other dialog never reached the hook
    const Shown& s = shown[0];
    EXPECT_EQ(s.name, "Main");
    EXPECT_EQ(s.title, "Kestrum Program Error");
    EXPECT_EQ(s.button, "OK");
    EXPECT_EQ(s.text.rfind("A Program Error has Occurred\n\n", 0), 0u) << s.text;
    EXPECT_NE(s.text.find("\nbroken handler\n"), std::string::npos);
    EXPECT_EQ(s.width, 400);
    EXPECT_EQ(s.height, 250);
    EXPECT_TRUE(s.modal_state);
    EXPECT_EQ(s.other_answer, 2);
    EXPECT_EQ(StdStr(main->windowTitle()), "Controller");
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(main->width(), 100);
    EXPECT_FALSE(showing_modal);
    EXPECT_FALSE(IsInExceptionReport());
    // Outside a report the other dialog is shown (here: answered) again.
    shown.clear();
    EXPECT_EQ(MyShowModal(other.get()), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, "Other");
}

// Before the controller exists a form of the same make serves.
TEST_F(ExceptionBox, BoxWithoutAControllerStillShows) {
    HandleException(nullptr, std::runtime_error("early"), "", false);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Kestrum Program Error");
    EXPECT_NE(shown[0].text.find("\nearly\n"), std::string::npos);
    EXPECT_EQ(shown[0].button, "OK");
}

struct CallbackProbe {
    bool done = false;
    static int callback(void* context, int event, char*, int, int) {
        auto* p = static_cast<CallbackProbe*>(context);
        if (event != T_CONNECT || p->done) return 0;
        // A report made inside the callback still shows its own box.
        HandleException(nullptr, std::runtime_error("inside the callback"), "", false);
        p->done = true;
        return 0;
    }
};
int Ignore(void*, int, char*, int, int) { return 0; }

// A report inside a socket callback shows its box; no other dialog opens meanwhile.
TEST_F(ExceptionBox, InsideASocketCallbackOnlyTheReportsBoxOpens) {
    MakeController();
    CallbackProbe probe;
    tcp_init();
    int listener = tcp_new(Ignore, nullptr, 1, 0);
    int port = tcp_listen(listener, 0);
    ASSERT_GT(port, 0);
    int client = tcp_new(CallbackProbe::callback, &probe, 2, 0);
    ASSERT_TRUE(tcp_open(client, "127.0.0.1", port));
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.done; }, 10000));
    ASSERT_EQ(shown.size(), 1u);  // the box only, not the form asked for inside it
    EXPECT_EQ(shown[0].name, "Main");
    EXPECT_NE(shown[0].text.find("\ninside the callback\n"), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].other_answer, 2);
    EXPECT_EQ(tcp_doing_callback(), 0);
    tcp_free(client);
    tcp_free(listener);
}

// A callback that asks for a modal dialog; what reached it, in order.
struct ModalAsker {
    TIForm* form = nullptr;
    int chan = 0;
    std::vector<int> events;
    int answer = -1;
    static int callback(void* context, int event, char*, int, int) {
        auto* p = static_cast<ModalAsker*>(context);
        p->events.push_back(event);
        if (event != T_CONNECT) return 0;
        // News of the channel while the callback runs waits for it.
        tcp_post_message(p->chan, tcp_socket_of(p->chan), FD_WRITE_BIT);
        p->answer = MyShowModal(p->form);
        return 0;
    }
};

// A modal dialog asked for inside a socket callback is not shown: it is a
// crash report that names the reason, made as the application makes one
// for any handler that fails. The channel's waiting news still comes.
TEST_F(ExceptionBox, AModalDialogInsideASocketCallbackIsACrashReportNamingTheReason) {
    MakeController();
    net::LoopFake loop;
    net::set_loop(&loop);
    tcp_init();
    int listener = tcp_new(Ignore, nullptr, 1, 0);
    int port = tcp_listen(listener, 0);
    ASSERT_GT(port, 0);
    ModalAsker asker;
    asker.form = other.get();
    asker.chan = tcp_new(ModalAsker::callback, &asker, 2, 0);
    ASSERT_TRUE(tcp_open(asker.chan, "127.0.0.1", port));
    const int fd = tcp_socket_of(asker.chan);
    ASSERT_GE(fd, 0);
    bool thrown = false;
    try {
        loop.fire(fd, net::kWatchWrite);
    } catch (const std::exception& e) {
        // What the application's event hook does with a failed handler.
        thrown = true;
        ui::ApplicationException(nullptr, e);
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(asker.answer, -1) << "the dialog's call never returned";
    ASSERT_EQ(shown.size(), 1u) << "the report's box, not the form asked for";
    EXPECT_EQ(shown[0].name, "Main");
    EXPECT_EQ(shown[0].text.rfind("A Program Error has Occurred\n\nShow Modal during tcp callback\n\n", 0), 0u)
        << shown[0].text;
    EXPECT_NE(ktest::read_file(CrashLogPath()).find("Show Modal during tcp callback"), std::string::npos);
    EXPECT_EQ(tcp_doing_callback(), 0);
    EXPECT_FALSE(IsInExceptionReport());
    // The write news queued inside the callback arrives after the event.
    EXPECT_EQ(asker.events, std::vector<int>{T_CONNECT});
    loop.run_deferred();
    EXPECT_EQ(asker.events, (std::vector<int>{T_CONNECT, T_WRITE}));
    tcp_free(asker.chan);
    tcp_free(listener);
    net::set_loop(nullptr);
}

// A reply's notice before login, asked inside its socket callback; the
// modal state and the callback flag while the box is asked.
struct NoticeAsker {
    static int callback(void*, int event, char*, int, int) {
        if (event == T_CONNECT) TMain_Menu::AddOKMessage("Told", "after the callback", false, true);
        return 0;
    }
};

// Before login a notice is a modal box asked at once; one that a reply asks
// for inside its socket callback is asked from the pending-calls timer
// after the callback, and shown there.
TEST_F(ExceptionBox, ANoticeAskedInsideASocketCallbackIsAskedAfterIt) {
    MakeController();
    net::LoopFake loop;
    net::set_loop(&loop);
    TLogin::PendingCallsInit();
    TLogin::self().LoggedIn = false;
    tcp_init();
    int listener = tcp_new(Ignore, nullptr, 1, 0);
    int port = tcp_listen(listener, 0);
    ASSERT_GT(port, 0);
    int chan = tcp_new(NoticeAsker::callback, nullptr, 2, 0);
    ASSERT_TRUE(tcp_open(chan, "127.0.0.1", port));
    bool in_callback = true;
    SetModalHook([&](const ModalQuestion& q) -> ModalAnswer {
        in_callback = tcp_doing_callback() != 0;
        Shown s;
        s.name = q.title;
        s.text = q.text;
        shown.push_back(s);
        return ModalAnswer{0, ""};
    });
    EXPECT_NO_THROW(loop.fire(tcp_socket_of(chan), net::kWatchWrite));
    EXPECT_TRUE(shown.empty()) << "nothing is asked inside the callback";
    EXPECT_FALSE(IsInExceptionReport());
    EXPECT_EQ(TLogin::PendingCallsCount(), 1);
    TLogin::PendingCallsTimerCall();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, "Told");
    EXPECT_NE(shown[0].text.find("after the callback"), std::string::npos) << shown[0].text;
    EXPECT_FALSE(in_callback);
    EXPECT_FALSE(showing_modal);
    tcp_free(chan);
    tcp_free(listener);
    TLogin::PendingCallsDestroy();
    net::set_loop(nullptr);
}

}  // namespace
