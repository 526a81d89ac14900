#include "jabber_xml.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Parsed {
    std::vector<std::string> texts; // serialised packets, "START:" for the header
    static int hook(void* user, int type, iks* node) {
        auto* p = static_cast<Parsed*>(user);
        if (node) {
            p->texts.push_back((type == IKS_NODE_START ? "START:" : "") + std::string(iks_to_text(node)));
            iks_delete(node);
        } else {
            p->texts.push_back("STOP");
        }
        return IKS_OK;
    }
};

} // namespace

// Peers (and our own header trick) rely on the library writing attributes in
// insertion order with single quotes, and a childless element as "/>".
TEST(JabberXml, SerialiserKeepsAttributeOrderAndSingleQuotes) {
    jabber_xml_init();
    iks* x = iks_new("stream:stream");
    iks_insert_attrib(x, "xmlns:stream", "http://etherx.jabber.org/streams");
    iks_insert_attrib(x, "xmlns", "jabber:server");
    iks_insert_attrib(x, "xmlns:db", "jabber:server:dialback");
    iks_insert_attrib(x, "id", "AB");
    EXPECT_STREQ(iks_to_text(x), "<stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
                                 "xmlns='jabber:server' xmlns:db='jabber:server:dialback' id='AB'/>");
    iks_delete(x);

    x = iks_new("message");
    iks_insert_attrib(x, "to", "z@b");
    iks_insert_attrib(x, "from", "a@c");
    iks_insert_attrib(x, "type", "chat");
    iks_insert_cdata(iks_insert(x, "body"), "it's <1> & \"2\"", 0);
    const std::string t = iks_to_text(x);
    EXPECT_EQ(t.substr(0, 43), "<message to='z@b' from='a@c' type='chat'><b");
    EXPECT_NE(t.find("&lt;1&gt; &amp;"), std::string::npos) << t;
    EXPECT_EQ(t.substr(t.size() - 17), "</body></message>");
    iks_delete(x);
}

TEST(JabberXml, SettingAnAttributeReplacesItWhereItStands) {
    jabber_xml_init();
    iks* x = iks_new("m");
    iks_insert_attrib(x, "a", "1");
    iks_insert_attrib(x, "type", "chat");
    iks_insert_attrib(x, "b", "2");
    jabber_iks_set_attrib(x, "type", "error");
    EXPECT_STREQ(iks_to_text(x), "<m a='1' type='error' b='2'/>");
    jabber_iks_remove_attrib(x, "type");
    EXPECT_STREQ(iks_to_text(x), "<m a='1' b='2'/>");
    iks_swap_from_to(x); // both absent: added empty at the end
    EXPECT_STREQ(iks_to_text(x), "<m a='1' b='2' from='' to=''/>");
    iks_delete(x);

    x = iks_new("m");
    iks_insert_attrib(x, "to", "t");
    iks_insert_attrib(x, "id", "1");
    iks_insert_attrib(x, "from", "f");
    iks_swap_from_to(x);
    EXPECT_STREQ(iks_to_text(x), "<m to='f' id='1' from='t'/>");
    iks_delete(x);
}

// The stream parser takes our peers' forms: a declaration, any order and
// quote, the header before its end tag, one packet per top-level element.
TEST(JabberXml, StreamParserGivesHeaderThenEachElement) {
    jabber_xml_init();
    Parsed p;
    iksparser* prs = iks_stream_new(const_cast<char*>("jabber:server"), &p, Parsed::hook);
    const std::string wire = "<?xml version='1.0'?><stream:stream xmlns:db=\"jabber:server:dialback\" "
                             "to='' from='' id='x1' xmlns='jabber:server' "
                             "xmlns:stream='http://etherx.jabber.org/streams'>";
    ASSERT_EQ(iks_parse(prs, wire.data(), wire.size(), 0), IKS_OK);
    ASSERT_EQ(p.texts.size(), 1u);
    EXPECT_EQ(p.texts[0].rfind("START:<stream:stream xmlns:db='jabber:server:dialback'", 0), 0u) << p.texts[0];
    const std::string two = "<db:result from=\"a\" to='b'>K</db:re";
    iks_parse(prs, two.data(), two.size(), 0);
    EXPECT_EQ(p.texts.size(), 1u); // not complete yet
    const std::string rest = "sult><message from='a'/></stream:stream>";
    iks_parse(prs, rest.data(), rest.size(), 0);
    ASSERT_EQ(p.texts.size(), 4u);
    EXPECT_EQ(p.texts[1], "<db:result from='a' to='b'>K</db:result>");
    EXPECT_EQ(p.texts[2], "<message from='a'/>");
    EXPECT_EQ(p.texts[3], "STOP");
    iks_parser_delete(prs);
}

// The parser's attribute table grows past twelve attributes (and again past
// twenty-four), freeing the old one itself: any count of attributes on a
// tag parses whole, the header's and a stanza's alike.
TEST(JabberXml, TagsWithManyAttributesParseWhole) {
    jabber_xml_init();
    for (int n : {8, 12, 13, 16, 25, 40}) {
        Parsed p;
        iksparser* prs = iks_stream_new(const_cast<char*>("jabber:server"), &p, Parsed::hook);
        std::string attrs;
        for (int i = 0; i < n; i++) attrs += " a" + std::to_string(i) + "='v" + std::to_string(i) + "'";
        const std::string wire = "<stream:stream xmlns='jabber:server'" + attrs + "><message" + attrs + "/>";
        ASSERT_EQ(iks_parse(prs, wire.data(), wire.size(), 0), IKS_OK) << n;
        ASSERT_EQ(p.texts.size(), 2u) << n;
        EXPECT_EQ(p.texts[1], "<message" + attrs + "/>") << n;
        EXPECT_NE(p.texts[0].find(" a" + std::to_string(n - 1) + "='v"), std::string::npos) << p.texts[0];
        iks_parser_delete(prs);
    }
}

TEST(JabberXml, HelpersReadErrorsAndChildren) {
    jabber_xml_init();
    int err = 0;
    const char* text = "<message><body>b</body><error code='407'>need reg</error></message>";
    iks* x = iks_tree(text, 0, &err);
    ASSERT_TRUE(x);
    EXPECT_STREQ(iks_get_error(x), "need reg");
    EXPECT_EQ(iks_get_error_code(x), 407);
    EXPECT_STREQ(jabber_iks_find_attrib(x, "nope"), "");
    EXPECT_STREQ(iks_get_first_child_data(iks_find(x, "body")), "b");
    EXPECT_STREQ(iks_get_first_child_data(x), "");
    jabber_iks_remove_child(x, "error");
    EXPECT_STREQ(iks_to_text(x), "<message><body>b</body></message>");
    EXPECT_EQ(iks_get_error_code(x), 0);
    iks_delete(x);
}

TEST(JabberXml, CopyKeepsOrderAndStopsAtTheDepthLimit) {
    jabber_xml_init();
    iks* x = iks_new("a");
    iks_insert_attrib(x, "z", "1");
    iks_insert_attrib(x, "y", "2");
    iks* at = x;
    for (int i = 0; i < 150; i++) at = iks_insert(at, "n");
    iks_insert_cdata(at, "deep", 0);
    iks* c = iks_dup(x);
    iks_delete(x); // the copy owns its own memory
    int levels = 0;
    for (iks* n = c; n; n = iks_first_tag(n)) levels++;
    EXPECT_EQ(levels, 100);
    EXPECT_EQ(std::string(iks_to_text(c)).rfind("<a z='1' y='2'><n><n>", 0), 0u);
    EXPECT_EQ(std::string(iks_to_text(c)).find("deep"), std::string::npos);
    EXPECT_EQ(iks_dup_do(c, nullptr, 0, __FILE__, __LINE__), nullptr);
    iks_delete(c);
}

TEST(JabberXml, TracesMaskPasswordsAndDialbackKeys) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<query><username>u</username><password>secret</password></query>",
         "<query><username>u</username><password>******</password></query>"},
        {"<db:result to='a' from='b'>ABC</db:result>", "<db:result to='a' from='b'>***</db:result>"},
        {"<db:verify to='a' id='1'>K1</db:verify><db:verify type='valid'/>",
         "<db:verify to='a' id='1'>**</db:verify><db:verify type='valid'/>"},
        {"<passwords>x</passwords>", "<passwords>x</passwords>"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        jabber_mask_wire(s.data());
        EXPECT_EQ(s, c.out);
    }
}
