// Message attachments read from a request's uploads into a message block.
#include "msg_attach.h"
#include "page_fixture.h"
#include "umsg.h"

#include <string>
#include <vector>

namespace {

const char BOUNDARY[] = "XyZ";

struct upload {
    std::string field;
    int size;
};

class Attach : public pagetest::PageTest {
protected:
    // Decodes a request whose fields hold uploads of the given sizes.
    void request(const std::vector<upload>& files) {
        std::string body;
        for (const upload& u : files)
            body += std::string("--") + BOUNDARY + "\r\nContent-Disposition: form-data; name=\"" + u.field +
                    "\"; filename=\"" + u.field + ".txt\"\r\nContent-Type: text/plain\r\n\r\n" +
                    std::string(u.size, 'a') + "\r\n";
        body += std::string("--") + BOUNDARY + "--\r\n";
        ASSERT_EQ(form_decode((std::string("multipart/form-data; boundary=") + BOUNDARY).c_str(), body.data(),
                              static_cast<int>(body.size())),
                  1);
    }
    static bool no_contents(const umessage_parameters& p) {
        for (const char* d : p.attach_data)
            if (d) return false;
        return true;
    }
};

TEST(AttachVar, FieldNames) {
    struct {
        int n;
        const char* name;
    } rows[] = {{0, "attach"}, {1, "attach2"}, {2, "attach3"}, {9, "attach10"}};
    for (const auto& r : rows) EXPECT_STREQ(cmd_attach_var(r.n), r.name) << r.n;
}

TEST_F(Attach, UploadsFillTheSlotsInFieldOrder) {
    auto fields = [](int n, int small_at) {
        std::vector<upload> v;
        for (int i = 0; i < n; i++) v.push_back({cmd_attach_var(i), i == small_at ? 2 : 3});
        return v;
    };
    struct {
        const char* name;
        std::vector<upload> files;
        int ok, slots;
        const char* err;
        const char* first; // name of the first slot
    } rows[] = {
        {"gap ends the walk", {{"attach", 3}, {"attach3", 4}}, 1, 1, "", "attach.txt"},
        {"two bytes skipped, walk goes on", {{"attach", 2}, {"attach2", 5}}, 1, 1, "", "attach2.txt"},
        {"none", {}, 1, 0, "", ""},
        {"ten with a small one between", fields(11, 4), 1, 10, "", "attach.txt"},
        {"eleven", fields(11, -1), 0, 0, "Too many attachments. Maximum allowed is 10", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        reset();
        request(r.files);
        umessage_parameters p{};
        char err[5000] = "";
        EXPECT_EQ(cmd_parse_incoming_attachments(&p, err), r.ok);
        EXPECT_STREQ(err, r.err);
        if (!r.ok) {
            EXPECT_TRUE(no_contents(p));
            continue;
        }
        ASSERT_EQ(p.num_attachments, r.slots);
        if (r.slots) {
            EXPECT_STREQ(p.attach_names[0], r.first);
            EXPECT_STREQ(p.attach_types[0], "text/plain");
            EXPECT_EQ(std::string(p.attach_data[0], p.attach_sizes[0]), std::string(p.attach_sizes[0], 'a'));
        }
        cmd_free_att_data(&p);
        EXPECT_TRUE(no_contents(p));
    }
}

TEST_F(Attach, UploadOverTheLimitIsRefusedWithBothSizes) {
    ini_set_by_name("max_file_size", "1000");
    ini_apply();
    request({{"attach", 5}, {"attach2", 1001}});
    umessage_parameters p{};
    char err[5000] = "";
    EXPECT_EQ(cmd_parse_incoming_attachments(&p, err), 0);
    EXPECT_STREQ(err, "Attachment (1,001 bytes) is too large. Maximum allowed is 1,000 bytes\n");
    EXPECT_TRUE(no_contents(p));
}

} // namespace
