# group_editors_search.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT BOB_UID: run
# inside xvfb-run. Alice makes "team" (bob sees it) and "Sales" (non-members
# may find it) over curl and logs in; "Find A User Group" in her User Groups
# tab opens "User Group Search", whose first search, with no words, lists
# both as public under "Results - 2 matches".
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
bob_uid=$5

tok=$(login alice alicepw)
[ -n "$tok" ] || fail "alice's login over curl gave no token"
post "v1=2.6b&tok=$tok&cmd=cmd_ugroup_save&ugid=0&ugroup_name=team&mv_1=1:$bob_uid:011100000:Bob" >"$shots/team-save.txt"
grep -q "result success" "$shots/team-save.txt" || fail "team was not made: $(cat "$shots/team-save.txt")"
post "v1=2.6b&tok=$tok&cmd=cmd_ugroup_save&ugid=0&ugroup_name=Sales&non_members_can_find=true" >"$shots/sales-save.txt"
grep -q "result success" "$shots/sales-save.txt" || fail "Sales was not made: $(cat "$shots/sales-save.txt")"
post "v1=2.6b&tok=$tok&cmd=cmd_ugroup_search&words=&match_all=true" >"$shots/search-curl.txt"
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null

user_logs_in alice alicepw "Kestrum - Alice"
# The tabs' captions lie in a row at the window's top: the User Groups tab is the last.
click_tab "$main" "User Groups" || fail "the User Groups tab did not come to the front"
shot "$shots/ugroups-tab.png"
click_widget "$main" FindUGroupButton
search=$(visible_window "User Group Search" 100)
[ -n "$search" ] || { shot "$shots/no-search.png"; fail "no window \"User Group Search\""; }
wait_for 100 grep -q "User group results: Results - 2 matches" "$log" || {
    shot "$shots/no-results.png"
    fail "the first search did not list two user groups"
}
settled_shot "$shots/ugroup-search.png"
grep "Got \[ugroup\]=" "$log" >"$shots/ugroup-lines.txt"
grep "cmd=cmd_ugroup_search" "$log" | head -1 >"$shots/request.txt"
end_client "$client"
