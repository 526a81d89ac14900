// A certificate question without a test hook goes to the notice queue as a
// question for the user; its buttons answer the recorded message, and once
// the message was dropped they do nothing.
#include "core/login_state.h"
#include "core/notices.h"
#include "net/prompts.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {
std::vector<std::string> pressed;
int released = 0;
void yes(void*, void*) { pressed.push_back("yes"); }
void no(void*, void*) { pressed.push_back("no"); }
void release(void*) { released++; }

ModalMessage question(void* context) {
    ModalMessage m;
    m.title = "Accept Certificate?";
    m.text = "trust it?";
    m.button_text[0] = "Yes";
    m.button_text[1] = "No";
    m.button_fn[0] = yes;
    m.button_fn[1] = no;
    m.context = context;
    m.release = release;
    return m;
}

TEST(CertificateQuestion, GoesToTheQueueForTheUserAndADroppedOneDoesNothing) {
    ClearNotices();
    ModalMessages().clear();
    pressed.clear();
    released = 0;
    TLogin::self().LoggedIn = true;
    int a = 0, b = 0;
    AddModalMessage(question(&a));
    AddModalMessage(question(&b));
    ASSERT_EQ(ok_messages1().size(), 2u);
    const ok_message_type n = ok_messages1()[0];
    EXPECT_EQ(n.caption, "Accept Certificate?");
    // The refusal first: it takes the focus and closing the box gives it.
    EXPECT_EQ(n.button1_caption, "No");
    EXPECT_EQ(n.button2_caption, "Yes");
    EXPECT_TRUE(n.focus_first);
    EXPECT_TRUE(n.first_is_default) << "closing the box refuses";
    EXPECT_TRUE(pressed.empty());
    DropModalMessages(&b);
    EXPECT_EQ(released, 1);
    // Shown at once, the newer question is the head.
    OKMessageCallback1(2);
    EXPECT_TRUE(pressed.empty()) << "the dropped question's buttons do nothing";
    // The second button is Yes, the first No.
    OKMessageCallback1(2);
    EXPECT_EQ(pressed, std::vector<std::string>{"yes"});
    EXPECT_EQ(released, 2);
    EXPECT_TRUE(ModalMessages().empty());
    TLogin::self().LoggedIn = false;
    ClearNotices();
}
}  // namespace
