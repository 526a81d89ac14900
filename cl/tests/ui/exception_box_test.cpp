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
#include "net/tcplib.h"
#include "ui/login/MivraApplication.h"
#include "ui/main/MivraMain.h"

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
        ControllerReset();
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
    TIForm* form = nullptr;
    bool done = false;
    int answer = -1;
    static int callback(void* context, int event, char*, int, int) {
        auto* p = static_cast<CallbackProbe*>(context);
        if (event != T_CONNECT || p->done) return 0;
        p->answer = MyShowModal(p->form);
        // A report made inside the callback still shows its own box.
        HandleException(nullptr, std::runtime_error("inside the callback"), "", false);
        p->done = true;
        return 0;
    }
};
int Ignore(void*, int, char*, int, int) { return 0; }

// Inside a socket callback a dialog is refused, the report's box is not.
TEST_F(ExceptionBox, InsideASocketCallbackOnlyTheReportsBoxOpens) {
    MakeController();
    CallbackProbe probe;
    probe.form = other.get();
    tcp_init();
    int listener = tcp_new(Ignore, nullptr, 1, 0);
    int port = tcp_listen(listener, 0);
    ASSERT_GT(port, 0);
    int client = tcp_new(CallbackProbe::callback, &probe, 2, 0);
    ASSERT_TRUE(tcp_open(client, "127.0.0.1", port));
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.done; }, 10000));
    EXPECT_EQ(probe.answer, 2);
    ASSERT_EQ(shown.size(), 1u);  // the box only, not the form asked for
    EXPECT_EQ(shown[0].name, "Main");
    EXPECT_NE(shown[0].text.find("\ninside the callback\n"), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].other_answer, 2);
    EXPECT_EQ(tcp_doing_callback(), 0);
    tcp_free(client);
    tcp_free(listener);
}

}  // namespace
