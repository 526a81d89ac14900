# ugroups_tab.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Ann makes her personal user group "team" with bob over curl and logs in;
# her User Groups tab lists it ("Yes", "Personal"), and a double click on its
# row opens the message window addressed to it.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4

tok=$(login ann annpw)
[ -n "$tok" ] || fail "ann's login over curl gave no token"
# Bob receives and may send but neither sees nor finds it: the group is
# private, so it is ann's personal group.
post "v1=2.6b&tok=$tok&cmd=cmd_ugroup_save&ugid=0&ugroup_name=team&mv_1=1:2:010100000:Bob" >"$shots/ugroup-save.txt"
grep -q "result success" "$shots/ugroup-save.txt" || fail "team was not made: $(cat "$shots/ugroup-save.txt")"
post "v1=2.6b&tok=$tok&cmd=cmd_sub_data" >"$shots/sub-data.txt"
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null

# The login's subscription lines (team among them) are read before the friends fill the lists.
ann_logs_in_with_bob
# The tabs' captions lie in a row at the window's top: the User Groups tab is the last.
click_tab "$main" "User Groups" || fail "the User Groups tab did not come to the front"
shot "$shots/ugroups.png"

# The first row of the list, in its middle (right of the Receive box), where the report shows it.
nth_row_place "$(xdotool getwindowname "$main")" ugroup_list 0
set -- $rp_at
xdotool mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2)) click --repeat 2 --delay 80 1
W=$(window_named "Message To team")
[ -n "$W" ] || fail "no window \"Message To team\" after the double click"
shot "$shots/message-to-team.png"
grep -c "Selecting ugroup team" "$log" >"$shots/selecting.txt"
end_client "$client"
