# chat_moderation.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Alice makes the moderated room "Quiet Room" over curl with bob as her
# friend, and logs in; bob joins over curl and says "please accept", which
# her room shows as waiting (waiting.png). Down from the send box and
# Ctrl+W accept it: the waiting line goes and bob's fetch holds the line as
# accepted. Bob leaves; "Invite >>" lists Bob and choosing him shows
# "Invitation sent" (invite.png). "Save Transcript" writes SHOTS/t.txt (transcript.png).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
export MIVRA_E2E_SAVE_AS=$shots/t.txt
rm -f "$shots/t.txt"

tok=$(login alice pw-a)
[ -n "$tok" ] || fail "alice's login over curl gave no token"
post "v1=2.6b&tok=$tok&u_friends_add=1&uid=2&hid=1&display=Bob" | grep -q "result success" ||
    fail "bob was not added to alice's friends"
post "v1=2.6b&tok=$tok&cmd=r_newchat&gid=&title=Quiet+Room&ismoderated=on" >"$shots/newchat.txt"
gid=$(sed -n 's/^gid \([0-9][0-9]*\).*/\1/p' "$shots/newchat.txt" | head -n 1)
[ -n "$gid" ] || fail "the new room's reply names no gid: $(head -c 300 "$shots/newchat.txt")"
echo "room gid: $gid"
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null

user_logs_in alice pw-a 'Kestrum - Alice'
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"

click_tab "$main" "Groups" || fail "the Groups tab did not come to the front"
click_list_row "$main" group_list 0
xdotool key Return
room=$(window_named "Chat Room - Quiet Room")
[ -n "$room" ] || fail "no window \"Chat Room - Quiet Room\""

post "v1=2.6b&tok=$bob&cmd=cmd_chat_data&gid=$gid&first_time=1" >"$shots/bob-join.txt"
post "v1=2.6b&tok=$bob&cmd=cmd_chat_say&gid=$gid&message=please+accept&sendto=0_0&is_chat_listening=1" \
    >"$shots/bob-say.txt"
wait_for 100 grep -q "AddDisplayMessage(.*,13 bytes," "$log" || fail "bob's waiting line was not shown within 10 s"
wait_for 50 grep -q "CHAT:Adding user Bob" "$log" || fail "bob was not listed within 5 s"
settled_shot "$shots/waiting.png"

xdotool windowactivate --sync "$room"
xdotool key Down
xdotool key ctrl+w
wait_for 100 grep -q "Status Text 0 {Message accepted}" "$log" || fail "Ctrl+W did not accept the line"
wait_for 50 grep -q "deleting index" "$log" || fail "the waiting line did not leave the list"
post "v1=2.6b&tok=$bob&cmd=cmd_chat_data&gid=$gid&first_time=1" >"$shots/bob-fetch.txt"
awk '/^msg_info [0-9]+:0:/ { info = 1; next } info && /^message please accept/ { ok = 1 } /^msg_info/ { info = 0 }
     END { exit !ok }' "$shots/bob-fetch.txt" ||
    fail "bob's fetch holds no accepted \"message please accept\": $(head -c 600 "$shots/bob-fetch.txt")"
echo "bob's fetch holds the accepted line"
settled_shot "$shots/accepted.png"

# Bob leaves, so he may be invited back. "Invite >>" below the users
# present (its place from the window's log) lists Alice's online friends by
# name, herself first, then Bob.
post "v1=2.6b&tok=$bob&cmd=cmd_chat_leave&gid=$gid" >"$shots/bob-leave.txt"
wait_for 100 grep -q "CHAT:Removing user Bob" "$log" || fail "bob did not leave the room within 10 s"
at=$(sed -n 's/.*InviteButton at \([0-9]*\),\([0-9]*\).*/\1 \2/p' "$log" | tail -n 1)
[ -n "$at" ] || fail "the log names no place of \"Invite >>\""
xdotool windowactivate --sync "$room"
xdotool mousemove --window "$room" $at click 1
settled_shot "$shots/invite_menu.png"
xdotool key Down Down Return
wait_for 100 grep -q "Status Text 0 {Invitation sent}" "$log" || fail "choosing Bob did not show \"Invitation sent\""
shot "$shots/invite.png"

# "Save Transcript": the options menu's last item but one (the last is
# "&Modify Chat Room...").
xdotool windowactivate --sync "$room"
xdotool key alt+c
menus_open "$client" 1 50 || { shot "$shots/no-options-menu.png"; fail "Alt+C opened no menu"; }
xdotool key Up Up
settled_shot "$shots/options_menu.png"
xdotool key Return
wait_for 50 test -s "$shots/t.txt" || fail "\"Save Transcript\" wrote no $shots/t.txt"
head -n 1 "$shots/t.txt" | grep -q "^Transcript of chat room session for Quiet Room at " ||
    fail "the transcript's first line: $(head -n 1 "$shots/t.txt")"
echo "transcript: $(head -n 1 "$shots/t.txt")"
settled_shot "$shots/transcript.png"

end_client "$client"
