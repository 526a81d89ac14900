# talk_and_compose_talk.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT BOB_UID: run
# inside xvfb-run. Bob (pop-up windows on, friends with ann both ways) logs
# in through the login window; ann asks him for a private talk over curl:
# the "Talk Request" dialog shows it, Alt+A accepts, "Talk with Ann" opens;
# ann's "hello" reaches its upper list, and bob's "hi alice" typed with
# Return is a "him" line of ann's talk data.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
bob_uid=$5
has() { grep -qF -- "$1" "$log"; }
widget_report

ann=$(login ann annpw)
[ -n "$ann" ] || fail "ann's login over curl gave no token"
post "v1=2.6b&tok=$ann&u_friends_add=1&uid=$bob_uid&hid=1&display=Bob" | grep -q "result success" ||
    fail "bob was not put on ann's list"
post "r_login=1&user=bob&pass=bobpw&v1=2.6b" >"$shots/bob_login.txt"
bob=$(sed -n 's/^user_data \([^:]*:\)\{4\}\([^:]*\).*/\2/p' "$shots/bob_login.txt")
[ -n "$bob" ] || fail "bob's login over curl gave no token: $(cat "$shots/bob_login.txt")"
post "v1=2.6b&tok=$bob&u_friends_add=1&uid=1&hid=1&display=Ann" | grep -q "result success" ||
    fail "ann was not put on bob's list"
post "v1=2.6b&tok=$bob&cmd=cmd_set_prefs&c_i_1=1&c_name_1=popup_windows&c_value_1=true" >/dev/null
post "v1=2.6b&tok=$bob&cmd=cmd_logout" >/dev/null

# Bob logs in through the login window.
open_login_window
xdotool windowactivate --sync "$win"
xdotool type --delay 20 bob
xdotool key Tab
replace_password "$win" bobpw
xdotool key Return
main=$(main_window 'Kestrum - Bob' 100)
[ -n "$main" ] || fail "no window \"Kestrum - Bob\" within 10 s"
wait_for 100 has "Login Complete Finished" || fail "bob's login did not complete"
# The quick window takes the focus as it shows: what is typed next goes after that.
quick_window_took_focus 'Kestrum - Bob' ||
    fail "the focus did not go past the main window to the quick window within 10 s of the login"

# Ann asks for the talk: the dialog within 5 s.
post "v1=2.6b&tok=$ann&cmd=u_talk&hid=1&uid=$bob_uid" >"$shots/u_talk.txt"
tid=$(sed -n 's/^talk \([0-9]*\):.*/\1/p' "$shots/u_talk.txt")
[ -n "$tid" ] || fail "u_talk gave no talk id: $(cat "$shots/u_talk.txt")"
echo "talk id: $tid"
request=$(visible_window 'Talk Request' 50)
[ -n "$request" ] || fail "no \"Talk Request\" dialog within 5 s"
shot "$shots/request.png"

# Alt+A accepts: the talk window.
xdotool windowactivate --sync "$request"
xdotool key alt+a
talk=$(visible_window 'Talk with Ann' 100)
[ -n "$talk" ] || fail "no window \"Talk with Ann\" within 10 s"

# Ann says hello: in the upper list within 5 s.
post "v1=2.6b&tok=$ann&cmd=cmd_talk_say&tid=$tid&this_id=1&no_data_response=1&message=hello" >"$shots/say.txt"
grep -q "result success" "$shots/say.txt" || fail "ann's line was refused: $(cat "$shots/say.txt")"
wait_for 50 has "TALK:him said" && wait_for 50 grep -qE "TALK:him said [0-9]+ \[5 characters\]" "$log" ||
    fail "ann's hello did not reach the talk window within 5 s"
xdotool windowactivate --sync "$talk"
shot "$shots/talk.png"

# Bob types his line and Return: a "him" line of ann's talk data.
xdotool type --delay 20 "hi alice"
xdotool key Return
data() { post "v1=2.6b&tok=$ann&cmd=cmd_talk_data&tid=$tid" >"$shots/talk_data.txt"; grep -qE '^him [0-9]+:hi alice' "$shots/talk_data.txt"; }
wait_for 50 data || fail "no line \"him N:hi alice\" in ann's talk data within 5 s: $(cat "$shots/talk_data.txt")"
grep -E '^him [0-9]+:hi alice' "$shots/talk_data.txt"
shot "$shots/sent.png"
# The window's lists, as the report hook gives them.
report_now
grep "^line	Talk with Ann" "$report.last" | cut -f 3- >"$shots/lines.txt"
cat "$shots/lines.txt"
end_client "$client"
