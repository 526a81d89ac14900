# compose_draft.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Ann logs in with bob on her list; an outside program (mivra-probe ipc)
# opens a message to Bob holding "later"; ctrl+d saves it as a draft on the
# server, and ann's messages there then hold a draft record.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4

ann_logs_in_with_bob

XDG_DATA_HOME=$data timeout 60 "$program/mivra-probe" ipc send Bob 'later' >"$shots/send.out" 2>"$shots/send.err" &
W=$(window_named "Message To Bob")
[ -n "$W" ] || fail "no window \"Message To Bob\" (see $shots/send.err)"
xdotool windowactivate --sync "$W" key ctrl+d
wait_for 100 grep -q "Status Text 0 {Draft saved}" "$log" || fail "the status bar did not show \"Draft saved\""
shot "$shots/draft.png"

# The client ends first (the saved draft asks nothing), so that ann's login
# over curl takes no session from it.
cp "$log" "$shots/dlog.txt"
term_client "$client"
stop_openbox
tok=$(login ann annpw)
[ -n "$tok" ] || fail "ann's login over curl gave no token"
post "v1=2.6b&tok=$tok&cmd=cmd_all_messages&mid_from=1" >"$shots/messages.txt"
"$program/mivra-probe" records <"$shots/messages.txt" >"$shots/records.txt"
exit "$status"
