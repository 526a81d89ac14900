# chat_room.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT SERVER_DIR: run
# inside xvfb-run. Ann makes the room "Tea Room" over curl and logs in; her
# Groups tab lists it (groups.png) and its row and Enter open "Chat Room -
# Tea Room". Bob joins and says "hello room" (room.png); ann says "hi bob",
# which bob's fetch of the room holds. The server stops: the window shows
# the lost connection and its Reconnect button (lost.png); the server starts
# again and Reconnect brings the room back, each line once (back.png).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
server_dir=$5

make_tea_room
ann_logs_in
open_tea_room "$shots/groups.png"

bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
post "v1=2.6b&tok=$bob&cmd=cmd_chat_data&gid=$gid&first_time=1" >"$shots/bob-join.txt"
post "v1=2.6b&tok=$bob&cmd=cmd_chat_say&gid=$gid&message=hello+room&sendto=0_0&is_chat_listening=1" >"$shots/bob-say.txt"
# Within 5 s the line is shown (its row made) and bob is among those present.
wait_for 50 grep -q "AddDisplayMessage(.*,10 bytes," "$log" || fail "bob's line was not shown within 5 s"
wait_for 50 grep -q "CHAT:Adding user Bob" "$log" || fail "bob was not listed within 5 s"
shot "$shots/room.png"

xdotool windowactivate --sync "$room"
xdotool type --delay 20 "hi bob"
xdotool key Return
wait_for 100 grep -q "Status Text 0 {Message Sent}" "$log" || fail "no \"Message Sent\" in the room's status bar"
post "v1=2.6b&tok=$bob&cmd=cmd_chat_data&gid=$gid&first_time=1" >"$shots/bob-fetch.txt"
grep -q "^message hi bob" "$shots/bob-fetch.txt" || fail "bob's fetch does not hold \"message hi bob\""
echo "bob's fetch holds: $(grep '^message hi bob' "$shots/bob-fetch.txt")"
shot "$shots/sent.png"

# The server is the test's child: stopped, it stays a zombie until the test
# reaps it, so its end shows as its port no longer answering and its process
# a zombie. Its last act removes its process id file: a server started again
# before that lost the file it had just written to that removal.
old_pid=$(cat "$server_dir/work/kestrum.pid")
touch "$server_dir/kestrum.exit"
wait_for 300 sh -c "! curl -s -m 1 -o /dev/null http://127.0.0.1:$port/" || fail "the server did not stop"
wait_for 300 sh -c "[ ! -e /proc/$old_pid ] || [ \"\$(awk '{ print \$3 }' /proc/$old_pid/stat 2>/dev/null)\" = Z ]" ||
    fail "the server's process $old_pid had not ended 30 s after its port closed"
wait_for 600 grep -q "Status Text 0 {Lost Connection to Kestrum Server}" "$log" ||
    fail "the room did not show the lost connection within 60 s"
shot "$shots/lost.png"

rm -f "$server_dir/kestrum.exit" "$server_dir/work/kestrum.pid"
"$program/kestrumsvr" -ini "$server_dir/kestrumsvr.ini" -nodetach >"$shots/server2.out" 2>&1 &
server2=$!
wait_for 200 test -f "$server_dir/work/kestrum.pid" || fail "the server did not start again"
wait_for 100 curl -s -m 2 -o /dev/null "http://127.0.0.1:$port/" || fail "the server does not answer again"
# The Reconnect button: right of the send row, above the attachment row and
# the 3 pixels under it, and the status bar (the server's preferences hide
# the check boxes).
eval "$(xdotool getwindowgeometry --shell "$room")"
xdotool windowactivate --sync "$room"
xdotool mousemove --window "$room" $((WIDTH - 45)) $((HEIGHT - 20 - 3 - 26 - 12)) click 1
wait_for 50 grep -q "Status Text 0 {Reconnecting...}" "$log" || fail "Reconnect did not show \"Reconnecting...\""
shot "$shots/reconnecting.png"
wait_for 200 awk '/Status Text 0 [{]Reconnecting[.][.][.][}]/ { r = 1 } r && /Status Text 0 [{][}]/ { d = 1 }
                  END { exit !d }' "$log" || fail "the room did not connect again"
shot "$shots/back.png"
echo "reconnected"

touch "$server_dir/kestrum.exit"
wait_for 300 sh -c "! kill -0 $server2" || kill "$server2"
end_client "$client"
