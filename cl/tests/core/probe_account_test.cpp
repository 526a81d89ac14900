// The probe's account request: the rows of an account reply as the account
// window sends them, with a password kept out of the log it prints.
#include "testsupport.h"

#include <gtest/gtest.h>

TEST(AccountProbe, ArgumentsOfTheRowsAndNoPasswordInTheLog) {
    ktest::RunOptions opt;
    opt.input = "uf_start 1:1\nuf user:user:t::0:1:::\nuf pass:pass:p::0:1:::\nuf agree:I agree:c::0:0:::\n";
    auto r = ktest::run_program({ktest::bin_path("mivra-probe"), "accountargs", "--set", "user=carol", "--set",
                                 "pass=Secret 12"},
                                opt);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "&is_must_exist=true&is_user=true&user=carol&is_pass=true&pass=Secret+12&is_agree=true&agree="
              "&r_newuser=Create+account\n");
    EXPECT_NE(r.err.find("accountargs ["), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Secret"), std::string::npos) << r.err;

    // A server's own password field, the second password, a ticked box, a
    // selection and the administrator-only field after the second heading.
    opt.input = "heading\r\nuf code:Code:p::0:1:::\r\nuf pass2:Again:p::0:1:::\r\nuf im:IM:c::0:0::checked:\r\n"
                "uf sex:Gender:s::0:0:M,F:1:\r\nheading\r\nuf quota:Quota:t::1:0::50:\r\n";
    r = ktest::run_program({ktest::bin_path("mivra-probe"), "accountargs", "--set", "code=Hush1", "--set",
                            "pass2=Hush2", "--set", "sex=7"},
                           opt);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "&is_must_exist=true&is_code=true&code=Hush1&is_pass2=true&pass2=Hush2&is_im=true&im=checked"
              "&is_sex=true&sex=1&is_quota=true&quota=50&r_newuser=Create+account\n");
    EXPECT_EQ(r.err.find("Hush"), std::string::npos) << r.err;
    auto bad = ktest::run_program({ktest::bin_path("mivra-probe"), "accountargs", "--set", "nothing"});
    EXPECT_EQ(bad.status, 1);
}
