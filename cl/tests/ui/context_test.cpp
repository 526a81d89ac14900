// The context a window gets: the services in use when it is made, a test's
// fakes included; and the helpers the window tests drive widgets with.
#include "app.h"
#include "forms/window_kit.h"
#include "net/loop_fake.h"
#include "platform/fake/folders_fake.h"
#include "platform/fake/online_fake.h"
#include "platform/fake/registry_fake.h"
#include "ui/common/ClientContext.h"
#include "widgets.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace cl;

// The setters replace services shared by the whole program, so the order matters: fakes go in, a
// context is made and checked, then null is set for each before the fakes, which are locals, go
// out of scope.
TEST(ClientContext, HoldsTheServicesInUseAndTheSystemsAgainAfterwards) {
    net::LoopFake loop;
    platform::FakeFolders folders;
    folders.data_dir = "/data/";
    platform::FakeRegistry registry;
    registry.set_sz("HKCU", "Software\\Kestrum", "Server", "example.net");
    platform::FakeOnline online;
    net::set_loop(&loop);
    platform::set_folders(&folders);
    platform::set_registry(&registry);
    platform::set_online(&online);
    {
        // The context refers to the services and does not copy them, which is why their addresses
        // can be compared below.
        ui::ClientContext ctx = ui::CurrentContext();
        EXPECT_EQ(&ctx.loop, &loop);
        EXPECT_EQ(ctx.folders.data(), "/data/");
        platform::RegValue v;
        // Stored under the short root name and in mixed case, read by the long root name in lower
        // case: both must reach the same value.
        ASSERT_TRUE(ctx.registry.read("HKEY_CURRENT_USER", "software\\kestrum", "server", v));
        EXPECT_EQ(v.data, "example.net");
        std::uint32_t flags = 0;
        EXPECT_TRUE(ctx.online.connected_state(flags));
        // One call in all: making the context did not ask for the connection state by itself.
        EXPECT_EQ(online.calls, 1);
    }
    net::set_loop(nullptr);
    platform::set_folders(nullptr);
    platform::set_registry(nullptr);
    platform::set_online(nullptr);
    cltest::TestApp();
    ui::ClientContext system = ui::CurrentContext();
    EXPECT_NE(&system.loop, &loop);
    EXPECT_NE(&system.folders, &folders);
    EXPECT_NE(&system.registry, &registry);
    EXPECT_NE(&system.online, &online);
    // XDG_DATA_HOME must be set by now, since a std::string cannot be built from the null that
    // getenv gives for a missing variable.
    EXPECT_EQ(system.folders.data(), std::string(std::getenv("XDG_DATA_HOME")) + "/Kestrum/");
}

// The helpers find a child by its object name under the given form, so each widget needs its name
// before it is typed into or clicked.
TEST(WidgetHelpers, ChildrenByNameAreClickedTypedIntoAndDialogsAnswered) {
    cltest::TestApp();
    QWidget form;
    auto* edit = new QLineEdit(&form);
    edit->setObjectName("NameEdit");
    auto* box = new ICheckBox(&form);
    box->setObjectName("RememberBox");
    box->setText("Remember me");
    box->adjustSize();
    form.show();
    cltest::Type(&form, "NameEdit", "jo");
    EXPECT_EQ(edit->text().toStdString(), "jo");
    cltest::Click(&form, "RememberBox");
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(cltest::Child<QLineEdit>(&form, "NameEdit"), edit);

    cltest::ModalAnswers answers(ModalAnswer{1, ""});
    auto answer = AskModalHook(ModalQuestion{"question", "Kestrum", "Leave?", ""});
    // The answer is optional; stopping here keeps the next line from reading an empty one.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->result, 1);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].text, "Leave?");
}
