# friends_come_and_go.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. With bob on ann's friends list, ann logs in through the login
# window; bob logs in and out with curl, and the main window's lists follow.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
count() { grep -c "$1" "$log"; }
# bob_only_in LIST: a report, true when Bob's row is in LIST (online or
# offline) and not in the other. The log's line comes as the lists are
# filled, before the main window draws them: a shot right after it can still
# show him in the list he left (the quick window already drawn anew).
bob_only_in() {
    report_now
    bo_lists=$(awk -F '\t' '$1 == "row" && $2 == "Kestrum - Ann" && index($4, "Bob") == 1 {
                   m = split($3, p, "/"); if (p[m] == "online" || p[m] == "offline") print p[m] }' "$report.last" | sort -u | tr '\n' ' ')
    [ "$bo_lists" = "$1 " ]
}
# lists_shot LIST FILE: the shot once Bob is in LIST alone and the screen has
# stopped changing.
lists_shot() {
    wait_for 50 bob_only_in "$1" || fail "bob is not in the $1 list alone: he is in [$bo_lists]"
    settled_shot "$2"
}
ann_logs_in_with_bob
lists_shot offline "$shots/1-offline.png"
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
wait_for 50 grep -q "putting 1 friends in online" "$log" || fail "bob did not come online within 5 s"
lists_shot online "$shots/2-online.png"
offline_before=$(count "putting 1 friends in offline")
post "v1=2.6b&tok=$bob&cmd=cmd_logout" >/dev/null
wait_for 50 sh -c "[ \$(grep -c 'putting 1 friends in offline' '$log') -gt $offline_before ]" ||
    fail "bob did not go back offline within 5 s"
lists_shot offline "$shots/3-offline-again.png"
# The colour checks read every shot at the place taken after the login.
[ "$(xdotool getwindowgeometry --shell "$main")" = "$(cat "$shots/main.geometry")" ] ||
    fail "the main window moved during the run: $(xdotool getwindowgeometry --shell "$main" | tr '\n' ' ')"
end_client "$client"
