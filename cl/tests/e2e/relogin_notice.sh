# relogin_notice.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann (pop-up windows on, reconnecting at once when her connection
# is lost) logs in;
# another login of ann over curl ends her session; the client's reconnect is
# told the login has ended and shows the "Login Again" notice (1-notice.png);
# Login Again logs her in once more (2-again.png).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
prefs="c_i_1=1&c_name_1=popup_windows&c_value_1=true&c_i_2=1&c_name_2=immediate_reconnect&c_value_2=1"
ann_logs_in_with_bob "cmd=cmd_set_prefs&$prefs"
wait_for 100 grep -q "Login Complete Finished" "$log" || fail "ann's login did not finish within 10 s"
logins=$(count_in_log "Login Complete Finished")

[ -n "$(login ann annpw)" ] || fail "the second login of ann over curl gave no token"
wait_for 300 grep -q "AddReLoginMessage(" "$log" || fail "the client was not told within 30 s that its login ended"
notice=$(window_named "Kestrum Message")
[ -n "$notice" ] || fail "no notice box \"Kestrum Message\" within 20 s"
grep "AddReLoginMessage(" "$log" | head -n 1 >"$shots/notice.txt"
shot "$shots/1-notice.png"

xdotool windowactivate --sync "$notice"
xdotool key Return
wait_for_more 300 "Login Complete Finished" "$logins" || fail "Login Again did not log ann in again within 30 s"
main=$(main_window "Kestrum - Ann" 200)
[ -n "$main" ] || fail "no main window after Login Again"
settled_shot "$shots/2-again.png"
end_client "$client"
