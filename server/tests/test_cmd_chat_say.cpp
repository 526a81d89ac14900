// Saying in a chat room of a real server: the line reaches the room's data
// and every listening client (a request held open on cmd_changes), long and
// many-line texts become at most five lines, a private line reaches only its
// two ends, moderators accept or delete waiting lines, encrypted rooms take
// only encrypted and signed lines, and an empty saying stores nothing.
#include "group_fixture.h"
#include "server_cli.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A desktop client's listening request, held open on its own connection:
// the server answers it with the room's data and then pushes blocks on it.
class Held {
public:
    // Connects to the local server and sends the whole request at once without reading anything.
    // On any failure ok_ stays false, and listen() checks it.
    Held(int port, const std::string& form) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        // The connection stays open after the request, so the server can tell where the form ends
        // only by Content-Length, which must be the exact size of the form.
        std::string req = "POST /kestrum HTTP/1.1\r\nHost: localhost\r\nConnection: keep-alive\r\n"
                          "Pragma: no-cache\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form;
        // MSG_NOSIGNAL turns a connection already closed by the server into an error return;
        // otherwise the signal would end the whole test program. A partial send counts as failure
        // too.
        ok_ = send(fd_, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size());
    }
    ~Held() { close(fd_); }
    // A copy would close the same descriptor a second time, so the tests pass a listener by
    // pointer or reference.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    bool ok() const { return ok_; }
    // Reads until what came holds part (at most 15 s); the text after it stays for the next wait.
    bool wait_for(const std::string& part) {
        // Set once for the whole wait, so many small reads cannot stretch it beyond the 15
        // seconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (;;) {
            // Looks at the buffer before reading, since one read may have brought several blocks
            // and the part may already be there.
            size_t at = got_.find(part);
            if (at != std::string::npos) {
                // Holds only what came since the previous wait. With "xAyB" received, waiting for
                // A gives seen "xA" and leaves "yB"; waiting for B then gives seen "yB". Checks on
                // seen() therefore cover exactly the stretch between two waits.
                seen_ = got_.substr(0, at + part.size());
                got_.erase(0, at + part.size());
                return true;
            }
            // The end of the stream and a timeout both give false; what came so far stays in
            // rest() for the failure message.
            if (read_some(end) <= 0) return false;
        }
    }
    // Waits (at most 15 s) for the server to end the connection.
    bool ends() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (;;) {
            int r = read_some(end);
            // Data that still arrives is collected and the wait goes on. Only the end of the
            // stream gives true; running out of time gives false.
            if (r <= 0) return r == 0;
        }
    }
    const std::string& seen() const { return seen_; } // all read up to the last part waited for
    const std::string& rest() const { return got_; }

private:
    int fd_ = -1;
    bool ok_ = false;
    std::string got_, seen_;

    // One read before the deadline: 1 bytes came, 0 the stream ended, -1 nothing in time.
    int read_some(std::chrono::steady_clock::time_point end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return -1;
        pollfd p{fd_, POLLIN, 0};
        // Waits for at most the time that is left, so the recv below finds something to report and
        // does not block past the deadline. A failed poll is treated like a timeout.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return -1;
        char bf[65536];
        ssize_t n = recv(fd_, bf, sizeof bf, 0);
        // A connection reset by the server counts as ended, just like an orderly close.
        if (n <= 0) return 0;
        got_.append(bf, static_cast<size_t>(n));
        return 1;
    }
};

// Every test gets a server with group 1 already made, so its rooms are numbered from 2. as() sends
// a desktop client's form, listen() holds a request open, and records() reads the room back as a
// given user sees it.
class ChatSay : public GroupServerTest {
protected:
    std::map<std::string, std::string> toks;
    // Counted here and not read from the server's reply, so all rooms of a test have to be made
    // through room(), or the ids returned no longer match.
    int next_gid = 2; // group 1 exists
    // SetUp calls this to start the server, so a derived fixture changes the configuration by
    // overriding it.
    virtual std::string settings() { return ""; }
    void SetUp() override {
        start(settings());
        std::string made = as("admin", "r_newgroup=1&title=General&isgroup=on");
        ASSERT_TRUE(has(made, "result success")) << "group 1: " << made;
    }
    const std::string& tok(const std::string& user) {
        auto it = toks.find(user);
        // Each user's token is fetched once and then reused, so all his requests belong to the
        // same login. References into a std::map stay valid when others are added, which makes
        // returning one possible.
        if (it == toks.end()) it = toks.emplace(user, token(user)).first;
        return it->second;
    }
    std::string as(const std::string& user, const std::string& form, const std::string& version = "2.6b") {
        return post("v1=" + version + "&tok=" + tok(user) + "&" + form);
    }
    // A room made by alice with these extra form values; its id.
    int room(const std::string& title, const std::string& extra = "") {
        // The extra values are appended as they are, so they must begin with an ampersand, as in
        // "&ismoderated=on".
        std::string made = as("alice", "r_newchat=1&title=" + title + extra);
        EXPECT_TRUE(has(made, "result success")) << made;
        return next_gid++;
    }
    // Returns only after the first answer has come. From then on the listener is known to the
    // server, and a line said next must arrive as a push; without this wait it could come as part
    // of the first answer.
    std::unique_ptr<Held> listen(const std::string& user, int gid, const std::string& version = "2.6b") {
        auto h = std::make_unique<Held>(s.port, "v1=" + version + "&tok=" + tok(user) +
                                                    "&cmd=cmd_changes&gid=" + std::to_string(gid));
        EXPECT_TRUE(h->ok());
        EXPECT_TRUE(h->wait_for("result success\r\n")) << "the listening request is answered with the room's data";
        EXPECT_FALSE(has(h->seen(), "MivraMessage")) << "no push before that answer: " << h->seen();
        return h;
    }
    // A saying posted as a multipart form, with a file of that many bytes.
    std::string say_with_file(const std::string& user, int gid, const std::string& message, size_t bytes) {
        std::string path = s.dir.file("upload.txt");
        ktest::write_file(path, std::string(bytes, 'z'));
        // The -F options make curl send a multipart form, the kind that can carry a file. The
        // message is passed raw, without enc().
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-F", "v1=2.6b",
                                   "-F", "tok=" + tok(user), "-F", "cmd=cmd_chat_say", "-F",
                                   "gid=" + std::to_string(gid), "-F", "message=" + message, "-F",
                                   "is_chat_listening=1", "-F", "attach=@" + path + ";filename=notes.txt",
                                   s.url("/kestrum")})
            .out;
    }
    // The line records of the room from item from on, as user sees them.
    std::vector<std::smatch> records(const std::string& user, int gid, int from, std::string* data = nullptr) {
        // The matches point into this string, so it has to outlive the call, hence static. The
        // next call overwrites it: read the texts of one result before asking for another. The
        // number of matches stays usable.
        static std::string keep;
        keep = as(user, "cmd=cmd_chat_data&gid=" + std::to_string(gid) + "&chat_from=" + std::to_string(from));
        if (data) *data = keep;
        // The groups are 1 line number, 2 waiting mark, 3 private mark, 4 file number, 5 file name
        // and 6 the text. Group 4 is 0 for a line without a file.
        static const std::regex rec("msg_info ([0-9]+):([01]):([01]):[01]:[01]:([0-9]+):([^:\r\n]*):[^\r\n]*\r\n"
                                    "msg_from [^\r\n]*\r\nmessage ([^\r\n]*)\r\n");
        return {std::sregex_iterator(keep.begin(), keep.end(), rec), std::sregex_iterator()};
    }
};

// Encodes text as a form value: a blank becomes a plus, and any other byte that is no letter or
// digit becomes % and two hex digits, so a line break (10) gives %0A. Bytes are taken as unsigned
// because isalnum and the digit lookup cannot take negative values.
std::string enc(const std::string& text) {
    std::string out;
    for (unsigned char ch : text) {
        if (isalnum(ch)) out += static_cast<char>(ch);
        else if (ch == ' ') out += '+';
        else out += "%" + std::string(1, "0123456789ABCDEF"[ch >> 4]) + "0123456789ABCDEF"[ch & 15];
    }
    return out;
}

TEST_F(ChatSay, SaidLineReachesTheDataAndTheListeners) {
    const int gid = room("Tea+Room");
    // The forms and patterns below have the room id 2 written into them, so the test stops here if
    // it is another.
    ASSERT_EQ(gid, 2);
    // Both listeners must be in place before alice speaks, or the line would reach them as room
    // data and not as a push.
    auto bob = listen("bob", gid);
    auto admin = listen("admin", gid);
    std::string said = as("alice", "cmd=cmd_chat_say&gid=2&message=hello+room&is_chat_listening=1");
    EXPECT_TRUE(has(said, "result success")) << said;
    std::string data = as("alice", "cmd=cmd_chat_data&gid=2&first_time=1");
    EXPECT_TRUE(has(data, "message hello room\r\n")) << data;

    ASSERT_TRUE(bob->wait_for("TYPE addline 1:2\r\n"));
    ASSERT_TRUE(bob->wait_for("\r\nmessage hello room\r\n")) << bob->rest();
    // regex_match has to cover all of seen(), so nothing else may stand between the addline header
    // and the end of the message.
    EXPECT_TRUE(std::regex_match(bob->seen(), std::regex("msg_info 1:0:0:0:0:0::[^\r\n]*\r\n"
                                                         "msg_from 1:2:[^:\r\n]*:Alice\r\nmessage hello room\r\n")))
        << bob->seen();
    ASSERT_TRUE(bob->wait_for("TYPE enters 1:2\r\nDATA 1:2:")) << "alice entered with her data request";

    // A private line to bob (host 1, user 3): bob and alice, not the administrator.
    as("alice", "cmd=cmd_chat_say&gid=2&message=just+bob&sendto=1_3&is_chat_listening=1");
    // The public line serves as a marker. Once it has reached the administrator, a private line
    // pushed to him before it would be in seen(), so its absence can be checked without waiting
    // for a timeout.
    as("alice", "cmd=cmd_chat_say&gid=2&message=everybody&is_chat_listening=1");
    ASSERT_TRUE(bob->wait_for("message just bob\r\n"));
    EXPECT_TRUE(std::regex_search(bob->seen(), std::regex("msg_info 2:0:1:"))) << bob->seen();
    ASSERT_TRUE(admin->wait_for("message everybody\r\n"));
    EXPECT_FALSE(has(admin->seen(), "just bob")) << admin->seen();
    std::vector<std::smatch> alice_sees = records("alice", gid, 2), admin_sees = records("admin", gid, 2);
    EXPECT_EQ(alice_sees.size(), 2u);
    ASSERT_EQ(admin_sees.size(), 1u);
    EXPECT_EQ(admin_sees[0][6].str(), "everybody");
}

TEST_F(ChatSay, LongAndManyLineTextsBecomeAtMostFiveLines) {
    const std::string name = "abcdefghijklmno"; // 15 characters: lines of 200
    ASSERT_EQ(servercli::kestrum(s, {"-set_user", name, name + "pw"}).status, 0);
    const int gid = room("Long+Talk");
    as(name, "cmd=cmd_chat_data&gid=" + std::to_string(gid)); // entered before the lines
    std::string seven;
    for (int i = 1; i <= 7; i++) seven += "line " + std::to_string(i) + "\n";
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    } rows[] = {
        {"450 without blanks", std::string(450, 'a'), {std::string(200, 'a'), std::string(200, 'a'), std::string(50, 'a')}},
        {"1200 cut to 1000", std::string(1200, 'b'), std::vector<std::string>(5, std::string(200, 'b'))},
        {"seven lines", seven, {"line 1", "line 2", "line 3", "line 4", "line 5"}},
    };
    // The number the next line will get. The rows store 3, 5 and 5 lines, so it goes 1, 4, 9 and
    // ends at 14, where the saying with a file begins.
    int from = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string said = as(name, "cmd=cmd_chat_say&is_chat_listening=1&gid=" + std::to_string(gid) +
                                        "&message=" + enc(row.text));
        EXPECT_TRUE(has(said, "result success")) << said;
        std::vector<std::smatch> got = records(name, gid, from);
        // Stops the test on a wrong count, as the loop below uses the same index for both lists.
        ASSERT_EQ(got.size(), row.lines.size());
        for (size_t i = 0; i < got.size(); i++) {
            // The parts of one saying must follow each other without a gap in their numbers.
            EXPECT_EQ(got[i][1].str(), std::to_string(from + static_cast<int>(i)));
            EXPECT_EQ(got[i][6].str(), row.lines[i]) << i;
        }
        from += static_cast<int>(row.lines.size());
    }

    // With a file only the last line carries it.
    std::string said = say_with_file(name, gid, std::string(450, 'c'), 100);
    EXPECT_TRUE(has(said, "result success")) << said;
    std::vector<std::smatch> got = records(name, gid, from);
    // 450 characters make three lines again, 200, 200 and 50; the first two have file number 0 and
    // the last has the file.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0][4].str(), "0");
    EXPECT_EQ(got[1][4].str(), "0");
    EXPECT_NE(got[2][4].str(), "0");
    EXPECT_EQ(got[2][5].str(), "notes.txt");
}

TEST_F(ChatSay, ModeratorsAcceptOrDeleteWaitingLines) {
    const int gid = room("Guarded", "&ismoderated=on");
    const std::string g = "&gid=" + std::to_string(gid);
    for (int i = 0; i < 9; i++) { // 45 lines, five a saying
        // A saying is cut to five lines, so 45 lines take nine of them. The texts are numbered to
        // match the items: item 40 reads n40.
        std::string text;
        for (int k = 1; k <= 5; k++) text += "n" + std::to_string(i * 5 + k) + "\n";
        as("bob", "cmd=cmd_chat_say&is_chat_listening=1" + g + "&message=" + enc(text));
    }
    std::vector<std::smatch> waiting = records("alice", gid, 38);
    ASSERT_EQ(waiting.size(), 8u);
    EXPECT_EQ(waiting[2][1].str(), "40");
    EXPECT_EQ(waiting[2][2].str(), "1") << "waiting for acceptance";
    EXPECT_EQ(records("admin", gid, 38).size(), 8u) << "the administrator moderates too";

    const struct {
        const char* who;
        const char* form;
        const char* answer;
    } rows[] = {
        {"bob", "cmd=chat_accept&mid=40", "You do not have permission to moderate this chat room"},
        {"alice", "cmd=chat_accept&mid=40", "40"},
        {"alice", "cmd=chat_accept&mid=40", "That message no longer exists"},
        {"alice", "cmd=chat_delete&mid=41", "41"},
    };
    for (const auto& row : rows) {
        std::string got = as(row.who, std::string(row.form) + g);
        EXPECT_TRUE(has(got, row.answer)) << row.who << " " << row.form << ": " << got;
    }
    std::vector<std::smatch> now = records("alice", gid, 38);
    std::vector<std::string> nums;
    // Each record becomes number, waiting mark and text. The accepted line is gone from 40 and
    // comes back at the end as 46 with mark 0, so its number is a new one; 41 was deleted, and the
    // others keep their numbers and still wait.
    for (const auto& m : now) nums.push_back(m[1].str() + ":" + m[2].str() + ":" + m[6].str());
    EXPECT_EQ(nums, (std::vector<std::string>{"38:1:n38", "39:1:n39", "42:1:n42", "43:1:n43", "44:1:n44", "45:1:n45",
                                              "46:0:n40"}));
}

TEST_F(ChatSay, EncryptedRoomsAndEmptySayings) {
    const int secret = room("Secret", "&isencrypted=on");
    const std::string g = "&gid=" + std::to_string(secret);
    // Signed but not encrypted: one of the two marks alone is not enough.
    std::string refused = as("alice", "cmd=cmd_chat_say&is_chat_listening=1&is_signed=1&message=x" + g);
    EXPECT_TRUE(has(refused, "Only encrypted and signed messages are permitted in this chat room")) << refused;
    std::string said =
        as("alice", "cmd=cmd_chat_say&is_chat_listening=1&is_signed=1&is_encrypted=1&message=BEGIN+PKCS7" + g);
    EXPECT_TRUE(has(said, "result success")) << said;
    // Reads the stored item from disk. The subject is a fixed text in place of what was said, and
    // the encrypted data goes into the body.
    std::string stored = ktest::read_file(s.dir.file("items/" + std::to_string(secret) + "/i_100.itm"));
    EXPECT_TRUE(has(stored, "From: Alice\nSubject: Encrypted & signed message\n\nBEGIN PKCS7")) << stored;

    const int open = room("Open");
    // Even a file does not make an empty message count as a saying. The request still succeeds, so
    // only the room's data and the store can show that nothing was kept.
    said = say_with_file("alice", open, "", 2);
    EXPECT_TRUE(has(said, "result success")) << said;
    std::string data;
    EXPECT_TRUE(records("alice", open, 0, &data).empty()) << data;
    // The secret room's first line was found under this same file name, so its absence here means
    // that no line was stored.
    EXPECT_FALSE(ktest::file_exists(s.dir.file("items/" + std::to_string(open) + "/i_100.itm")));
}

TEST_F(ChatSay, BrowsersGetTheMenuPageBack) {
    const int gid = room("Web+Room");
    const std::string g = "&gid=" + std::to_string(gid);
    // The form value isfiles has to come back in the page, so the next saying from that page
    // carries it again.
    std::string page = browser("alice", "cmd=cmd_chat_said&isfiles=true&message=from+the+web" + g);
    EXPECT_TRUE(has(page, "name=\"isfiles\" value=\"true\"")) << page;
    EXPECT_TRUE(has(page, "name=\"message\" value=\"\"")) << "the input starts empty again: " << page;
    std::vector<std::smatch> got = records("alice", gid, 0);
    // Exactly one record: the page request must store the line, and store it once.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][6].str(), "from the web");
}

class HeldPerLogin : public ChatSay {
protected:
    // Two held requests per login, so the third one of bob's has to push out another.
    std::string settings() override { return "max_held_per_user 2\n"; }
    // A line said in the room reaches the listener.
    bool reaches(Held& h, int gid, const std::string& text) {
        // The text goes into the form unencoded, so it must be one plain word. Each call uses a
        // different word, so an earlier line cannot pass for the new one.
        as("alice", "cmd=cmd_chat_say&gid=" + std::to_string(gid) + "&message=" + text + "&is_chat_listening=1");
        return h.wait_for("message " + text + "\r\n");
    }
};

// One more listening request than a login may hold ends its oldest, so a
// client that comes back is never locked out; its update channel counts too.
TEST_F(HeldPerLogin, NewListeningRequestEndsTheOldest) {
    const int r1 = room("One"), r2 = room("Two"), r3 = room("Three");
    // The order in which these three are opened decides which is oldest. They are in different
    // rooms, which shows that the limit counts over all rooms of a login.
    auto a = listen("bob", r1);
    auto b = listen("bob", r2);
    auto c = listen("bob", r3);
    EXPECT_TRUE(a->ends()) << "the oldest of three";
    EXPECT_TRUE(reaches(*b, r2, "totwo"));
    EXPECT_TRUE(reaches(*c, r3, "tothree"));
    // Now b is the oldest of b, c and this one, so it is ended, and c and again remain.
    auto again = listen("bob", r1);
    EXPECT_TRUE(b->ends());
    EXPECT_TRUE(reaches(*again, r1, "backinone"));
    // Another login's holds are its own.
    auto other = listen("admin", r3);
    EXPECT_TRUE(reaches(*c, r3, "stillthree"));
    // Opened directly and not through listen(), which sends cmd_changes for a room; here the
    // status line is enough to know that the server has answered. Bob then holds c, again and this
    // one, so c goes.
    auto updates = std::make_unique<Held>(s.port, "v1=2.6b&tok=" + tok("bob") + "&cmd=cmd_updates");
    ASSERT_TRUE(updates->wait_for(" 200 OK\r\n")) << updates->rest();
    EXPECT_TRUE(c->ends()) << "the update channel is held too";
    EXPECT_TRUE(reaches(*again, r1, "onemore"));
    // The administrator's request was opened before the update channel and still works, so the
    // ending of c did not touch another login's holds.
    EXPECT_TRUE(reaches(*other, r3, "adminstays"));
}

} // namespace
