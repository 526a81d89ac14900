# transcript_notice.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann in the chat room "Tea Room", where bob has said a line,
# quits with Ctrl+Q: the one-time transcript notice is not marked shown,
# since no window is left to show it. At her next start she closes the
# room with its "Close Window" (Alt+F1): the notice shows, she clicks its
# OK, and only then is it marked shown on the server.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4

# shown_mark: ann's "shown_transcript_message" as the server holds it (a
# login of her own over curl, while the client is not logged in).
shown_mark() {
    sm_tok=$(login ann annpw)
    [ -n "$sm_tok" ] || fail "ann's login over curl gave no token"
    post "v1=2.6b&tok=$sm_tok&cmd=reload_prefs" | tr -d '\r' >"$shots/prefs.txt"
    post "v1=2.6b&tok=$sm_tok&cmd=cmd_logout" >/dev/null
    # Its "prefs" line holds the values in the table's order; this one is the 179th.
    sed -n 's/^prefs //p' "$shots/prefs.txt" | cut -d: -f179
}
bob_says() {
    post "v1=2.6b&tok=$bob&cmd=cmd_chat_data&gid=$gid&first_time=1" >/dev/null
    post "v1=2.6b&tok=$bob&cmd=cmd_chat_say&gid=$gid&message=$1&sendto=0_0&is_chat_listening=1" >/dev/null
}

make_tea_room
ann_logs_in
open_tea_room
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
bob_says hello+room
wait_for 50 grep -q "AddDisplayMessage(.*,10 bytes," "$log" || fail "bob's line was not shown within 5 s"
shot "$shots/1-room.png"
key_in "$room" ctrl+q
wait_end "$client" 150 "the client did not end on Ctrl+Q"
echo "quit: status $status"
mark=$(shown_mark)
echo "after the quit: [$mark]"
case $mark in
"" | 0 | false) ;;
*) fail "the quit marked the transcript notice shown ($mark) without showing it" ;;
esac

# The next start: the room closed by hand shows the notice.
ann_logs_in
open_tea_room
bob_says again
shown_before=$(count_in_log "Line 0={A chat room transcript")
key_in "$room" alt+F1
wait_for_more 100 "Line 0={A chat room transcript" "$shown_before" || { shot "$shots/no-notice.png"; fail "closing the room showed no transcript notice"; }
box=$(visible_window "Kestrum Message" 50)
[ -n "$box" ] || { shot "$shots/no-box.png"; fail "no window \"Kestrum Message\""; }
shot "$shots/2-notice.png"
press_confirm "$box" "&OK"
wait_for 50 window_gone '^Kestrum Message$' || { shot "$shots/box-stays.png"; fail "the notice stayed after its OK"; }
wait_for 100 grep -q "SERVER SAVE PREFS" "$log" || fail "the notice's mark was not saved"
term_client "$client"
mark=$(shown_mark)
echo "after the notice: [$mark]"
case $mark in
1 | true) ;;
*) fail "the notice shown was not marked on the server ($mark)" ;;
esac
stop_openbox
