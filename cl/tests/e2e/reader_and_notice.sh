# reader_and_notice.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann (pop-up windows on) asks offline bob for a private talk from
# his right-click menu and gets the server's refusal as a notice; bob then
# sends her one message, which opens in a reader on the next tick; then
# three at once: two readers, the third once one of them is closed.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
has() { grep -qF -- "$1" "$log"; }
count() { grep -cF -- "$1" "$log"; }
more() { [ "$(count "$1")" -gt "$2" ]; }
# visible TITLE: the number of mapped windows of that exact title.
visible() { find_windows --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
shown() { [ "$(visible "$1")" -ge "${2:-1}" ]; }
gone() { [ "$(visible "$1")" -eq 0 ]; }
widget_report
# Pop-up windows on; the talk entries of the friend menus and the readers'
# Delete button shown.
prefs="c_i_1=1&c_name_1=popup_windows&c_value_1=true&c_i_2=1&c_name_2=show_talk_feature&c_value_2=true"
prefs="$prefs&c_i_3=1&c_name_3=show_delete_button&c_value_3=true"
ann_logs_in_with_bob "cmd=cmd_set_prefs&$prefs"
xdotool windowactivate --sync "$main"
# Bob's row of the offline list, where the list shows it.
row_place 'Kestrum - Ann' offline Bob
offline_row=$row_at
# ticks N: waits for N more one-second ticks of the login window.
ticks() {
    t=$(count "Every1")
    wait_for 50 more "Every1" $((t + $1)) || fail "the one-second tick stopped"
}

# 1. "Talk privately with Bob" while he is offline: the server's refusal in a notice.
pick_from_row_menu $offline_row "Talk privately with Bob"
notice="Talk request failed - Bob is not online"
wait_for 30 shown "$notice" || fail "no notice \"$notice\" within 3 s"
shot "$shots/1-notice.png"
grep -F "AddModalMessage [$notice]" "$log" | head -n 1
box=$(find_windows --onlyvisible --name "^$notice\$" | head -n 1)
xdotool windowactivate --sync "$box"
xdotool key alt+o
wait_for 30 gone "$notice" || fail "Alt+O did not close the notice"
ticks 2
gone "$notice" || fail "a second notice box followed"
# Action notices (the login's tip) are never drawn: only those with buttons count.
[ "$(grep -F "AddModalMessage [" "$log" | grep -cvF "] [] [] 0 (")" -eq 1 ] || fail "more than one notice was queued"

# 2. One message from bob: a reader on the next tick; Alt+C closes it, read.
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
send() {
    post "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=ann&message=$1" >"$shots/send.txt"
    grep -q "^message Sent to online user" "$shots/send.txt" || fail "the send was refused: $(cat "$shots/send.txt")"
}
reader="Message from Bob"
send "hello%20from%20bob"
wait_for 30 shown "$reader" || fail "no window \"$reader\" within 3 s"
shot "$shots/2-reader.png"
win=$(find_windows --onlyvisible --name "^$reader\$" | head -n 1)
xdotool windowactivate --sync "$win"
xdotool key alt+c
wait_for 30 gone "$reader" || fail "Alt+C did not close the reader"
wait_for 50 has "cmd_msg_set_read" || fail "the read mark did not go to the server within 5 s"
click_tab "$main" "Messages" || fail "the Messages tab did not come to the front"
shot "$shots/2-read.png"

# 3. Three at once: two readers, the third once one of them is closed.
made=$(count "creating TMivraMessageForm")
for n in 1 2 3; do send "message%20$n%20from%20bob"; done
wait_for 30 shown "$reader" 2 || fail "no two readers within 3 s"
ticks 2
[ "$(visible "$reader")" -eq 2 ] || fail "a third reader opened beside two"
[ "$(count "creating TMivraMessageForm")" -eq $((made + 2)) ] || fail "not two readers made"
# Both open at the main window's centre: one moved aside for the shot.
win=$(find_windows --onlyvisible --name "^$reader\$" | head -n 1)
xdotool windowmove --sync "$win" 60 420
shot "$shots/3-two-readers.png"
xdotool windowactivate --sync "$win"
xdotool key alt+c
wait_for 50 more "creating TMivraMessageForm" $((made + 2)) || fail "the third reader did not open after one closed"
wait_for 30 shown "$reader" 2 || fail "the third reader is not shown"
shot "$shots/4-third.png"
end_client "$client"
