// The posting core fed article files as the mail routing, the news server
// and the news puller hand them over: checks, header rewrites, attachments
// into the group's files, threading and cancels, on the group store.
#include "item_fixture.h"
#include "smtp.h"

#include "common.h"
#include "ifile.h"
#include "mfile.h"
#include "uinfo.h"
#include "user.h"

#include <string>
#include <vector>
#include <unistd.h>

namespace {

using namespace itemtest;

// Posts whole article files into a test group and reads the outcome back from the store, the
// group's files or the mail queue. The helper post_file writes the article to the work directory,
// runs the header normaliser for readers (source 1) and the puller (source 2), calls the posting
// core and returns its error text. Mail (source 0) skips that normaliser step. Tests find the item
// just posted by the group's highest number, so an unchanged number shows that nothing was added.
// Settings have to be in place before smtp_reload.
class SmtpPost : public ItemPostTest {
protected:
    void SetUp() override {
        ItemPostTest::SetUp();
        set_ini("max_daily_smtp_posts_per_ip", "-1");
        set_ini("max_daily_anonymous_nntp_posts_per_ip", "-1");
        set_ini("max_daily_posts_per_user", "-1");
        smtp_reload();
        make_group(GID, false);
    }
    // Posts the article as a caller does; the error text, "" on success.
    std::string post_file(const std::string& article, int source = 0, uinfo* u = nullptr,
                          const char* cancel = nullptr, int* temp_out = nullptr) {
        const std::string file = dir.file("work/n_1.tmp");
        EXPECT_TRUE(ktest::write_file(file, article));
        // The count passed must match the list chosen. Readers lose Xref and Date, while the
        // puller loses Xref alone, because a pulled article's Date is still needed to judge its
        // age.
        if (source != 0) {
            static const char* const reader_drop[] = {"xref", "date"};
            static const char* const puller_drop[] = {"xref"};
            EXPECT_EQ(smtp_post_fix_headers(file.c_str(), source == 2 ? puller_drop : reader_drop,
                                            source == 2 ? 1 : 2, nullptr),
                      1);
        }
        // Starting at -1 lets callers tell a 0 written by the core from a value it never touched.
        int temp = -1;
        char err[5000] = "";
        // Mail takes the short entry point. The longer one also receives the user, the source and
        // the message-id to cancel, and its two flags are true just for a reader.
        const int ok = source == 0 ? smtp_post_file(nullptr, file.c_str(), GID, &temp, err)
                                   : smtp_post_file2(nullptr, file.c_str(), GID, &temp, err, source == 1,
                                                     source == 1, u, 1, source, cancel);
        if (temp_out) *temp_out = temp;
        // This runs before the result is looked at, so the core must remove the file after a
        // refusal as well as after a success.
        EXPECT_FALSE(ktest::file_exists(file)) << "the article file is removed";
        // The file may also live in the memory file layer, where -1 means that no such file is
        // held.
        EXPECT_EQ(mem_file_size(file.c_str()), -1);
        // An empty string means success to the tests, so a failure that left no text needs a
        // substitute or it would pass unnoticed.
        return ok ? "" : (err[0] ? err : "failed without a reason");
    }
    // Gives the number of the newest item, which is the one just posted as long as nothing else
    // posts to the group in between.
    static int highest() {
        int lo = 0, hi = 0, total = 0;
        group_getrange(1, GID, &lo, &hi, &total);
        return hi;
    }
};

TEST_F(SmtpPost, MailWithAFileIsStoredWithTheFileAndItsSafeName) {
    const std::string article = "From: Carol <carol@example.net>\r\nSubject: [ group 7] Pictures\r\n"
                                "Message-ID: <m1@example.net>\r\nXref: other.host misc:12\r\n"
                                "X-Trace: first\r\n  second line\r\nMime-Version: 1.0\r\n"
                                "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                                "--b1\r\nContent-Type: text/plain\r\n\r\nSee the file.\r\n"
                                "--b1\r\nContent-Type: text/plain; name=\"../../x.txt\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\naGVsbG8gZmlsZQ==\r\n--b1--\r\n";
    ASSERT_EQ(post_file(article), "");
    const int num = highest();
    ASSERT_GT(num, 0);
    const std::string text = text_of(num);
    // The subject has lost its "[ group 7]" tag, and the attachment named "../../x.txt" is
    // recorded without its directories. The wanted strings end in a plain newline although the
    // article came with carriage returns.
    for (const char* want : {"Subject: Pictures\n", "Message-ID: <m1@example.net>\n", "X-Attachment: x.txt\n",
                             "\nSee the file.\n"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    // "second line" is the folded continuation of X-Trace. Dropping a header has to take its
    // continuation lines along, or they would attach themselves to the header before.
    for (const char* gone : {"Xref:", "X-Trace", "second line", "Content-Type", "aGVsbG8"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone << "\n" << text;
    const idx r = rec(num);
    int fids[ITEM_MAX_FIDS];
    ASSERT_EQ(item_get_fids(&r, fids), 1);
    EXPECT_STREQ(ifile_name(GID, fids[0]), "x.txt");
    // The group's file holds the decoded bytes, while the encoded form is absent from the item
    // text.
    EXPECT_EQ(ktest::read_file(file_ifile_n(GID, fids[0])), "hello file");
    // The scratch file for the decoded part must leave no content behind in the work directory.
    EXPECT_EQ(ktest::read_file(dir.file("work/part_0.tmp")), "");
}

TEST_F(SmtpPost, RepliesThreadByReferencesAndLoseTheSubjectTag) {
    ASSERT_EQ(post_file("From: a@x\nSubject: Topic\nMessage-ID: <root@x>\n\nfirst\n"), "");
    const int root = highest();
    // The first reference is unknown here, so the parent is found through the second, with a comma
    // and a tab between them. Taking the tag out of the subject would leave "Re: Re: Topic", which
    // is stored with a single "Re:".
    ASSERT_EQ(post_file("From: b@x\nSubject: Re: [ group 7] Re: Topic\nMessage-ID: <r1@x>\n"
                        "References: <other@x>,\t<root@x>\n\nsecond\n"),
              "");
    const int reply = highest();
    EXPECT_EQ(rec(reply).reply, root);
    EXPECT_NE(text_of(reply).find("Subject: Re: Topic\n"), std::string::npos) << text_of(reply);
    // Without a Message-ID the article gets the server's own, so replies find it.
    ASSERT_EQ(post_file("From: c@x\nSubject: Own id\n\nthird\n"), "");
    const int own = highest();
    EXPECT_NE(text_of(own).find(std::string("Message-ID: ") + item_make_mid(1, GID, own)), std::string::npos)
        << text_of(own);
    ASSERT_EQ(post_file(std::string("From: d@x\nSubject: Re: Own id\nReferences: ") + item_make_mid(1, GID, own) +
                        "\n\nfourth\n"),
              "");
    // The parent is found by an id that the server made, not one that came with the article.
    EXPECT_EQ(rec(highest()).reply, own);
}

TEST_F(SmtpPost, RefusalsStoreNothing) {
    // This first post must succeed, since it puts the message-id in the store that the first case
    // below then repeats.
    ASSERT_EQ(post_file("From: a@x\nSubject: Once\nMessage-ID: <dup@x>\n\none\n"), "");
    const int before = highest();
    const struct {
        std::string article;
        const char* error;
    } cases[] = {
        {"From: a@x\nSubject: Twice\nMessage-ID: <dup@x>\n\ntwo\n",
         "Article rejected - already have that message-id (<dup@x>)"},
        {"From: a@x\nSubject: \n\nno subject\n", "Must specify a subject"},
        {"Subject: Who\n\nno sender\n", "Must specify a from field"},
    };
    // A subject header with nothing but a blank after it counts as missing. After each refusal
    // temp is 0, which marks the error as permanent for the caller's purposes here, and the
    // highest number has not moved.
    for (const auto& c : cases) {
        int temp = -1;
        EXPECT_EQ(post_file(c.article, 0, nullptr, nullptr, &temp), c.error);
        EXPECT_EQ(temp, 0) << c.error;
        EXPECT_EQ(highest(), before) << c.error;
    }
}

TEST_F(SmtpPost, AQuotedFooterIsDropped) {
    const std::string second = "To unsubscribe from this discussion, reply to this email with the subject remove";
    // The footer lines are recognised just while the listener is on, so this has to be set and
    // reloaded before the post.
    ini_set_by_name("smtp_listen", "true");
    smtp_reload();
    ASSERT_EQ(post_file("From: a@x\nSubject: Quote\n\nmine\n> -----------------\n> " + second +
                        "\n> -----------------\n> other\n"),
              "");
    const std::string text = text_of(highest());
    EXPECT_EQ(text.find(second), std::string::npos) << text;
    // Of the quoted lines, the footer sentence goes together with one rule, and the other rule
    // stays with the text after it. A rule alone is ordinary text that a writer may have used, so
    // it is kept.
    EXPECT_NE(text.find("\nmine\n> -----------------\n> other\n"), std::string::npos) << text;
}

TEST_F(SmtpPost, CancelsAreDecidedBeforeAnythingIsStored) {
    uinfo* alice = uinfo_find(1, ALICE, 0);
    uinfo* bob = uinfo_find(1, BOB, 0);
    ASSERT_TRUE(alice && bob);
    // Posted as a logged-in reader, which ties the item to Alice and decides who may cancel it
    // below.
    ASSERT_EQ(post_file("From: Alice <alice@example.org>\nSubject: Mine\nMessage-ID: <a1@x>\n\nkeep\n", 1, alice),
              "");
    const int target = highest();
    const std::string cancel = "From: x@x\nSubject: cmsg cancel <a1@x>\nControl: cancel <a1@x>\n\ncancel\n";
    int temp = -1;
    // The id handed over as an argument decides, not the one in the Control header: the header
    // names an article that exists, yet the answer is that it has been deleted.
    EXPECT_EQ(post_file(cancel, 1, nullptr, "<missing@x>", &temp), "That article has been deleted\n");
    EXPECT_EQ(temp, 0);
    // The text is searched rather than compared whole, as the refusal may carry more than this
    // sentence.
    EXPECT_NE(post_file(cancel, 1, bob, "<a1@x>", &temp).find("You may not cancel that article."),
              std::string::npos);
    EXPECT_EQ(temp, 0);
    // Without a user the core cannot tell whose article it is asked to cancel, so it asks for a
    // login.
    EXPECT_NE(post_file(cancel, 1, nullptr, "<a1@x>").find("You must provide your user name and password"),
              std::string::npos);
    // Nothing of the refused cancels is kept, and the target stands.
    EXPECT_EQ(highest(), target);
    EXPECT_NE(text_of(target).find("keep"), std::string::npos);
    EXPECT_EQ(item_find_mid(GID, "<a1@x>"), target);

    EXPECT_EQ(post_file(cancel, 1, alice, "<a1@x>"), "");
    // A cancel that succeeds is carried out and not stored as an item, so the highest number stays
    // where it was while the target's message-id is no longer found.
    EXPECT_EQ(highest(), target);
    EXPECT_LE(item_find_mid(GID, "<a1@x>"), 0);
}

TEST_F(SmtpPost, HeaderNormaliserForReadersAndThePuller) {
    const std::string file = dir.file("work/n_2.tmp");
    ASSERT_TRUE(ktest::write_file(file, "From: a@x\nDate: Mon, 1 Jan 2001 00:00:00 +0000\nXref: h g:1\n"
                                        "Subject: =?iso-8859-1?Q?caf=E9?=\nContent-Transfer-Encoding: base64\n\n"
                                        "aGVsbG8=\n"));
    static const char* const puller_drop[] = {"xref"};
    ASSERT_EQ(smtp_post_fix_headers(file.c_str(), puller_drop, 1, nullptr), 1);
    char bf[2000] = "";
    MFILE* f = mem_fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // One byte of the buffer is held back so that the index returned by the read is always valid
    // for the terminator.
    bf[mem_fread(bf, 1, sizeof bf - 1, f)] = 0;
    mem_fclose(&f);
    // Comparing the whole file shows that the transfer encoding header goes once the body is
    // decoded. Left in place, it would make a later reader decode plain text again.
    EXPECT_STREQ(bf, "From: a@x\nDate: Mon, 1 Jan 2001 00:00:00 +0000\nSubject: caf\xc3\xa9\n\nhello\n");
    // A pulled article older than the group keeps is refused by its Date.
    set_ini("testing", "false");
    // Source 2 is needed here, because a reader's Date would be dropped before the core could see
    // it.
    const std::string err = post_file("From: a@x\nDate: Mon, 1 Jan 2001 00:00:00 +0000\nSubject: Old\n\nold\n", 2);
    // Searching backwards from position 0 can match just at the start, so the rest of the message
    // is free to vary.
    EXPECT_EQ(err.rfind("Item is too old (", 0), 0u) << err;
}

// The normaliser stores text as UTF-8: encoded words of any set in Subject
// and the names of From, To and Cc, a text body from its declared set (its
// type then says so), 8-bit text of no set as UTF-8 when it is, else as
// Windows-1252; a body of another type keeps its bytes.
TEST_F(SmtpPost, TheNormaliserStoresTextAsUtf8) {
    // Some literals are split after a hex escape because a following "e" or "c" is itself a hex
    // digit and would be read as part of the escape. In the first row two adjacent encoded words
    // join without the blank between them, and the decoded comma in the Cc name forces quotes so
    // that it does not split the address list. In the second, "=" at the line end joins the two
    // lines, and a missing Date is added.
    const struct {
        const char* in;
        // Each string must occur somewhere in the result, so a row checks just the parts it names.
        std::vector<const char*> want;
    } cases[] = {
        {"Subject: =?koi8-r?B?8NLJ18XU?= =?ISO-8859-1?Q?caf=E9?=\nFrom: =?ISO-8859-1?Q?J=FCrgen?= <j@x.test>\n"
         "To: =?utf-8?b?0JDQu9C40YHQsA==?= <a@x.test>, b@x.test\nCc: =?UTF-8?Q?M=C3=BCller=2C_A?= <m@x.test>\n"
         "Keywords: =?UTF-8?Q?stays?=\n\nbody\n",
         {"Subject: \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82" "caf\xc3\xa9\n", "From: J\xc3\xbcrgen <j@x.test>\n",
          "To: \xd0\x90\xd0\xbb\xd0\xb8\xd1\x81\xd0\xb0 <a@x.test>, b@x.test\n",
          "Cc: \"M\xc3\xbcller, A\" <m@x.test>\n", "Keywords: =?UTF-8?Q?stays?=\n"}},
        {"Subject: s\nContent-Type: text/plain;\n charset=\"iso-8859-1\"; format=flowed\n"
         "Content-Transfer-Encoding: quoted-printable\n\nGr=FC=DFe =\naus K=F6ln\n",
         {"Content-Type: text/plain; charset=utf-8\nDate: ", "\n\nGr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln\r\n"}},
        {"Subject: s\nContent-Type: text/plain; charset=shift_jis\n\n\x93\xfa\x96\x7b\n",
         {"Content-Type: text/plain; charset=utf-8\n", "\n\n\xe6\x97\xa5\xe6\x9c\xac\n"}},
        {"Subject: caf\xe9\nX-Note: \xc3\xa9t\xc3\xa9\n\nGr\xfc\xdf" "e\n",
         {"Subject: caf\xc3\xa9\n", "X-Note: \xc3\xa9t\xc3\xa9\n", "\n\nGr\xc3\xbc\xc3\x9f" "e\n"}},
        {"Subject: s\n\n\xf0\x9f\x99\x82 emoji\n", {"\n\n\xf0\x9f\x99\x82 emoji\n"}},
        {"Subject: s\nContent-Type: text/plain; charset=x-no-such-set\n\ncaf\xe9\n", {"\n\ncaf\xc3\xa9\n"}},
        {"Subject: s\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n6ek=\n",
         {"Content-Type: application/octet-stream\n", "\n\n\xe9\xe9\n"}},
    };
    const std::string file = dir.file("work/n_3.tmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        ASSERT_TRUE(ktest::write_file(file, c.in));
        // An empty drop list means that the changes seen come from the conversion alone.
        ASSERT_EQ(smtp_post_fix_headers(file.c_str(), nullptr, 0, nullptr), 1);
        const std::string out = ktest::read_file(file);
        for (const char* w : c.want) EXPECT_NE(out.find(w), std::string::npos) << w << "\n" << out;
    }
    // These files are never posted, so the core does not remove them and the test has to.
    mem_remove(file.c_str());
}

// The listener holds a mail in memory; the normaliser rewrites it through a
// file on disk, and the core must post that, not the copy as it arrived.
TEST_F(SmtpPost, AMailHeldInMemoryIsPostedAsTheNormaliserLeftIt) {
    const std::string file = dir.file("work/s_1.tmp");
    MFILE* held = mem_fopen(file.c_str(), "wm");
    ASSERT_NE(held, nullptr);
    // The test has a point only if the mail is not on disk yet, so this is checked before the
    // normaliser runs.
    ASSERT_EQ(mem_file_is_real(held), 0);
    mem_fprintf(held, "From: Carol <carol@example.net>\r\nDate: Fri, 1 Jun 1990 12:00:00 +0000\r\n"
                      "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                      "SGVsbG8gYmFzZTY0IGdyb3Vw\r\n");
    mem_fclose(&held);
    // Date is dropped here so that the 1990 one is replaced, and its absence below proves that the
    // rewritten mail was posted.
    static const char* const drop[] = {"xref", "date"};
    ASSERT_EQ(smtp_post_fix_headers(file.c_str(), drop, 2, nullptr), 1);
    int temp = -1;
    char err[5000] = "";
    // The core is called directly because post_file would first write the article to disk and lose
    // the case under test.
    ASSERT_EQ(smtp_post_file(nullptr, file.c_str(), GID, &temp, err), 1) << err;
    const std::string text = text_of(highest());
    for (const char* want : {"Subject: Gr\xc3\xbc\xc3\x9f" "e\n", "\nHello base64 group\n", "Date: "})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    for (const char* gone : {"1990", "SGVsbG8", "=?UTF-8?"}) EXPECT_EQ(text.find(gone), std::string::npos) << gone << "\n" << text;
    // Both the copy in memory and the one on disk must be gone, or a later open of the same name
    // could find the old mail.
    EXPECT_EQ(mem_file_size(file.c_str()), -1);
    EXPECT_FALSE(ktest::file_exists(file));
}

// A logged-in reader's From is his author text: the name alone when he has no address.
TEST_F(SmtpPost, AReadersFromIsHisAuthorText) {
    constexpr int CARL = 4;
    save_test_user(CARL, "carl", "Carl");
    // The user table is kept in memory, so it is emptied and loaded again to make the newly saved
    // user known to uinfo_find.
    uinfo_hash_free();
    ASSERT_EQ(uinfo_hash_load(), 1);
    const struct {
        int uid;
        // The leading newline ties the match to the start of a header line, and the closing one
        // shows that nothing follows the name.
        const char* from;
    } rows[] = {{ALICE, "\nFrom: Alice <alice@example.org>\n"}, {CARL, "\nFrom: Carl\n"}};
    for (const auto& r : rows) {
        ASSERT_EQ(post_file("From: someone@example.net\nSubject: by " + std::to_string(r.uid) + "\n\nwords\n", 1,
                            uinfo_find(1, r.uid, 0)),
                  "");
        const std::string text = text_of(highest());
        EXPECT_NE(text.find(r.from), std::string::npos) << text;
        EXPECT_EQ(text.find("someone@example.net"), std::string::npos) << text;
        // A user without an address must not get an empty pair of brackets after his name.
        EXPECT_EQ(text.find("<>"), std::string::npos) << text;
    }
}

TEST_F(SmtpPost, MembersMailCopiesCarryTheFileAndTheFooter) {
    set_ini("smtp_listen", "true");
    set_ini("allow_discussion_email", "true");
    smtp_reload();
    // The mail copies go to members, so Bob has to be one before the article is posted.
    ASSERT_EQ(member_local(GID, 1, BOB, "bob", "bob@example.org", 1, 1, 0, 0, 1, 0, 0, 0, 0), 1);
    const std::string article = "From: Carol <carol@example.net>\r\nSubject: Report\r\n"
                                "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                                "--b1\r\nContent-Type: text/plain\r\n\r\nThe report.\r\n"
                                "--b1\r\nContent-Type: text/plain; name=\"../../my report.txt\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\naGVsbG8gZmlsZQ==\r\n--b1--\r\n";
    ASSERT_EQ(post_file(article), "");
    std::string q = ktest::read_file(dir.file("work/email.que"));
    // The attachment travels encoded again under its cleaned name: "../../my report.txt" loses its
    // directories and its blank becomes an underscore.
    for (const char* want : {"To: bob@example.org", "Content-Type: multipart/mixed;", " name=\"my_report.txt\"",
                             "Content-Transfer-Encoding: base64", "aGVsbG8gZmlsZQ==", "The report.",
                             "To unsubscribe from this discussion, reply to this email with the subject remove"})
        EXPECT_NE(q.find(want), std::string::npos) << want << "\n" << q;

    // Over the limit the copy links to the file, its name encoded for the path.
    set_ini("smtp_include_attachments", "5");
    set_ini("direct_discussion_group_file_access", "true");
    // The first copy holds the encoded file, so the queue is removed or the check for its absence
    // below would fail.
    unlink(dir.file("work/email.que").c_str());
    std::string linked = article;
    // 19 is the length of the old name, six characters of "../../" and thirteen of "my
    // report.txt".
    linked.replace(linked.find("../../my report.txt"), 19, "r#1&2.txt");
    ASSERT_EQ(post_file(linked), "");
    q = ktest::read_file(dir.file("work/email.que"));
    EXPECT_EQ(q.find("aGVsbG8gZmlsZQ=="), std::string::npos) << q;
    const int num = highest();
    int fids[ITEM_MAX_FIDS];
    const idx r = rec(num);
    ASSERT_EQ(item_get_fids(&r, fids), 1);
    // Two steps shape the name: "&" becomes an underscore when the file is stored, and "#" is
    // written as %23 in the link, since a bare one would end the path. The doubled percent sign in
    // the format yields one, giving "r%231_2.txt".
    EXPECT_NE(q.find(stringf("/files/%d/%d/r%%231_2.txt", GID, fids[0])), std::string::npos) << q;
}

} // namespace
