// One text in every script through every edge of a real server: each text
// posted to a discussion from a browser's form, by mail (UTF-8 Q and B words
// in Subject and From with text around them; ISO-8859-1 and Windows-1252
// quoted-printable bodies; UTF-8 8bit and base64 bodies) and over NNTP
// (UTF-8 and ISO-8859-1), then read back as a person and a program read it:
// the forum page in headless Chromium, ARTICLE through Python's nntplib and
// email package, and the member's mail copy caught by an aiosmtpd sink and
// read by Python's email package. Every cell is compared exactly with the
// text sent: no replacement character, no '?'.
#include "browser_driver.h"
#include "line_client.h"
#include "post_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using posttest::has;

// SetUp passes this number to member_local with bob's name and address. He is the member whose
// mail copies reach the sink, and the news script logs in as bob too.
constexpr int BOB = 3;

// The first literal is split after \x9f because a hex escape takes in every hex digit that follows
// it, and the e of "e aus" is one. Only the first and the last text consist of ASCII and C3 pairs,
// so only these two pass one_byte and are also sent in the one-byte sets.
const char* const texts[] = {"Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 "
                             "\xd0\xbc\xd0\xb8\xd1\x80", "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c",
                             "\xf0\x9f\x99\x82 emoji", "caf\xc3\xa9"};

// UTF-8 text in a one-byte set (ISO-8859-1 or Windows-1252); false when a
// character has no place there.
bool one_byte(const std::string& utf8, bool cp1252, std::string* out) {
    out->clear();
    for (size_t i = 0; i < utf8.size();) {
        // The cast keeps bytes from 0x80 up positive, so that the range tests below also hold
        // where char is signed.
        const auto c = static_cast<unsigned char>(utf8[i]);
        // ASCII is copied as it is. Lead bytes C2 and C3 cover U+0080 to U+00FF, where the
        // character's number is also its ISO-8859-1 byte: C3 BC gives (3 << 6) | 0x3C = 0xFC. The
        // three bytes of the euro sign become 0x80, and only for Windows-1252.
        if (c < 0x80) {
            *out += static_cast<char>(c);
            i++;
        } else if (c >= 0xC2 && c <= 0xC3 && i + 1 < utf8.size()) {
            *out += static_cast<char>(((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F));
            i += 2;
        } else if (cp1252 && utf8.compare(i, 3, "\xe2\x82\xac") == 0) {
            *out += '\x80';
            i += 3;
        } else {
            // On failure out keeps the part converted so far, so callers use it only after a true
            // result.
            return false;
        }
    }
    return true;
}

// Quoted-printable for bodies, or the Q form of encoded words when header is true. The forms
// differ here in the space: "a b" stays as it is in a body and becomes "a_b" in a header.
// Everything else that is not a letter or digit is escaped, so '=', '?' and '_' in the text cannot
// be taken for syntax. No soft line breaks are added, which suits the short one-line bodies used
// here.
std::string hex_q(const std::string& bytes, bool header) {
    std::string out;
    // Unsigned, because isalnum is not defined for negative values and %02X would print a
    // sign-extended byte as eight digits.
    for (unsigned char ch : bytes) {
        char h[4];
        snprintf(h, sizeof h, "=%02X", ch);
        if (header && ch == ' ') out += '_';
        else if (isalnum(ch) || (!header && ch == ' ')) out += static_cast<char>(ch);
        else out += h;
    }
    return out;
}

using ktest::base64;

// Two digits make one byte, so "4772" gives "Gr". An odd last digit is dropped, and std::stoi
// throws when a pair does not start with a hex digit; the input comes from Python's bytes.hex(),
// which writes whole pairs.
std::string unhex(const std::string& h) {
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// The records a reader script prints: lines "rec name=HEX name=HEX ...".
std::vector<std::map<std::string, std::string>> records(const std::string& out) {
    std::vector<std::map<std::string, std::string>> recs;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Anything else the script or its libraries print is passed over, so stray output does not
        // become a record.
        if (line.rfind("rec ", 0) != 0) continue;
        std::map<std::string, std::string> r;
        std::istringstream words(line.substr(4));
        for (std::string w; words >> w;) {
            // Values are in hex, so a text with spaces or line ends is still one word here. An
            // empty value, as in "from_name=", still makes a key, and r.at("from_name") then
            // returns an empty string instead of throwing.
            const size_t eq = w.find('=');
            if (eq != std::string::npos) r[w.substr(0, eq)] = unhex(w.substr(eq + 1));
        }
        recs.push_back(r);
    }
    return recs;
}

// What was sent, and so what every reader must show.
struct sent {
    // The texts are held in UTF-8 whatever set the post goes out in, because the reader scripts
    // print UTF-8. how only labels the post in failure messages.
    std::string how, subject, body, from_name; // from_name empty: the source names no poster of its own
};

// Python's side of the readers: rec(...) prints one record.
constexpr const char* py_rec = R"(
def rec(**fields):
    print("rec " + " ".join("%s=%s" % (k, str(v).encode("utf-8").hex()) for k, v in fields.items()), flush=True)
)";

// Runs the server between two sets of programs: by_web, by_mail and by_news put articles in, and
// the tests read them back by news, mail and web. Each sender adds to posts only after the server
// has accepted the article, so posts[i] is article i + 1 as long as the group starts empty and
// nothing else posts to it.
class TextEveryScript : public posttest::PostServer {
protected:
    // Member initialisers run before the constructor's body, which writes these three numbers into
    // the settings.
    int smtp_port = ktest::free_port(), nntp_port = ktest::free_port(), relay_port = ktest::free_port();
    ktest::TempDir sink_dir;
    ktest::Process sink;
    std::vector<sent> posts; // in the order of their article numbers

    TextEveryScript() {
        // smtp_port takes in the mail that by_mail sends, while smtp_host points the server's own
        // outgoing mail at relay_port, where the sink listens. The two must stay different ports.
        settings = "smtp_listen true\nsmtp_port " + std::to_string(smtp_port) + "\nnntp_listen true\nnntp_port " +
                   std::to_string(nntp_port) + "\nsmtp_host 127.0.0.1:" + std::to_string(relay_port) +
                   "\nallow_discussion_email true\ndirect_discussion_group_access true\n"
                   "max_daily_posts_per_user 1000\n";
    }
    void SetUp() override {
        const std::string missing = ktest::missing_tools({"/usr/bin/python3", "/usr/bin/swaks"});
        ASSERT_EQ(missing, "");
        // The sink is started and has printed "ready" before PostServer::SetUp runs, so that a
        // mail copy does not meet a closed port.
        ASSERT_TRUE(sink.start({"/usr/bin/python3", ktest::source_dir() + "/server/tests/smtp_relay.py", "--port",
                                std::to_string(relay_port), "--dump", sink_dir.file("dump.jsonl"), "--parsed",
                                sink_dir.file("parsed.jsonl")}));
        ASSERT_TRUE(ktest::wait_until([&] { return has(sink.out(), "ready"); }, std::chrono::seconds(15)))
            << "the mail sink needs python3-aiosmtpd, which scripts/setup installs\n" << sink.out() << sink.err();
        PostServer::SetUp();
        // The group has two names that the tests rely on: test.scripts is its news name, its mail
        // address before @localhost and its place under /forums, while Scripts appears in the
        // "[Scripts] " prefix of the mail copies.
        make_group("Scripts", "&usenet=test.scripts&isnntp=on");
        while_stopped([] { member_local(1, 1, BOB, "bob", "bob@example.org", 1, 0, 0, 0, 1, 0, 0, 0, 0); });
        // The membership was written while the server was stopped, so both listeners are tried
        // afresh until each gives its greeting. Every try opens new connections, and ok() is
        // tested before a line is read from them.
        ASSERT_TRUE(ktest::wait_until(
            [&] {
                LineClient smtp(smtp_port), news(nntp_port);
                return smtp.ok() && news.ok() && smtp.line().rfind("220 ", 0) == 0 && news.line().rfind("200 ", 0) == 0;
            },
            std::chrono::seconds(10)));
    }
    void TearDown() override {
        sink.kill_now();
        s.stop();
        // Looked at only after s.stop(), so that a report a sanitizer writes as the process ends
        // is in the output too.
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }

    // The texts typed into the posting form of the pages in Chromium and
    // sent with its button. ChromeDriver types no character past the BMP,
    // so the fields are filled by the page's script, as a paste fills them.
    void by_web(int* n) {
        // Subject and body alternate in this list. The script finds them from sys.argv[3] on and
        // steps by two.
        std::vector<std::string> args;
        std::vector<sent> sent_here;
        for (const char* t : texts) {
            ++*n;
            // The running number makes each subject unique: the first text gives "... s1" and "...
            // b1". The test later finds mail copies by subject, so two equal subjects would hide
            // one another.
            sent p{"web form", t + std::string(" s") + std::to_string(*n), t + std::string(" b") + std::to_string(*n), ""};
            args.push_back(p.subject);
            args.push_back(p.body);
            sent_here.push_back(p);
        }
        // One browser session posts all the texts. The html element is fetched before the click
        // and handed to replaced, so that the answer is read from the new page and not from the
        // form still on display.
        const std::string form_py = std::string(py_rec) + R"(
tok = login("alice", "alicepw")
for i in range(3, len(sys.argv), 2):
    d.get(base + "/kestrum?tok=" + tok + "&cmd=cmd_post&gid=1")
    form = d.find_element(By.ID, "post_form")
    for field, text in (("subject", sys.argv[i]), ("message", sys.argv[i + 1])):
        d.execute_script("arguments[0].value = arguments[1]", d.find_element(By.ID, field), text)
    page = d.find_element(By.TAG_NAME, "html")
    form.find_element(By.NAME, "post").click()
    replaced(page, 30)
    rec(posted=d.find_element(By.TAG_NAME, "body").text)
d.quit()
)";
        const ktest::RunResult r = browser::run(form_py, s.url(""), args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const auto answers = records(r.out);
        ASSERT_EQ(answers.size(), sent_here.size()) << r.out;
        // Every answer must report success before any of the texts enters posts; otherwise the
        // later article numbers would be compared with the wrong entries.
        for (const auto& a : answers) ASSERT_TRUE(has(a.at("posted"), "Article Successfully Posted")) << a.at("posted");
        posts.insert(posts.end(), sent_here.begin(), sent_here.end());
    }
    // headers must end in CRLF, since the "\r\n" added after it is the empty line that parts it
    // from the body.
    void by_mail(const sent& p, const std::string& headers, const std::string& body) {
        const std::string mail = "To: test.scripts@localhost\r\nMessage-ID: <m" + std::to_string(posts.size()) +
                                 "@example.org>\r\nMIME-Version: 1.0\r\n" + headers + "\r\n" + body + "\r\n";
        ktest::RunOptions opt;
        // swaks takes the whole message from its standard input because of "--data -".
        opt.input = mail;
        const ktest::RunResult r = ktest::run_program(
            {"/usr/bin/swaks", "--server", "127.0.0.1:" + std::to_string(smtp_port), "--to", "test.scripts@localhost",
             "--from", "carol@example.org", "--timeout", "15", "--data", "-"},
            opt);
        ASSERT_TRUE(has(r.out + r.err, "<-  250 ")) << p.how << "\n" << r.out << r.err;
        posts.push_back(p);
    }
    // Posts as alice with the usual dialogue: 381 asks for the password, 281 accepts it, 340 asks
    // for the article and 240 confirms it. The callers give no From line, so their from_name is
    // empty and the readers' poster name is not compared.
    void by_news(const sent& p, const std::vector<std::string>& lines) {
        LineClient news(nntp_port);
        ASSERT_EQ(news.line().rfind("200 ", 0), 0u);
        ASSERT_EQ(news.ask("AUTHINFO USER alice").rfind("381", 0), 0u);
        ASSERT_EQ(news.ask("AUTHINFO PASS alicepw").rfind("281", 0), 0u);
        ASSERT_EQ(news.ask("POST").rfind("340", 0), 0u);
        for (const std::string& l : lines) news.send(l);
        // A dot alone on a line ends the article, and only then does the server answer whether it
        // took it.
        const std::string got = news.ask(".");
        ASSERT_EQ(got.rfind("240", 0), 0u) << p.how << " " << got;
        posts.push_back(p);
    }

    // Every way of sending but the pages', for one text; n numbers the posts.
    void send_all(const std::string& t, int* n) {
        {
            // UTF-8 Q words with text after them, an 8bit body.
            ++*n;
            const std::string k = std::to_string(*n);
            // The space between an encoded word and plain text is part of the text, so
            // "=?UTF-8?Q?...?= s6" must read as the text followed by " s6". Only white space
            // between two encoded words is dropped.
            sent p{"mail, UTF-8 Q words, 8bit body", t + " s" + k, t + " b" + k, t + " n" + k};
            // A failed ASSERT inside by_mail returns from by_mail alone. The macro makes send_all
            // return as well, so no later post is sent with the numbering out of step.
            ASSERT_NO_FATAL_FAILURE(by_mail(
                p,
                "From: =?UTF-8?Q?" + hex_q(t, true) + "?= n" + k + " <carol@example.org>\r\nSubject: =?UTF-8?Q?" +
                    hex_q(t, true) + "?= s" + k + "\r\nContent-Type: text/plain; charset=utf-8\r\n"
                    "Content-Transfer-Encoding: 8bit\r\n",
                p.body));
        }
        {
            // UTF-8 B words with text before them, a base64 body.
            ++*n;
            const std::string k = std::to_string(*n);
            // Here the plain part stands before the encoded word, so a space lost on that side
            // shows up too.
            sent p{"mail, UTF-8 B words, base64 body", "s" + k + " " + t, "b" + k + " " + t, "n" + k + " " + t};
            ASSERT_NO_FATAL_FAILURE(by_mail(p,
                                            "From: n" + k + " =?utf-8?b?" + base64(t) + "?= <carol@example.org>\r\n"
                                            "Subject: s" + k + " =?utf-8?b?" + base64(t) + "?=\r\n"
                                            "Content-Type: text/plain; charset=\"UTF-8\"\r\n"
                                            "Content-Transfer-Encoding: base64\r\n",
                                            base64(p.body + "\n")));
        }
        for (const bool cp1252 : {false, true}) {
            // A one-byte set in quoted-printable, for the texts it can hold.
            std::string word;
            // Skipped before n is raised, so a text the set cannot hold uses up no number and n
            // stays equal to the number of posts.
            if (!one_byte(t, cp1252, &word)) continue;
            ++*n;
            const std::string k = std::to_string(*n);
            const char* set = cp1252 ? "windows-1252" : "ISO-8859-1";
            // The Windows-1252 body also carries a euro sign, sent as byte 0x80, which ISO-8859-1
            // does not have. A server that took one set for the other would give a different body.
            sent p{std::string("mail, ") + set + " QP body", t + " s" + k, t + (cp1252 ? " \xe2\x82\xac b" : " b") + k,
                   t + " n" + k};
            // The body is converted on its own because it can hold the euro sign, which word, made
            // from t alone, does not.
            std::string body;
            ASSERT_TRUE(one_byte(p.body, cp1252, &body));
            // The name's number is inside the encoded word, with "_" for the space, while the
            // subject's number follows outside it. Content-Type is folded: its second line starts
            // with a space and still belongs to the header, so charset must be found there.
            ASSERT_NO_FATAL_FAILURE(by_mail(p,
                                            "From: =?" + std::string(set) + "?Q?" + hex_q(word, true) + "_n" + k +
                                                "?= <carol@example.org>\r\nSubject: =?" + set + "?Q?" +
                                                hex_q(word, true) + "?= s" + k + "\r\nContent-Type: text/plain;\r\n"
                                                " charset=" + set + "\r\nContent-Transfer-Encoding: quoted-printable\r\n",
                                            hex_q(body, false)));
        }
        {
            ++*n;
            const std::string k = std::to_string(*n);
            // The subject goes out as raw UTF-8 bytes and not as an encoded word. The news check
            // further down still expects headers without 8bit bytes when the article is read back.
            sent p{"news, UTF-8", t + " s" + k, t + " b" + k, ""};
            ASSERT_NO_FATAL_FAILURE(by_news(p, {"Newsgroups: test.scripts", "Subject: " + p.subject,
                                                "MIME-Version: 1.0", "Content-Type: text/plain; charset=utf-8",
                                                "Content-Transfer-Encoding: 8bit", "", p.body}));
        }
        std::string latin;
        if (one_byte(t, false, &latin)) {
            ++*n;
            const std::string k = std::to_string(*n);
            // p keeps the UTF-8 form to compare with, while the body line below is sent as the
            // one-byte text in latin.
            sent p{"news, ISO-8859-1", t + " s" + k, t + " b" + k, ""};
            ASSERT_NO_FATAL_FAILURE(by_news(p, {"Newsgroups: test.scripts",
                                                "Subject: =?iso-8859-1?q?" + hex_q(latin, true) + "?= s" + k,
                                                "MIME-Version: 1.0", "Content-Type: text/plain; charset=iso-8859-1",
                                                "Content-Transfer-Encoding: 8bit", "", latin + " b" + k}));
        }
    }
};

// U+FFFD is what a decoder puts for bytes it cannot read, and '?' is what an encoder often puts
// for a character its set does not hold.
bool clean(const std::string& s) { return !has(s, "\xef\xbf\xbd") && !has(s, "?"); }

// A body holds the sent text as a line of its own (line ends as LF).
bool holds_line(std::string body, const std::string& line) {
    body.erase(std::remove(body.begin(), body.end(), '\r'), body.end());
    // The line may be the whole body, its first line, one in the middle or the last without a line
    // end. The size test must come before the subtraction, which would wrap below zero: for body
    // "x\nabc" and line "abc", 5 - 3 - 1 = 1 is where "\nabc" starts.
    return body == line || body.rfind(line + "\n", 0) == 0 || has(body, "\n" + line + "\n") ||
           (body.size() > line.size() && body.compare(body.size() - line.size() - 1, std::string::npos, "\n" + line) == 0);
}

TEST_F(TextEveryScript, EveryTextFromEverySourceReadsTheSameEverywhere) {
    // A missing browser fails the test and does not skip it.
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    int n = 0;
    // The web posts go first and become articles 1 to 5. After them each text is sent in all its
    // other ways before the next text starts.
    ASSERT_NO_FATAL_FAILURE(by_web(&n));
    for (const char* t : texts) ASSERT_NO_FATAL_FAILURE(send_all(t, &n));
    // n counts the posts tried and posts holds those accepted. With five texts, two of which fit
    // the one-byte sets, that is 5 + 2 * 6 + 3 * 3 = 26.
    ASSERT_EQ(static_cast<int>(posts.size()), n);

    // News readers: ARTICLE through nntplib, taken apart by the email package.
    const std::string nntp_py = std::string(py_rec) + R"(
import sys, warnings, email, email.policy
warnings.simplefilter("ignore")
import nntplib
s = nntplib.NNTP("127.0.0.1", int(sys.argv[1]), user="bob", password="bobpw", readermode=False, timeout=10)
resp, count, first, last, name = s.group("test.scripts")
for num in range(first, last + 1):
    resp, info = s.article(str(num))
    m = email.message_from_bytes(b"\r\n".join(info.lines) + b"\r\n", policy=email.policy.default)
    head = b"\r\n".join(info.lines).split(b"\r\n\r\n", 1)[0]
    f = m["from"]
    rec(num=num, subject=m["subject"], from_name=f.addresses[0].display_name if f and f.addresses else "",
        body=m.get_body(preferencelist=("plain",)).get_content(), head8=int(any(b >= 0x80 for b in head)))
s.quit()
)";
    const ktest::RunResult py = ktest::run_program({"/usr/bin/python3", "-c", nntp_py, std::to_string(nntp_port)});
    ASSERT_EQ(py.status, 0) << py.out << py.err;
    const auto news = records(py.out);
    ASSERT_EQ(news.size(), posts.size()) << py.out;
    for (size_t i = 0; i < posts.size(); i++) {
        const sent& p = posts[i];
        const auto& r = news[i];
        SCOPED_TRACE("news reader, " + p.how + ": " + p.subject);
        // Ties the record to its post: articles are numbered from 1 in the order in which they
        // were accepted.
        EXPECT_EQ(r.at("num"), std::to_string(i + 1));
        EXPECT_EQ(r.at("subject"), p.subject);
        EXPECT_TRUE(holds_line(r.at("body"), p.body)) << r.at("body");
        if (!p.from_name.empty()) {
            EXPECT_EQ(r.at("from_name"), p.from_name);
        }
        EXPECT_EQ(r.at("head8"), "0"); // headers in encoded words
        for (const auto& [k, v] : r) EXPECT_TRUE(!has(v, "\xef\xbf\xbd")) << k << ": " << v;
    }

    // Members' mail copies: each caught by the sink and read by the email package.
    const std::string parsed = sink_dir.file("parsed.jsonl");
    // The sink's file has one line per message. Counting line ends leaves out a last line that is
    // still being written.
    auto copies = [&] {
        const std::string text = ktest::read_file(parsed);
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    // Copies arrive some time after the posts, so they are waited for. If too few come, the
    // server's mail queue is printed with the count.
    ASSERT_TRUE(ktest::wait_until([&] { return copies() >= posts.size(); }, std::chrono::seconds(90)))
        << copies() << " of " << posts.size() << "\n" << ktest::read_file(s.dir.file("work/email.que"));
    // Turns the sink's JSON into the same records as the other readers, so that the C++ side needs
    // no JSON parser. The name is the first half of the first From pair, or empty when there is
    // none.
    const std::string mail_py = std::string(py_rec) + R"(
import sys, json
for line in open(sys.argv[1], encoding="utf-8"):
    m = json.loads(line)
    rec(subject=m["subject"], from_name=m["from"][0][0] if m["from"] else "", to=json.dumps(m["to"]),
        message_id=m["message_id"], body=m["body"], charset=m["charset"], head8=int(m["header_bytes_8bit"]),
        defects=",".join(m["defects"]))
)";
    const ktest::RunResult mp = ktest::run_program({"/usr/bin/python3", "-c", mail_py, parsed});
    ASSERT_EQ(mp.status, 0) << mp.out << mp.err;
    // Mail may arrive in another order than it was posted, so the copies are looked up by subject
    // and not by position.
    std::map<std::string, std::map<std::string, std::string>> by_subject;
    for (const auto& r : records(mp.out)) by_subject[r.at("subject")] = r;
    for (const sent& p : posts) {
        SCOPED_TRACE("mail copy, " + p.how + ": " + p.subject);
        const auto it = by_subject.find("[Scripts] " + p.subject);
        ASSERT_NE(it, by_subject.end()) << mp.out;
        const auto& r = it->second;
        EXPECT_TRUE(holds_line(r.at("body"), p.body)) << r.at("body");
        if (!p.from_name.empty()) {
            EXPECT_EQ(r.at("from_name"), p.from_name);
        }
        // One recipient, with no display name, as json.dumps writes a list of pairs.
        EXPECT_EQ(r.at("to"), "[[\"\", \"bob@example.org\"]]");
        EXPECT_EQ(r.at("message_id").rfind("<", 0), 0u) << r.at("message_id");
        // Each copy goes out in UTF-8, also when the article came in as ISO-8859-1 or
        // Windows-1252.
        EXPECT_EQ(r.at("charset"), "utf-8");
        EXPECT_EQ(r.at("head8"), "0");
        EXPECT_EQ(r.at("defects"), "");
        for (const auto& [k, v] : r) EXPECT_TRUE(!has(v, "\xef\xbf\xbd")) << k << ": " << v;
    }

    // Browsers: each article's forum page in Chromium.
    const std::string page_py = std::string(py_rec) + R"(
for num in range(1, int(sys.argv[3]) + 1):
    d.get(base + "/forums/test.scripts/%d" % num)
    d.save_screenshot("%s/article%d.png" % (sys.argv[4], num))
    rec(num=num, text=d.find_element(By.TAG_NAME, "body").text, title=d.title)
d.quit()
)";
    const std::string shots = browser::shots_dir("text-every-script");
    const ktest::RunResult web = browser::run(page_py, s.url(""), {std::to_string(posts.size()), shots});
    ASSERT_EQ(web.status, 0) << web.out << web.err;
    const auto pages = records(web.out);
    ASSERT_EQ(pages.size(), posts.size()) << web.out;
    for (size_t i = 0; i < posts.size(); i++) {
        const sent& p = posts[i];
        SCOPED_TRACE("web page, " + p.how + ": " + p.subject);
        const std::string& text = pages[i].at("text");
        EXPECT_TRUE(has(text, p.subject)) << text;
        // The added line ends let a body on the page's first or last line match as well, while it
        // must still fill a whole line: "b1" would not be found in "b12".
        EXPECT_TRUE(has("\n" + text + "\n", "\n" + p.body + "\n")) << text;
        if (!p.from_name.empty()) {
            EXPECT_TRUE(has(text, p.from_name)) << text;
        }
        EXPECT_FALSE(has(text, "\xef\xbf\xbd")) << text;
        // This looks at the text that was sent. As it holds neither mark, the exact matches above
        // could not have succeeded with one in place of a character.
        EXPECT_TRUE(clean(p.subject) && clean(p.body));
    }
}

// Text stored in another set (by an earlier version, or a form of an old
// browser) stays readable: pages and the client's reply lines show it
// through Windows-1252, and a news reader gets its own bytes with the set
// that reads them so.
TEST_F(TextEveryScript, OlderTextInAnotherSetIsShownThroughWindows1252) {
    // The form's bytes are %E9, %80, %FC and %DF, which are not valid UTF-8 where they stand. %80
    // tells the sets apart: it is the euro sign in Windows-1252 but a control character in
    // ISO-8859-1.
    const std::string out = browser("alice", "cmd=r_post&gid=1&item=0&subject=caf%E9+%80+old&message=Gr%FC%DFe+old");
    ASSERT_TRUE(has(out, "Article Successfully Posted")) << out;
    const std::string shown_subject = "caf\xc3\xa9 \xe2\x82\xac old", shown_body = "Gr\xc3\xbc\xc3\x9f" "e old";

    // Fetched with curl, so the comparison is with the bytes the server sends and not with what a
    // browser makes of them.
    const std::string page = ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", s.url("/forums/test.scripts/1")}).out;
    const std::string list = client("bob", "cmd=group_items&gid=1"), item = client("bob", "cmd=group_item&gid=1&item=1");
    EXPECT_TRUE(has(page, shown_subject)) << page;
    EXPECT_TRUE(has(list, shown_subject)) << list;
    EXPECT_TRUE(has(page, shown_body)) << page;
    EXPECT_TRUE(has(item, shown_body)) << item;
    // The stored bytes must not appear unconverted beside the converted text.
    for (const std::string* answer : {&page, &list, &item})
        EXPECT_FALSE(has(*answer, "caf\xe9") || has(*answer, "Gr\xfc")) << *answer;

    LineClient news(nntp_port);
    ASSERT_EQ(news.line().rfind("200 ", 0), 0u);
    ASSERT_EQ(news.ask("AUTHINFO USER bob").rfind("381", 0), 0u);
    ASSERT_EQ(news.ask("AUTHINFO PASS bobpw").rfind("281", 0), 0u);
    ASSERT_EQ(news.ask("GROUP test.scripts").rfind("211 ", 0), 0u);
    ASSERT_EQ(news.ask("ARTICLE 1").rfind("220 ", 0), 0u);
    std::string article;
    // The limit ends the loop even if the closing dot does not come; the checks below then fail on
    // what was read.
    for (int i = 0; i < 100; i++) {
        const std::string l = news.line();
        if (l == ".") break;
        article += l + "\n";
    }
    EXPECT_TRUE(has(article, "\nContent-Type: text/plain; charset=windows-1252\n")) << article;
    // The body reaches the news reader with its own bytes FC and DF, unlike the subject, which is
    // sent as a UTF-8 encoded word.
    EXPECT_TRUE(has(article, "\nGr\xfc\xdf" "e old\n")) << article;
    EXPECT_TRUE(has(article, "\nSubject: =?UTF-8?")) << article;
}

} // namespace
