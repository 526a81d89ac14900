// One chat line to a room: the arguments of cmd_chat_say for each kind of
// line, and the checks that stop a send before anything goes out.
#include "core/chat_send.h"

#include "core/args.h"
#include "core/controller.h"
#include "core/login_items.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

// A line that passes the checks as it stands; the tests change single fields from here. The
// recipient is hid and uid joined by an underscore, with "0_0" for everyone.
chat_say_input Line(const std::string& text) {
    chat_say_input in;
    in.text = text;
    in.sendto = "0_0";
    in.gid = 12;
    in.hid = 1;
    return in;
}

TEST(ChatSay, ArgumentsForEachKindOfLine) {
    ktest::TempDir dir;
    const std::string file = dir.file("notes.txt");
    // The file has to exist, since the plan reads its content into the form.
    ASSERT_TRUE(ktest::write_file(file, "file body"));
    const std::string head = "&gid=12&hid=1&cmd_chat_said=cmd_chat_said&cmd_chat_say=Submit";
    struct Row {
        const char* what;
        std::string sendto;
        bool listening;
        std::string attach;
        std::string args;
    };
    // The attachment row expects the same arguments as the listening row: the file shows up in the
    // form parts, not in args.
    const Row rows[] = {
        {"plain", "0_0", false, "", head + "&message=hello+room&sendto=0_0"},
        {"private", "1_7", false, "", head + "&message=hello+room&sendto=1_7"},
        {"listening", "0_0", true, "", head + "&message=hello+room&sendto=0_0&is_chat_listening=true"},
        {"attachment", "0_0", true, file, head + "&message=hello+room&sendto=0_0&is_chat_listening=true"},
    };
    for (const Row& r : rows) {
        chat_say_input in = Line("hello room");
        in.sendto = r.sendto;
        in.listening = r.listening;
        in.attach_path = r.attach;
        chat_say_plan p = PlanChatSay(in);
        // An assertion, because the checks below read a request that is filled for a post.
        ASSERT_EQ(p.step, ChatSayStep::kPost) << r.what;
        EXPECT_EQ(p.request.args, r.args) << r.what;
        // The flag follows the attachment alone, although the parts are built for a line without a
        // file too.
        EXPECT_EQ(p.request.multipart, !r.attach.empty()) << r.what;
        // The MIME form holds the same fields, then the file part.
        std::size_t fields = r.listening ? 7 : 6;
        ASSERT_EQ(p.request.parts.size(), fields + (r.attach.empty() ? 0 : 1)) << r.what;
        // The message is the fifth field, after gid, hid and the two command fields. Here the text
        // is raw, while args has it encoded as "hello+room".
        EXPECT_EQ(p.request.parts[4], "Content-Disposition: form-data; name=\"message\"\r\n\r\nhello room\r\n");
        if (!r.attach.empty()) {
            const std::string& part = p.request.parts.back();
            // A result of 0 from rfind with start 0 means the part begins with this header. The
            // file name stands there without its directory.
            EXPECT_EQ(part.rfind("Content-Disposition: form-data; name=\"attach\"; filename=\"notes.txt\"\r\n", 0), 0u)
                << part;
            EXPECT_NE(part.find("\r\n\r\nfile body\r\n"), std::string::npos);
        }
    }
}

TEST(ChatSay, ChecksStopTheSendInTheirOrder) {
    ktest::TempDir dir;
    const std::string big = dir.file("big.bin");
    // At 2000 bytes the file is one over the 1999 limit below and also over the server-wide 1500.
    ASSERT_TRUE(ktest::write_file(big, std::string(2000, 'x')));
    struct Row {
        const char* what;
        // The lambdas capture nothing, so a plain function pointer can hold them; the paths, known
        // only at run time, come in as arguments.
        void (*change)(chat_say_input&, const std::string& big, const std::string& dir);
        ChatSayStep step;
        std::string text;
        bool second;
    };
    // Some rows break two rules to show which check wins. A missing recipient is reported before
    // the encryption, and the failed encryption before the size of the file, which is over the
    // server-wide limit. A room limit above 0 replaces the server-wide one even when it is higher,
    // as 1,999 against 1,500 shows.
    const Row rows[] = {
        {"empty text", [](chat_say_input& in, auto&, auto&) { in.text.clear(); }, ChatSayStep::kNothing, "", false},
        {"a file alone", [](chat_say_input& in, auto& b, auto&) { in.text.clear(); in.attach_path = b; },
         ChatSayStep::kNothing, "", false},
        {"not connected", [](chat_say_input& in, auto&, auto&) { in.connected = false; }, ChatSayStep::kNothing, "",
         false},
        {"send disabled", [](chat_say_input& in, auto&, auto&) { in.send_enabled = false; }, ChatSayStep::kNothing,
         "", false},
        {"no recipient", [](chat_say_input& in, auto&, auto&) { in.has_recipient = false; in.is_encrypted = true; },
         ChatSayStep::kStop, "Select who to send the message to", false},
        {"encrypted room", [](chat_say_input& in, auto& b, auto&) { in.is_encrypted = true; in.attach_path = b; },
         ChatSayStep::kStop, "Failed to encrypt message", false},
        {"missing file", [](chat_say_input& in, auto&, auto& d) { in.attach_path = d + "/gone.txt"; },
         ChatSayStep::kStop, "Could not find attachment ", true},
        {"too large", [](chat_say_input& in, auto& b, auto&) { in.attach_path = b; in.max_file_size = 1999; },
         ChatSayStep::kStop, "Attachment (2,000 bytes) is too large. Maximum allowed is 1,999 bytes", true},
        {"server-wide limit", [](chat_say_input& in, auto& b, auto&) { in.attach_path = b; in.max_file_size = 0; },
         ChatSayStep::kStop, "Attachment (2,000 bytes) is too large. Maximum allowed is 1,500 bytes", true},
    };
    // The server-wide limit as the login data gives it, back to a fresh
    // run's 1000 afterwards.
    struct Limit {
        // The limit is shared by the whole process, so a destructor restores it, which also runs
        // when an assertion leaves the test early.
        ~Limit() { SetAttachmentSizeLimit(1000); }
    } limit;
    // The first field becomes the server-wide limit, as the 1,500 bytes in the last row's message
    // show.
    TMain_Menu::TakeSerData("1500:12:x");
    for (const Row& r : rows) {
        chat_say_input in = Line("hi");
        r.change(in, big, dir.path());
        chat_say_plan p = PlanChatSay(in);
        EXPECT_EQ(p.step, r.step) << r.what;
        // Compares just the expected beginning, so the missing-file row need not spell out the
        // path.
        EXPECT_EQ(p.stop.text.substr(0, r.text.size()), r.text) << r.what;
        if (r.step == ChatSayStep::kStop) {
            // The flag is true for the three stops about the attachment file itself and false for
            // the other two.
            EXPECT_EQ(p.stop.second, r.second) << r.what;
        }
        // A stop must leave the arguments empty, so that no half-built request is at hand.
        EXPECT_TRUE(p.request.args.empty() || r.step == ChatSayStep::kNothing) << r.what;
    }
    chat_say_input in = Line("hi");
    in.attach_path = big;
    // A file of exactly the limit passes, and the room's 2000 again overrides the server-wide 1500
    // still in force.
    in.max_file_size = 2000;
    EXPECT_EQ(PlanChatSay(in).step, ChatSayStep::kPost);
}

// An encrypted room: the library's answers for three users, bob without a
// certificate on this computer.
struct RoomLibrary {
    std::vector<std::vector<std::string>> encrypted_for;
    bool sign_fails = false, sign_file_fails = false;
    // The lambdas hold a pointer to this object, so it must outlive the inputs they are given to.
    // They read the failure flags when called, and encrypted_for gathers the names of each
    // encryption.
    encrypt_calls calls() {
        encrypt_calls c;
        c.usable_cert = [](const user& u) { return u.display != "bob"; };
        c.encrypt = [this](std::string& text, const std::vector<user>& list, int*) {
            std::vector<std::string> names;
            for (const user& u : list) names.push_back(u.display);
            encrypted_for.push_back(names);
            // The envelope adds 11 bytes, which the length check below counts.
            text = "<env>" + text + "</env>";
            return 4;
        };
        c.sign = [this](const std::string& data) {
            // The file is told from the message by its content: once encrypted it begins
            // "<env>file", while the signed message has its date header in front. An empty
            // signature stands for failure.
            bool file = data.rfind("<env>file", 0) == 0;
            if (sign_fails || (file && sign_file_fails)) return std::string();
            return std::string("<sig>\n");
        };
        return c;
    }
};

TEST(ChatSay, AnEncryptedRoomFetchesMissingCertificatesThenEncryptsSignsAndChecksTheLength) {
    ktest::TempDir dir;
    const std::string file = dir.file("notes.txt");
    ASSERT_TRUE(ktest::write_file(file, "file body"));
    RoomLibrary lib;
    chat_say_input in = Line("hello room");
    in.is_encrypted = true;
    in.title = "Tea Room";
    in.now = 1800000000;
    in.recipients = {MakeUser(1, 99, "me"), MakeUser(1, 10, "bob"), MakeUser(1, 11, "carol")};
    in.lib = lib.calls();

    chat_say_plan p = PlanChatSay(in);
    // Planning ends at the first recipient without a usable certificate, before anything is
    // encrypted. The caller fetches it, notes the user in cert_tried_users and plans again.
    ASSERT_EQ(p.step, ChatSayStep::kFetchCert);
    EXPECT_EQ(p.fetch.display, "bob");
    EXPECT_TRUE(lib.encrypted_for.empty());

    // Fetched and still without one: left out of this line.
    in.cert_tried_users = {MakeUser(1, 10, "bob")};
    p = PlanChatSay(in);
    ASSERT_EQ(p.step, ChatSayStep::kPost);
    ASSERT_EQ(lib.encrypted_for.size(), 1u);
    EXPECT_EQ(lib.encrypted_for[0], (std::vector<std::string>{"me", "carol"}));
    // The order shows in the nesting: the text is encrypted, the date and room title go in front,
    // and the signature comes before them. The result is then encoded as a whole.
    EXPECT_EQ(p.request.args, "&gid=12&hid=1&cmd_chat_said=cmd_chat_said&cmd_chat_say=Submit&is_encrypted=1"
                              "&is_signed=1&message=" +
                                  Encode("<sig>\nTDate: 1800000000\nTo: Tea Room\n\n<env>hello room</env>") +
                                  "&sendto=0_0");

    // The length is checked on the finished message, not on the typed text: 4999 + 11 for the
    // envelope + 32 for the header lines + 6 for the signature = 5048.
    struct Row {
        const char* what;
        std::string text, attach;
        bool sign_fails, file_fails;
        std::string stop;
    } rows[] = {
        {"line too long for the room", std::string(4999, 'x'), "", false, false,
         "Your message (5,048 bytes) is too long. Maximum allowed is 4,999 bytes"},
        {"signing fails", "hi", "", true, false, "Failed to sign message"},
        {"the file cannot be signed", "hi", file, false, true, "Failed to sign attachment"},
    };
    for (const Row& row : rows) {
        lib.sign_fails = row.sign_fails;
        lib.sign_file_fails = row.file_fails;
        // The copy keeps bob among the tried users, so the plan gets past the certificates to the
        // step under test.
        chat_say_input x = in;
        x.text = row.text;
        x.attach_path = row.attach;
        x.lib = lib.calls();
        chat_say_plan q = PlanChatSay(x);
        EXPECT_EQ(q.step, ChatSayStep::kStop) << row.what;
        EXPECT_EQ(q.stop.text, row.stop) << row.what;
    }
    // The library object is shared with the rows above, whose last one left the file signature
    // failing.
    lib.sign_fails = lib.sign_file_fails = false;
    chat_say_input x = in;
    x.attach_path = file;
    x.lib = lib.calls();
    chat_say_plan q = PlanChatSay(x);
    ASSERT_EQ(q.step, ChatSayStep::kPost);
    EXPECT_TRUE(q.request.multipart);
    bool found = false;
    for (const std::string& part : q.request.parts)
        if (part.find("name=\"attach\"") != std::string::npos)
            found = part.find("<sig>\n<env>file body</env>") != std::string::npos;
    EXPECT_TRUE(found) << "the file encrypted, then its signature in front, without a header";
}

}  // namespace
