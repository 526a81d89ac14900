# chat_options.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Ann makes the room "Tea Room" over curl, logs in and opens it; bob says
# "hello room" (times.png); its File menu (file-menu.png). "Chat Room Options" > "Show message times"
# redraws the lines without times (notimes.png); "Automatically open this
# chat room on startup" saves her subscriptions, which the server then
# lists with the room's auto-open flag (sub-data.txt). The next start opens
# the room by itself (reopened.png).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4

make_tea_room
ann_logs_in
open_tea_room

bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
post "v1=2.6b&tok=$bob&cmd=cmd_chat_data&gid=$gid&first_time=1" >/dev/null
post "v1=2.6b&tok=$bob&cmd=cmd_chat_say&gid=$gid&message=hello+room&sendto=0_0&is_chat_listening=1" >/dev/null
wait_for 50 grep -q "AddDisplayMessage(.*,10 bytes," "$log" || fail "bob's line was not shown within 5 s"
xdotool windowactivate --sync "$room"
shot "$shots/times.png"

# The File menu, the controller's (file-menu.png).
key_in "$room" alt+f
wait_for 50 grep -q "GetFileMenuItems() End" "$log" || fail "the File menu was not built"
shot "$shots/file-menu.png"
xdotool key Escape

# The menu opens on its first item, "Show message times".
key_in "$room" alt+c
xdotool key Return
wait_for 50 grep -q "Chat-ShowTimesMenuClick()" "$log" || fail "\"Show message times\" did not run"
wait_for 50 grep -q "SERVER SAVE PREFS" "$log" || fail "the preference was not saved"
shot "$shots/notimes.png"

# Auto-open is the thirteenth item (separators are passed over).
key_in "$room" alt+c
for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do xdotool key Down; done
xdotool key Return
wait_for 100 awk '/Status Text 0 [{]Saving Group Changes[}]/ { s = 1 } s && /Status Text 0 [{][}]/ { d = 1 }
                  END { exit !d }' "$log" || fail "the subscriptions were not saved"
term_client "$client"
[ "$status" = 0 ] || fail "the client ended with status $status"

tok=$(login ann annpw)
post "v1=2.6b&tok=$tok&cmd=cmd_sub_data" >"$shots/sub-data.txt"
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
# Reply values carry the line escapes: "\c" stands for ":".
sed 's/\\c/:/g' "$shots/sub-data.txt" >"$shots/sub-data-decoded.txt"
grep -q "^group_data 1:1:$gid:0:0:0:1:" "$shots/sub-data-decoded.txt" ||
    fail "the room's subscription is not auto-open: $(grep '^group_data' "$shots/sub-data-decoded.txt")"
echo "subscription: $(grep "^group_data 1:1:$gid:" "$shots/sub-data-decoded.txt")"

# The next start: the room opens by itself after the login.
mv "$log" "$shots/dlog-first.txt"
ann_logs_in
room=$(window_named "Chat Room - Tea Room")
[ -n "$room" ] || fail "the room did not open by itself"
xdotool windowactivate --sync "$room"
shot "$shots/reopened.png"
end_client "$client"
