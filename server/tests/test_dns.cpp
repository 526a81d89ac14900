/*
 * Drives the batch host lookup, which passes its work through files in the work directory:
 * data.dns holds the entries, and now.dns, done.dns and abort.dns are markers. The fixture gives
 * each test its own directory and applies the path before calling dns_init. A typical test saves a
 * list, runs dns_lookup here or in a child through dns_lookup_spawn, and reads the data and
 * markers back.
 */
#include "dns.h"

#include "emsg.h"
#include "ini.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "testsupport.h"

namespace {

int fake_resolve(const char* host, char* out, int size) {
    if (strcmp(host, "good.example") == 0) {
        snprintf(out, static_cast<size_t>(size), "10.0.0.1");
        return 1;
    }
    return 0;
}

class DnsBatch : public testing::Test {
protected:
    ktest::TempDir dir;
    std::string work;
    void SetUp() override {
        work = dir.file("work");
        mkdir(work.c_str(), 0700);
        ini_set_by_name("path", dir.path().c_str());
        imsg_set_enabled(0);
        ini_apply();
        dns_init();
    }
    void TearDown() override {
        // The resolver is process-wide: a fake left in place would also answer the localhost test.
        dns_set_resolver(nullptr);
        ini_reset_defaults();
        ini_apply();
        imsg_set_enabled(1);
    }
    std::string data() { return ktest::read_file(work + "/data.dns"); }
    bool has(const char* marker) { return ktest::file_exists(work + "/" + marker); }
};

TEST_F(DnsBatch, FileRoundTripReversesAndMarksFailures) {
    ktest::write_file(work + "/data.dns",
                      "1 a.example 10.0.0.7\r\n0 b.example\r\n\r\nlonely\r\n1\tc.example\r\n");
    // Each loaded line goes to the front of the list, so a, b, c is saved as c, b, a. The blank
    // line and the one with a single field are dropped, and a name marked 0 is looked up as null,
    // just like an unknown one.
    lookup_entry* list = dns_lookup_file_load();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(dns_lookup_find(list, "a.example"), "10.0.0.7");
    EXPECT_EQ(dns_lookup_find(list, "b.example"), nullptr);
    EXPECT_EQ(dns_lookup_find(list, "A.example"), nullptr); // exact match only
    ASSERT_TRUE(dns_lookup_file_save(list));
    dns_lookup_free(list);
    EXPECT_EQ(data(), "1 c.example\r\n0 b.example\r\n1 a.example 10.0.0.7\r\n");

    ktest::write_file(work + "/data.dns", "\r\nlonely\r\n");
    EXPECT_EQ(dns_lookup_file_load(), nullptr);
}

TEST_F(DnsBatch, ChildResolvesAndMarksDone) {
    dns_set_resolver(fake_resolve);
    // Adding puts the entry in front, so the file starts as good, bad and the child's load turns
    // it into bad, good.
    lookup_entry* list = dns_lookup_add(nullptr, "bad.example", nullptr);
    list = dns_lookup_add(list, "good.example", nullptr);
    ASSERT_TRUE(dns_lookup_file_save(list));
    dns_lookup_free(list);

    ASSERT_EQ(dns_lookup_spawn(), 1);
    EXPECT_TRUE(ktest::wait_until([&] { return has("done.dns"); }, std::chrono::milliseconds(5000)));
    // Reaps until no child is left, so the child has ended before its files are read.
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    EXPECT_FALSE(has("now.dns"));
    // Read once and written once: the lines come back reversed.
    EXPECT_EQ(data(), "0 bad.example\r\n1 good.example 10.0.0.1\r\n");
    EXPECT_EQ(dns_free(), 1); // ended: nothing to stop
}

TEST_F(DnsBatch, SystemResolverFindsLocalhost) {
    lookup_entry* list = dns_lookup_add(nullptr, "localhost", nullptr);
    ASSERT_TRUE(dns_lookup_file_save(list));
    dns_lookup_free(list);
    dns_lookup(); // the child's work, run here
    EXPECT_EQ(data(), "1 localhost 127.0.0.1\r\n");
    EXPECT_TRUE(has("done.dns"));
}

TEST_F(DnsBatch, AbortedRunLeavesDataAsWritten) {
    dns_set_resolver(fake_resolve);
    lookup_entry* list = dns_lookup_add(nullptr, "good.example", nullptr);
    ASSERT_TRUE(dns_lookup_file_save(list));
    dns_lookup_free(list);
    // With the abort marker set the name is not resolved: its line keeps the 1 without an address,
    // and done.dns still appears for whoever waits on it.
    dns_set_abort(1);
    dns_lookup();
    EXPECT_EQ(data(), "1 good.example\r\n");
    EXPECT_TRUE(has("done.dns"));
    EXPECT_FALSE(has("now.dns"));
}

TEST_F(DnsBatch, InitClearsMarkersAndIdleFreeReturnsAtOnce) {
    dns_set_doing(1);
    dns_set_abort(1);
    dns_set_done(1);
    dns_init();
    EXPECT_FALSE(has("now.dns") || has("done.dns") || has("abort.dns"));
    EXPECT_EQ(dns_free(), 1);
    // A missing data.dns gives an empty list and an empty result file.
    dns_lookup();
    EXPECT_TRUE(ktest::file_exists(work + "/data.dns"));
    EXPECT_EQ(data(), "");
}

} // namespace
