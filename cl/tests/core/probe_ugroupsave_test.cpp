// The probe's user-group save: the request for current and last saved members.
#include "testsupport.h"

#include <gtest/gtest.h>

TEST(UGroupSaveProbe, PrintsTheSaveRequestWithRemovalsLast) {
    auto r = ktest::run_program({ktest::bin_path("mivra-probe"), "ugroupsave", "--hid", "1", "--ugid", "4", "--name",
                                 "Sales", "--member", "1:5:11000000:Ann", "--member", "1:7:00000000:Ben", "--saved",
                                 "1:5:11000000:Ann", "--saved", "2:9:10100000:Cy"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "&cmd=cmd_ugroup_save&hid=1&ugid=4&ugroup_name=Sales&non_members_can_find=&is_add_friends=true"
              "&add_friends=&is_restricted_communication=true&restricted_communication="
              "&mv_0=1%3A5%3A011000000%3AAnn&mv_1=1%3A7%3A000000000%3ABen&mv_2=2%3A9%3A110100000%3ACy\n");
    // A member whose flags are not eight digits is refused.
    EXPECT_NE(ktest::run_program({ktest::bin_path("mivra-probe"), "ugroupsave", "--member", "1:5:110:Ann"}).status, 0);
}
