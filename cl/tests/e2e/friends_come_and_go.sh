# friends_come_and_go.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. With bob on ann's friends list, ann logs in through the login
# window; bob logs in and out with curl, and the main window's lists follow.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
count() { grep -c "$1" "$log"; }
ann_logs_in_with_bob
shot "$shots/1-offline.png"
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
wait_for 50 grep -q "putting 1 friends in online" "$log" || fail "bob did not come online within 5 s"
shot "$shots/2-online.png"
offline_before=$(count "putting 1 friends in offline")
post "v1=2.6b&tok=$bob&cmd=cmd_logout" >/dev/null
wait_for 50 sh -c "[ \$(grep -c 'putting 1 friends in offline' '$log') -gt $offline_before ]" ||
    fail "bob did not go back offline within 5 s"
shot "$shots/3-offline-again.png"
# The colour checks read every shot at the place taken after the login.
[ "$(xdotool getwindowgeometry --shell "$main")" = "$(cat "$shots/main.geometry")" ] ||
    fail "the main window moved during the run: $(xdotool getwindowgeometry --shell "$main" | tr '\n' ' ')"
end_client "$client"
