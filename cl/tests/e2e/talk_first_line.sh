# talk_first_line.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann (the client) asks bob, online over curl, for a private talk
# from his row's right-click menu and says her first line before he comes;
# then bob fetches the talk, which tells ann he is here, and says his own.
# The window's two lists go to SHOTS/report.txt (the report hook).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
has() { grep -qF -- "$1" "$log"; }
widget_report

# The talk entry of a friend's menu is shown by ann's preference.
tok=$(login ann annpw)
[ -n "$tok" ] || fail "ann's login over curl gave no token"
post "v1=2.6b&tok=$tok&cmd=cmd_set_prefs&c_i_1=1&c_name_1=show_talk_feature&c_value_1=true" >/dev/null
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
ann_logs_in_with_bob "cmd=u_friends_del&hid=1&uid=1&display=Ann"
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
wait_for 100 has "putting 1 friends in online" || fail "bob did not reach the online list"
xdotool windowactivate --sync "$main"

# Bob's row in the online list, where the list shows it.
row_place 'Kestrum - Ann' online Bob
online_row=$row_at
xdotool mousemove $online_row click 1
pick_from_row_menu $online_row "Talk privately with Bob"
talk=$(visible_window 'Talk with Bob' 100)
[ -n "$talk" ] || fail "no window \"Talk with Bob\" within 10 s"
tid=$(sed -n 's/.*Opening a new talk window (1:\([0-9]*\)).*/\1/p' "$log" | tail -n 1)
[ -n "$tid" ] || fail "no talk id in the log"
echo "talk id: $tid"

# Ann's first line, typed and sent before bob has looked at the talk.
xdotool windowactivate --sync "$talk"
sent=$(grep -c "Talk Send Callback" "$log")
xdotool type --delay 20 "hello bob"
xdotool key Return
wait_for 100 sh -c "[ \$(grep -c 'Talk Send Callback' '$log') -gt $sent ]" || fail "ann's line got no answer"
shot "$shots/1-said.png"

# Bob comes: his fetch of the talk is what tells ann he is here; then his line.
post "v1=2.6b&tok=$bob&cmd=cmd_talk_data&tid=$tid" >"$shots/bob_data.txt"
grep -q "result success" "$shots/bob_data.txt" || fail "bob's fetch failed: $(cat "$shots/bob_data.txt")"
post "v1=2.6b&tok=$bob&cmd=cmd_talk_say&tid=$tid&this_id=1&no_data_response=1&message=hi%20ann" >"$shots/say.txt"
grep -q "result success" "$shots/say.txt" || fail "bob's line was refused: $(cat "$shots/say.txt")"
wait_for 100 grep -qE "TALK:him said [0-9]+ \[6 characters\]" "$log" || fail "bob's line did not reach ann"
shot "$shots/2-joined.png"
report_now
grep "^line	Talk with Bob" "$report.last" | cut -f 3- >"$shots/lines.txt"
cat "$shots/lines.txt"
end_client "$client"
