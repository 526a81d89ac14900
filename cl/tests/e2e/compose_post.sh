# compose_post.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Ann, the administrator, makes the discussion group "Garden Club" and
# subscribes to it; in her Groups tab the right click "Send message to
# Garden Club" opens the compose window, the article "First" is posted with
# alt+p, the window closes, and the server lists the article in the group
# to bob.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4

tok=$(login ann annpw)
[ -n "$tok" ] || fail "ann's login over curl gave no token"
post "v1=2.6b&tok=$tok&cmd=r_newgroup&gid=&title=Garden+Club&days=30&defaultpost=on" >"$shots/newgroup.txt"
grep -q "Create new group succeeded" "$shots/newgroup.txt" || fail "no group made: $(cat "$shots/newgroup.txt")"
gid=1
post "v1=2.6b&tok=$tok&cmd=cmd_subscribe_groups&c_i_0=on&c_hid_0=1&c_gid_0=$gid" >"$shots/subscribe.txt"
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null

ann_logs_in
click_tab "$main" "Groups" || fail "the Groups tab did not come to the front"
shot "$shots/groups.png"
# The first row of the list; its menu's second entry is "Send message to Garden Club".
# The menu opens where the pointer is: the screen's picture changes.
before=$(screen sum)
# screen_changed: true when the screen's sum is no longer $before.
screen_changed() { [ "$(screen sum)" != "$before" ]; }
click_list_row "$main" group_list 0 3
wait_for 50 screen_changed || fail "the right click opened no menu"
shot "$shots/menu.png"
xdotool key Down Down Return
W=$(window_named "Compose new message for Garden Club")
[ -n "$W" ] || fail "no window \"Compose new message for Garden Club\""
xdotool windowactivate --sync "$W"
xdotool type --delay 20 First
W=$(window_named "Compose new message for Garden Club - First")
[ -n "$W" ] || fail "the caption did not follow the subject"
click_widget "$W" m_data
xdotool type --delay 20 "Hello garden"
shot "$shots/compose.png"
xdotool key alt+p
wait_for 100 grep -q "Status Text 0 {Message Posted}" "$log" || fail "the status bar did not show \"Message Posted\""
gone() { window_gone '^Compose new message for Garden Club'; }
wait_for 50 gone || fail "the compose window stayed"

# Bob lists the group (ann's own login over curl would take her session).
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login over curl gave no token"
post "v1=2.6b&tok=$bob&cmd=group_items&gid=$gid" >"$shots/group-items.txt"
cp "$log" "$shots/dlog.txt"
end_client "$client"
