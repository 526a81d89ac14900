# chat_in_every_script.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann makes the room "Tea Room" over curl, logs in and opens it;
# she types five lines, one in each of five scripts, each sent with Return
# (room.png). The room's "Save Transcript" writes what the window holds to
# SHOTS/t.txt; the room's lines as bob's browser gets them go to
# SHOTS/room-page.html.
set -u
. "$(dirname "$0")/session.sh"
# Chinese and emoji need fonts beside DejaVu, in the client and in the
# window manager's title bars.
export FONTCONFIG_FILE="$(cd "$(dirname "$0")/../fonts" && pwd)/scripts.conf"
begin_session "$1" "$2" "$3"
port=$4
export MIVRA_E2E_SAVE_AS=$shots/t.txt
rm -f "$shots/t.txt"

make_tea_room
ann_logs_in
open_tea_room
echo "Grüße aus Köln
Привет мир
你好世界
🙂 emoji
café" | while IFS= read -r t; do
    sent=$(count_in_log "Status Text 0 {Message Sent}")
    xdotool windowactivate --sync "$room"
    type_exactly "$t" || fail "the send box did not take \"$t\""
    xdotool key Return
    wait_for_more 100 "Status Text 0 {Message Sent}" "$sent" || fail "\"$t\" was not sent"
done || exit 1
wait_for 50 sh -c "[ \$(grep -c 'AddDisplayMessage(' '$log') -ge 5 ]" || fail "the room does not show five lines"
shot "$shots/room.png"
# "Save Transcript": the options menu's last item but one (the last is
# "&Modify Chat Room...").
xdotool windowactivate --sync "$room"
xdotool key alt+c
menu_shows "$client" 30 || fail "the options menu did not open"
xdotool key Up Up Return
wait_for 50 test -s "$shots/t.txt" || fail "\"Save Transcript\" wrote no $shots/t.txt"
curl -s -m 10 -d "auth_user=bob&auth_pass=bobpw&cmd=cmd_chat_items&gid=$gid" "http://127.0.0.1:$port/" >"$shots/room-page.html"
end_client "$client"
