# account_search_find.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Bob makes the discussion group "Garden Club" over curl; alice
# logs in. "Find User" opens "Search for Users", which lists Bob
# (users.png); Bob found by name, selected and added with "Add Selected
# Users to Friends" is on her friends list, also after she logs out and in
# again. "Find Group" opens "Search for Discussion/Chat Room"; "garden" lists
# "Garden Club" under "Discussions (1)" (groups.png), and a double click
# opens "Discussion - Garden Club".
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
# Keys go once the client's focus is in their window (the report hook).
widget_report

# search_by_typing WIN BOX TEXT ANSWERED SENT: a click in the search box BOX
# of window WIN (where the report shows it), TEXT and Enter; then a new log line ANSWERED, and
# the request SENT in the log. The keys go once the client's focus is in
# the window, and Enter once the box holds TEXT.
search_by_typing() {
    before=$(count_in_log "$4")
    sb_title=$(xdotool getwindowname "$1")
    activate "$1" || fail "\"$sb_title\" did not become the active window"
    widget_place "$sb_title" "$2"
    # shellcheck disable=SC2086
    xdotool mousemove $widget_at click --repeat 3 1
    focus_in "$sb_title" 50 || fail "the client's focus did not come into \"$sb_title\": $(grep '^focus' "$report.last")"
    type_exactly "$3" || fail "the search box held \"$(xclip -o -selection clipboard)\", not \"$3\""
    xdotool key Return
    wait_for_more 100 "$4" "$before" || fail "the search for $3 got no answer"
    grep -q -- "$5" "$log" || fail "the search for $3 was not sent"
}

bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login over curl gave no token"
post "v1=2.6b&tok=$bob&cmd=r_newgroup&gid=&title=Garden+Club&days=999" >"$shots/newgroup.txt"
grep -q "^gid [0-9]" "$shots/newgroup.txt" || fail "the new group's reply names no gid: $(head -c 300 "$shots/newgroup.txt")"
post "v1=2.6b&tok=$bob&cmd=cmd_logout" >/dev/null

user_logs_in alice alicepw "Kestrum - Alice"

# ---- Find User: everyone first, then Bob by name.
searches=$(count_in_log "Search OK")
show_friends_tab
click_widget "$main" FindUserButton
users=$(window_named "Search for Users")
[ -n "$users" ] || fail "no window \"Search for Users\""
wait_for_more 100 "Search OK" "$searches" || fail "the first user search got no answer"
wait_for 50 grep -q "Got \[user_details\]=.*Display name:Bob" "$log" || fail "the search did not list Bob"
settled_shot "$shots/users.png"

search_by_typing "$users" search_for bob "Search OK" "r_search_user=Submit&search_for=bob&"
# Bob is the one row: a click in the list below it gives the list the focus,
# Home selects him, Tab reaches "Add Selected Users to Friends", Space presses it.
adds=$(count_in_log "Status Text 0 {Adding Friends}")
lists=$(count_in_log "putting .* friends in offline")
click_list_row "$users" user_list 0
xdotool key Home Tab space
wait_for_more 50 "Status Text 0 {Adding Friends}" "$adds" || fail "\"Add Selected Users to Friends\" sent nothing"
wait_for_more 100 "putting .* friends in offline" "$lists" || fail "the friends list was not filled from the reply"
# The server lists him among her friends in the reply to her next login.
post "r_login=1&user=alice&pass=alicepw&v1=2.6b" >"$shots/login-reply.txt"
grep -q "^f 1:3:[0-9]*:[0-9]*:Bob:" "$shots/login-reply.txt" ||
    fail "the server does not list bob as alice's friend (see $shots/login-reply.txt)"

# ---- Logged out and in again: Bob is still listed.
logins=$(count_in_log "Login Complete Finished")
log_out_by_keys "$main"
login_win=$win
wait_for 50 grep -q "Logout Complete" "$log" || fail "the logout did not complete"
user_password "$login_win" alicepw "Kestrum - Alice"
wait_for_more 100 "Login Complete Finished" "$logins" || fail "the second login did not complete"
# Bob (offline) and ann, whom the server gives every new user, in the offline list.
wait_for 100 awk -v n="$logins" '/Login Complete Finished/ { seen++ } seen >= n && /putting 2 friends in offline/ { found = 1 }
                                 END { exit !found }' "$log" || fail "bob is not on the friends list after the second login"
show_friends_tab
shot "$shots/friends.png"
echo "bob listed after logging in again"

# ---- Find Group: every group first, then those with "garden".
found=$(count_in_log "Group Search Success")
xdotool windowactivate --sync "$main"
click_tab "$main" "Groups" || fail "the Groups tab did not come to the front"
click_widget "$main" FindGroupButton
groups=$(window_named "Search for Discussion/Chat Room")
[ -n "$groups" ] || fail "no window \"Search for Discussion/Chat Room\""
wait_for_more 100 "Group Search Success" "$found" || fail "the first group search got no answer"
titles=$(count_in_log "Got \[group_title\]=\[Garden Club\]")
search_by_typing "$groups" search_text garden "Group Search Success" "r_search_group=Submit&words=garden&"
wait_for_more 50 "Got \[group_title\]=\[Garden Club\]" "$titles" || fail "garden did not find Garden Club"
settled_shot "$shots/groups.png"
# A double click on the discussion list's row, where the report shows it.
open_by_double_click "Search for Discussion/Chat Room" discussion_list "Garden Club" "Discussion - Garden Club"
disc=$opened
shot "$shots/discussion.png"
end_client "$client"
