# friend_menus_ignore_remove.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run
# inside xvfb-run. Ann has bob offline on her list (and not herself): the
# tell-me box and bob's login give a notice; bob's right-click menu ignores
# him, the server then refuses his message to ann, and the same entry stops
# it; "Remove Bob from friends list" takes him off the list.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
has() { grep -qF -- "$1" "$log"; }
count() { grep -cF -- "$1" "$log"; }
# more TEXT N: the log holds TEXT more than N times.
more() { [ "$(count "$1")" -gt "$2" ]; }
# The first administrator is put on every user's list, her own too: she
# leaves it before her login.
ann_logs_in_with_bob "cmd=u_friends_del&hid=1&uid=1&display=Ann"
xdotool windowactivate --sync "$main"
# The main window fills the screen: the places below are the rows and boxes
# of that layout, in screen pixels.
online_box="16 143"
online_row="30 167"

# 1. "Tell me when friends come online", then bob logs in.
xdotool mousemove $online_box click 1
bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login gave no token"
wait_for 50 has "Friend Online Bob" || fail "no \"Friend Online Bob\" within 5 s"
wait_for 50 has "AddFriendMEssage(" || fail "no AddFriendMEssage( within 5 s"
# The notice list's entry: its text and its two buttons.
notice='AddModalMessage [Friend "Bob" has come online]'
wait_for 50 has "$notice" || fail "no notice that bob came online"
line=$(grep -F "$notice" "$log" | head -n 1)
echo "$line"
for button in "[&Send Message]" "[&OK]"; do
    case "$line" in *"$button"*) ;; *) fail "the notice has no button $button" ;; esac
done
wait_for 50 has "putting 1 friends in online" || fail "bob did not reach the online list"

# menu: a right click on bob's row, until the menu is drawn; the entries
# the popup added (the log names each) go to SHOTS/menu.txt.
menu() {
    lines=$(wc -l <"$log")
    xdotool mousemove $online_row click 3
    wait_for 50 sh -c "tail -n +$((lines + 1)) '$log' | grep -qF 'DrawMenu(Remove Bob from friends list)'" ||
        fail "no menu for bob"
    tail -n +$((lines + 1)) "$log" >"$shots/menu.log"
    sed -n 's/.*adding \[\(.*\)\] tot=.*/\1/p' "$shots/menu.log" >"$shots/menu.txt"
}
# choose ENTRY: a click on the entry, where the menu's drawing put it (the
# menu opens at the point clicked).
choose() {
    y=$(sed -n "s/.*DrawMenu($1) ([^)]*) ([0-9]*,\([0-9]*\),[0-9]*,\([0-9]*\)).*/\1 \2/p" "$shots/menu.log" | tail -n 1)
    [ -n "$y" ] || fail "no place for \"$1\" in the menu"
    set -- $online_row $y
    xdotool mousemove $(($1 + 40)) $(($2 + ($3 + $4) / 2 + 1)) click 1
}
menu
grep -q "^Message to Bob" "$shots/menu.txt" || fail "no entry beginning \"Message to Bob\""
for entry in "Ignore Bob" "Remove Bob from friends list" "Tell me when Bob comes online"; do
    grep -qxF "$entry" "$shots/menu.txt" || fail "no \"$entry\" entry"
done
shot "$shots/1-menu.png"

# 2. Ignore bob: his message to ann is refused; the same entry stops it.
send() { post "v1=2.6b&tok=$bob&cmd=u_send_message&extra_display=ann&message=hi"; }
refused() { send | grep -q "message Message could not be sent - Ann is ignoring you"; }
accepted() { send | grep -q "result success"; }
choose "Ignore Bob"
wait_for 50 refused || fail "bob's message was not refused"
send | grep "^message "
shot "$shots/2-ignored.png"
menu
choose "Ignore Bob"
wait_for 50 accepted || fail "bob's message was still refused"

# 3. Remove bob from the list.
emptied=$(count "putting 0 friends in online")
menu
choose "Remove Bob from friends list"
wait_for 50 more "putting 0 friends in online" "$emptied" || fail "bob's row did not go"
shot "$shots/3-removed.png"
xdotool key ctrl+l
wait_for 100 has "FinishedLogout() - done" || fail "the client did not log out"
post "r_login=1&user=ann&pass=annpw&v1=2.6b" >"$shots/login-after.txt"
grep -q "^online_tellme true" "$shots/login-after.txt" || fail "online_tellme is not true on the server"
grep -q "^f " "$shots/login-after.txt" && fail "a friend is still on ann's list on the server"
end_client "$client"
