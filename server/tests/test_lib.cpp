#include "lib.h"

#include "mfile.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "testsupport.h"

TEST(HostId, SetAndRead) {
    int old = host_id();
    EXPECT_EQ(set_host_id(7), 7);
    EXPECT_EQ(host_id(), 7);
    set_host_id(old);
}

TEST(Bits, BitMapsFlagWordsAndFlagBytes) {
    unsigned char bmp[4] = {};
    bmp_set(bmp, 9);
    EXPECT_EQ(bmp[1], 0x02);
    EXPECT_EQ(bmp_isset(bmp, 9), 1);
    EXPECT_EQ(bmp_isset(bmp, 8), 0);
    bmp_set(bmp, -1);
    bmp_setval(bmp, 0, 5);
    bmp_setval(bmp, 9, 0);
    EXPECT_EQ(bmp[0], 0x01);
    EXPECT_EQ(bmp[1], 0x00);
    EXPECT_EQ(bmp_isset(bmp, -3), 0);

    uint32_t f = 0;
    flag_set(&f, 31);
    flag_set(&f, 0);
    flag_set(&f, 32); // out of range: ignored
    flag_set(&f, -1);
    EXPECT_EQ(f, 0x80000001u);
    EXPECT_EQ(flag_is_set(f, 31), 1);
    flag_set_val(&f, 31, 0);
    flag_clear(&f, 0);
    EXPECT_EQ(f, 0u);
    uflag_set(&f, 4);
    EXPECT_EQ(uflag_is_set(f, 4), 1);

    unsigned char c = 0;
    cflag_set(&c, 7);
    cflag_set_val(&c, 1, 1);
    cflag_set(&c, 8);
    EXPECT_EQ(c, 0x82);
    cflag_clear(&c, 7);
    EXPECT_EQ(cflag_is_set(c, 1), 1);
    EXPECT_EQ(cflag_is_set(c, 7), 0);
}

TEST(Headers, MessageFileHeaderBlock) {
    ktest::TempDir d;
    ktest::write_file(d.file("msg"),
                      "From: Joe <j@x.org>\r\n"
                      "Subject: one\r\n"
                      "SUBJECT:two\n"
                      "Message-ID: <1@x>\n"
                      "no colon here\n"
                      "\r\n"
                      "Subject: in the body\n");
    char from[5000], subject[5000], id[5000], date[5000], refs[5000], groups[5000];
    ASSERT_EQ(get_headers2(d.file("msg").c_str(), from, subject, id, date, refs, groups), 1);
    EXPECT_STREQ(from, "Joe <j@x.org>");
    EXPECT_STREQ(subject, "two");
    EXPECT_STREQ(id, "<1@x>");
    EXPECT_STREQ(date, "");
    EXPECT_STREQ(groups, "");

    std::vector<std::pair<std::string, std::string>> seen;
    ASSERT_EQ(lib_for_each_header(d.file("msg").c_str(),
                                  [&](const char* n, const char* v) { seen.emplace_back(n, v); }),
              1);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("From"), std::string("Joe <j@x.org>")));
    EXPECT_EQ(seen[2], std::make_pair(std::string("SUBJECT"), std::string("two")));

    EXPECT_EQ(get_headers(d.file("none").c_str(), from, subject, id, date), 0);
    EXPECT_STREQ(subject, "");
    EXPECT_EQ(lib_for_each_header(d.file("none").c_str(), [](const char*, const char*) {}), 0);
}

TEST(Headers, ArticleTextInMemory) {
    const char* names[] = {"subject:", "from:"};
    char subject[301], from[301];
    char* values[] = {subject, from};

    EXPECT_EQ(lib_bf_headers("From: a@b\nSubject: hi\n\nSubject: body\n", names, values, 2), 1);
    EXPECT_STREQ(subject, "hi");
    EXPECT_STREQ(from, "a@b");

    EXPECT_EQ(lib_bf_headers("Subject: crlf\r\n\r\nFrom: late\r\n", names, values, 2), 1);
    EXPECT_STREQ(subject, "crlf");
    EXPECT_STREQ(from, "");

    std::string longer = "Subject: " + std::string(400, 'x') + "\n\n";
    EXPECT_EQ(lib_bf_headers(longer.c_str(), names, values, 2), 1);
    EXPECT_EQ(strlen(subject), 300u);

    EXPECT_EQ(lib_bf_headers("From: a@b\nSubject: cut", names, values, 2), 0);
    EXPECT_STREQ(from, "a@b");
    EXPECT_EQ(lib_bf_headers("Subject: end\n", names, values, 2), 1);
    EXPECT_STREQ(subject, "end");
    // No blank after the colon: the value keeps its first character, and an
    // empty value does not reach into the next line.
    EXPECT_EQ(lib_bf_headers("Subject:Hello\nFrom:\nX: y\n\n", names, values, 2), 1);
    EXPECT_STREQ(subject, "Hello");
    EXPECT_STREQ(from, "");

    char v[20];
    EXPECT_EQ(get_ahead("From: x\nsubject: found it\n\n", "Subject", v, 19), 1);
    EXPECT_STREQ(v, "found it");
    EXPECT_EQ(get_ahead("Subject: 0123456789\n", "subject:", v, 4), 1);
    EXPECT_STREQ(v, "0123");
    EXPECT_EQ(get_ahead("From: x\n\nSubject: body\n", "Subject", v, 19), 0);
    EXPECT_EQ(get_ahead("Subject: unterminated", "Subject", v, 19), 0);
    EXPECT_EQ(get_ahead("", "Subject", v, 19), 0);
}

TEST(Hashes, KnownValuesAndRanges) {
    EXPECT_EQ(lib_hash("ab", 1000), 98);
    EXPECT_EQ(lib_hash("ab>zzz", 1000), 98); // stops at '>'
    EXPECT_EQ(lib_hash("\x01\xff", 1000), 1); // bytes are signed
    EXPECT_EQ(str_hash("ab", 1000), 650);
    EXPECT_EQ(str_hash_old("A", 1000), 410);
    EXPECT_EQ(str_hash_old("Ab", 977), str_hash_old("aB", 977));
    EXPECT_EQ(str_hash2("a", 1000), 410);
    EXPECT_EQ(str_hash2("HeLLo", 97), str_hash2("hello", 97));
    EXPECT_EQ(str_hash3("ab", 100), 84);
    EXPECT_EQ(str_hash3("\x80\x80", 1000), 24);
    std::string big(300, '\xe9');
    for (int n : {1, 7, 1000, 65536}) {
        for (auto* fn : {lib_hash, str_hash, str_hash_old, str_hash2, str_hash3}) {
            int h = fn(big.c_str(), n);
            EXPECT_GE(h, 0);
            EXPECT_LT(h, n);
        }
    }
}

TEST(Email, AddressesAndNames) {
    struct {
        const char *text, *address, *name;
    } cases[] = {
        {"Joe <joe@x.org>", "joe@x.org", "Joe"},
        {"\"Joe <Bloggs>\" <jb@x.org>", "jb@x.org", "Joe <Bloggs>"},
        {"joe@x.org (Joe)", "joe@x.org", "joe@x.org (Joe)"},
        {"joe@x.org", "joe@x.org", "joe@x.org"},
        {"Joe \t<joe@x.org", "Joe", "Joe"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(lib_extract_email(c.text), c.address) << c.text;
        EXPECT_STREQ(lib_extract_email_name(c.text), c.name) << c.text;
    }
    EXPECT_STREQ(lib_fix_email("Joe <j@x>"), "<j@x>");
    char bf[5000];
    EXPECT_STREQ(lib_format_email(bf, "Jo \"the\" man", "j@x"), "\"Jo the man\" <j@x>");
    EXPECT_EQ(lib_email_compare("Joe <j@x.org>", "j@x.org"), 1);
    EXPECT_EQ(lib_email_compare("Joe <J@x.org>", "j@x.org"), 0);
    EXPECT_EQ(lib_email_valid("j@x.org"), 1);
    EXPECT_EQ(lib_email_valid("j @x.org"), 0);
    EXPECT_EQ(lib_email_valid("jx.org"), 0);
    EXPECT_EQ(lib_email_valid(nullptr), 0);
}

TEST(Passwords, GeneratedPasswordsFollowThePattern) {
    const std::string firsts = "bcdfghjkmnprstvwyz", mids = "aeiou", lasts = "bcdfgkmnprstvwz";
    std::set<std::string> seen;
    for (int k = 0; k < 300; k++) {
        char bf[10];
        std::string p = lib_pass_new(bf);
        ASSERT_EQ(p.size(), 9u);
        for (int i = 0; i < 9; i++) {
            const std::string& set = i % 3 == 0 ? firsts : (i % 3 == 1 ? mids : lasts);
            EXPECT_NE(set.find(p[i]), std::string::npos) << p;
        }
        EXPECT_EQ(lib_pass_reject(p.c_str()), 0) << p;
        seen.insert(p);
    }
    EXPECT_GT(seen.size(), 290u);
    EXPECT_EQ(lib_pass_reject("xxShItxx"), 1);
    EXPECT_EQ(lib_pass_reject("harmless"), 0);

    char slave[11];
    lib_pass_new2(slave, 10);
    ASSERT_EQ(strlen(slave), 10u);
    for (char c : std::string(slave)) EXPECT_TRUE(c >= 'a' && c <= 'z');
    for (int k = 0; k < 100; k++) {
        int r = randn(7);
        EXPECT_TRUE(r >= 0 && r < 7);
        r = lib_randn(3);
        EXPECT_TRUE(r >= 0 && r < 3);
    }
}

TEST(IntList, AddAndFree) {
    int_list* l = nullptr;
    for (int v : {3, 1, 4}) int_list_add(&l, v);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->count, 3);
    std::vector<int> got;
    for (int_list_node* n = l->first; n; n = n->next) got.push_back(n->value);
    EXPECT_EQ(got, (std::vector<int>{3, 1, 4}));
    EXPECT_EQ(l->last->value, 4);
    int_list_free(&l);
    EXPECT_EQ(l, nullptr);
}

namespace {
// A connection from `from` to a listener on `to`, both loopback addresses;
// returns the accepted socket and keeps the client open in *client.
int accepted_from(const char* from, const char* to, int* client) {
    int ls = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, to, &a.sin_addr);
    if (bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ls, 1) != 0) return -1;
    socklen_t len = sizeof a;
    getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
    *client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in c {};
    c.sin_family = AF_INET;
    inet_pton(AF_INET, from, &c.sin_addr);
    if (bind(*client, reinterpret_cast<sockaddr*>(&c), sizeof c) != 0) return -1;
    if (connect(*client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    int s = accept(ls, nullptr, nullptr);
    close(ls);
    return s;
}
} // namespace

TEST(Addresses, RemoteAddressAndLists) {
    int client = -1;
    int s = accepted_from("127.0.0.2", "127.0.0.1", &client);
    ASSERT_GE(s, 0);
    EXPECT_STREQ(lib_ip(s), "127.0.0.2");
    struct {
        const char *exact, *list;
        int result;
    } cases[] = {
        {nullptr, "", 0},
        {nullptr, nullptr, 0},
        {"127.0.0.2", "", 1},
        {"10.0.0.1", "", 0},
        {nullptr, "127.0.0.*", 1},
        {nullptr, "10.*,127.0.0.2", 1},
        {nullptr, "*,!127.0.0.2", 0},
        {nullptr, "!127.0.0.2,*", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lib_ip_from_match2(s, c.exact, c.list), c.result) << (c.list ? c.list : "null");
    EXPECT_EQ(lib_ip_from_match(s, "127.*"), 1);
    close(s);
    close(client);

    s = accepted_from("127.0.0.3", "127.0.0.3", &client); // the server's own address
    ASSERT_GE(s, 0);
    EXPECT_STREQ(lib_ip(s), "127.0.0.1");
    EXPECT_EQ(lib_ip_from_match(s, "127.0.0.1"), 1);
    close(s);
    close(client);

    EXPECT_STREQ(lib_ip(-1), "badip");
    EXPECT_EQ(lib_ip_from_match2(-1, "badip", "*"), 0);
    EXPECT_EQ(lib_ip_to_int("1.2.3.4"), 0x01020304u);
    EXPECT_EQ(lib_ip_to_int("255.255.255.255"), 0xffffffffu);
    EXPECT_STREQ(lib_int_to_ip(0xc0a80001u), "192.168.0.1");
}

TEST(Versions, TextAndIntegers) {
    struct {
        const char* text;
        int value;
    } cases[] = {{"2.2c", 2203}, {"10.1a", 10101}, {"2.2C", 2203}, {"0.1z", 126},
                 {"2.2", -1},    {"2.20", -1},     {"22c", -1},    {"2.xc", -1}, {"", -1},
                 {"2147482.9z", 2147482926}, {"2147483.0a", -1}, {"-812156820.1a", -1}, {"99999999999.1a", -1}};
    for (const auto& c : cases) EXPECT_EQ(lib_version_to_int(c.text), c.value) << c.text;
    EXPECT_STREQ(lib_int_to_version(2203), "2.2c");
    EXPECT_STREQ(lib_int_to_version2(2203, 0), "22c");
    EXPECT_STREQ(lib_int_to_version(2200), "2.2a"); // letter clamped
    EXPECT_STREQ(lib_int_to_version(2299), "2.2z");
}

TEST(Files, SizesAndComparison) {
    ktest::TempDir d;
    std::string big(12000, 'q');
    ktest::write_file(d.file("e1"), "");
    ktest::write_file(d.file("e2"), "");
    ktest::write_file(d.file("b1"), big);
    ktest::write_file(d.file("b2"), big);
    big.back() = 'r';
    ktest::write_file(d.file("b3"), big);
    ktest::write_file(d.file("short"), big.substr(0, 5000));
    int open_before = mem_open_count();
    struct {
        const char *a, *b;
        int same;
    } cases[] = {{"e1", "e2", 1}, {"b1", "b2", 1}, {"b1", "b3", 0}, {"b1", "short", 0},
                 {"e1", "b1", 0}, {"e1", "none", 0}, {"none", "e1", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(lib_file_compare(d.file(c.a).c_str(), d.file(c.b).c_str()), c.same) << c.a << " " << c.b;
    EXPECT_EQ(mem_open_count(), open_before);

    EXPECT_EQ(lib_file_size(d.file("b1").c_str()), 12000);
    EXPECT_EQ(lib_file_size_old(d.file("short").c_str()), 5000);
    EXPECT_EQ(lib_file_size(d.file("none").c_str()), 0);
    EXPECT_EQ(lib_file_size_old(d.file("none").c_str()), 0);
    EXPECT_EQ(file_exists(d.file("e1").c_str()), 1);
    EXPECT_EQ(file_exists(d.file("none").c_str()), 0);
}

TEST(SmallValues, PriorityNamesAndStubs) {
    EXPECT_STREQ(lib_priority_name(-3), "Low");
    EXPECT_STREQ(lib_priority_name(0), "Normal");
    EXPECT_STREQ(lib_priority_name(2), "High");
    int a = 1, b = 2;
    lib_swap(&a, &b);
    EXPECT_EQ(a * 10 + b, 21);
    char bf[3];
    EXPECT_EQ(MyGetWindowsDirectory(bf, sizeof bf), 4);
    EXPECT_STREQ(bf, "/e");
    EXPECT_EQ(is_nt(), 0);
    EXPECT_EQ(lib_start_process("/bin/true"), 0);
    EXPECT_STREQ(mygetenv(), "");
}

TEST(LibFiles, SizeOfAFileHeldInMemory) {
    ktest::TempDir d;
    std::string p = d.file("held.txt");
    mem_set_max_files(2);
    MFILE* f = mem_fopen(p.c_str(), "wm");
    ASSERT_NE(f, nullptr);
    mem_fprintf(f, "%s", "0123456789");
    mem_fclose(&f);
    EXPECT_FALSE(ktest::file_exists(p)); // still only in memory
    EXPECT_EQ(lib_file_size(p.c_str()), 10);
    mfile_free_all();
    mem_set_max_files(0);
}
