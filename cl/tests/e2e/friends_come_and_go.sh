# friends_come_and_go.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. With bob on ann's friends list, ann logs in through the login
# window; bob logs in and out with curl, and the main window's lists follow.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
count() { grep -c "$1" "$log"; }
tok=$(login ann annpw)
[ -n "$tok" ] || fail "ann's login over curl gave no token"
post "v1=2.6b&tok=$tok&u_friends_add=1&uid=2&hid=1&display=Bob" | grep -q "result success" || fail "bob was not added"
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
open_login_window
xdotool windowactivate --sync "$win"
xdotool type --delay 20 ann
xdotool key Tab
type_password "$win"
wait_for 100 grep -q "putting 1 friends in offline" "$log" || fail "bob did not reach the offline list"
shot "$shots/1-offline.png"
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
# Ann is on her own list, online: bob's coming online empties the offline list.
wait_for 50 grep -q "putting 0 friends in offline" "$log" || fail "bob did not come online within 5 s"
shot "$shots/2-online.png"
offline_before=$(count "putting 1 friends in offline")
post "v1=2.6b&tok=$bob&cmd=cmd_logout" >/dev/null
wait_for 50 sh -c "[ \$(grep -c 'putting 1 friends in offline' '$log') -gt $offline_before ]" ||
    fail "bob did not go back offline within 5 s"
shot "$shots/3-offline-again.png"
end_client "$client"
