#include "xlate.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "testsupport.h"

namespace {

const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz !#$%&()*+,-./;=?@[]^_{}~";

std::string scramble(const char* key, std::string text, int variant) {
    xlate_encrypt_password(key, text.data(), variant);
    return text;
}

std::string unscramble(const char* key, std::string text, int variant) {
    xlate_decrypt_password(key, text.data(), variant);
    return text;
}

} // namespace

TEST(Xlate, RoundTripKeepsLengthAndAlphabet) {
    std::string long_text;
    for (int i = 0; i < 1500; i++) long_text += alphabet[(i * 7) % alphabet.size()];
    const char* texts[] = {"secret1", "a", "Pass Word 42!", "~~~~~~~~", "0", "{[(x)]}"};
    for (int variant : {0, 1}) {
        for (const char* key : {"alice", "bob", "", "c" "alice"}) {
            for (std::string text : {std::string(texts[0]), std::string(texts[1]), std::string(texts[2]),
                                     std::string(texts[3]), std::string(texts[4]), std::string(texts[5]), long_text}) {
                std::string s = scramble(key, text, variant);
                EXPECT_EQ(s.size(), text.size());
                EXPECT_EQ(s.find_first_not_of(alphabet), std::string::npos) << s;
                EXPECT_EQ(unscramble(key, s, variant), text) << key << " " << variant;
            }
        }
        EXPECT_NE(scramble("alice", long_text, variant), long_text);
    }
}

TEST(Xlate, KeyAndVariantMatter) {
    std::string a = scramble("alice", "secret1", 1);
    EXPECT_NE(a, "secret1");
    EXPECT_NE(scramble("bob", "secret1", 1), a); // same password, other user
    EXPECT_NE(scramble("alice", "secret1", 0), a);
    EXPECT_NE(unscramble("bob", a, 1), "secret1");
    EXPECT_NE(unscramble("alice", a, 0), "secret1");
    EXPECT_EQ(scramble("alice", "secret1", 1), a); // seeded anew on every call
}

// Stored scrambled values must stay readable: these forms may never change.
TEST(Xlate, StoredFormsAreStable) {
    EXPECT_EQ(scramble("alice", "secret1", 1), "2,$^;y?");
    EXPECT_EQ(unscramble("alice", "2,$^;y?", 1), "secret1");
    std::string full = scramble("alice", "secret1", 0);
    EXPECT_EQ(unscramble("alice", full, 0), "secret1");
    EXPECT_EQ(scramble(XLATE_NO_NAME_KEY, "secret1", 1), scramble("k", "secret1", 1));
}

TEST(Xlate, TextsOutsideTheAlphabetStayAsTheyAre) {
    for (const char* text : {"p\xc3\xa4ssword", "a:b", "a|b", "tab\there", "quote\"", "back\\slash", ""}) {
        for (int variant : {0, 1}) {
            EXPECT_EQ(scramble("alice", text, variant), text);
            EXPECT_EQ(unscramble("alice", text, variant), text);
        }
    }
}

TEST(Xlate, EncryptOption) {
    std::string svr = ktest::bin_path("kestrumsvr");
    // Each run waits a second first: start them together.
    auto a = std::make_unique<ktest::Process>();
    auto b = std::make_unique<ktest::Process>();
    auto usage = std::make_unique<ktest::Process>();
    ASSERT_TRUE(a->start({svr, "-encrypt", "alice", "secret1"}));
    ASSERT_TRUE(b->start({svr, "-encrypt", "alice", "secret1"}));
    ASSERT_TRUE(usage->start({svr, "-encrypt", "alice"}));
    for (auto* p : {a.get(), b.get(), usage.get()}) {
        ASSERT_TRUE(p->wait(std::chrono::seconds(20)));
        EXPECT_EQ(p->status(), 0);
    }
    std::string line = "Password \"secret1\" for \"alice\" encrypts to \"" + scramble("alice", "secret1", 1) + "\"\n";
    EXPECT_EQ(a->out(), line);
    EXPECT_EQ(b->out(), line);
    EXPECT_EQ(usage->out(), "Encrypt Usage:\n -encrypt username password\n");
}
