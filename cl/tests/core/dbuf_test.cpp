// Growable buffer growth and the client message id.
#include "core/dbuf.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

TEST(DBuf, GrowthTable) {
    struct Row {
        int made, filled, added, size, len;
    } rows[] = {
        {10, 0, 4, 10, 4},        // fits
        {10, 4, 8, 50, 12},       // max(2, 10, 40) = 40 more: five times the size
        {10, 0, 10, 10, 10},      // exactly full
        {10, 0, 11, 50, 11},      // one over
        {1000, 900, 200, 5000, 1100}, // max(100, 1000, 4000)
        {0, 0, 7, 7, 7},          // max(7, 0, 0)
        {3, 3, 100, 103, 103},    // the shortfall wins
        {5, 5, 0, 5, 5},          // nothing added
    };
    for (const Row& r : rows) {
        cl::DBuf* b = cl::dbuf_new_size(r.made);
        EXPECT_EQ(b->size, r.made);
        EXPECT_EQ(b->inc, r.made);
        std::string want(static_cast<std::size_t>(r.filled), 'f');
        cl::dbuf_addl(b, want.data(), r.filled);
        std::string more(static_cast<std::size_t>(r.added), 'a');
        cl::dbuf_addl(b, more.data(), r.added);
        want += more;
        EXPECT_EQ(b->size, r.size) << r.made << "+" << r.filled << "+" << r.added;
        EXPECT_EQ(b->len, r.len);
        EXPECT_EQ(std::string(b->d, static_cast<std::size_t>(b->len)), want);
        EXPECT_EQ(b->d[b->len], 0);
        cl::dbuf_free(b);
    }
}

TEST(DBuf, ZeroBytesAndTextsKeepTheirPlace) {
    cl::DBuf* b = cl::dbuf_new_size(2);
    cl::dbuf_addl(b, "a\0b", 3);
    cl::dbuf_add(b, "cd");
    cl::dbuf_add(b, "");
    EXPECT_EQ(std::string(b->d, static_cast<std::size_t>(b->len)), std::string("a\0bcd", 5));
    EXPECT_EQ(cl::dbuf_bf(b), b->d);
    EXPECT_EQ(b->d[5], 0);
    cl::dbuf_free(b);
}

TEST(DBuf, ManyAppendsStayWhole) {
    cl::DBuf* b = cl::dbuf_new_size(1);
    std::string want;
    for (int i = 0; i < 20000; i++) {
        std::string piece = std::to_string(i) + ",";
        cl::dbuf_add(b, piece.c_str());
        want += piece;
    }
    EXPECT_EQ(std::string(cl::dbuf_bf(b)), want);
    EXPECT_GE(b->size, b->len);
    cl::dbuf_free(b);
}

TEST(ClientMessageId, FourPartsAndARisingCounter) {
    std::regex shape("(-?[0-9]+)-([0-9]+)-([0-9]+)-([0-9]+)");
    std::smatch a, b;
    std::string first = cl::CreateClientSideMessageID();
    std::string second = cl::CreateClientSideMessageID();
    ASSERT_TRUE(std::regex_match(first, a, shape)) << first;
    ASSERT_TRUE(std::regex_match(second, b, shape)) << second;
    EXPECT_NE(first, second);
    EXPECT_EQ(std::stoll(b[4].str()), std::stoll(a[4].str()) + 1);
    EXPECT_EQ(a[2].str(), b[2].str()); // same thread
    EXPECT_LT(std::stoll(a[3].str()), 1000000);
}

} // namespace
