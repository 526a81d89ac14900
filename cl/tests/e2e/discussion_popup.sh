# discussion_popup.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Ann reads bob's two articles of "Garden Club". A right click on "Hello
# garden" selects it and opens the tree's popup (popup.png); its "Mark as
# Unread" sends the read state; its "Delete from Server" asks first
# (confirm.png): Return takes the first button, "&No", and nothing is
# sent; asked again, Alt+Y deletes the article (deleted.png), which the
# server then no longer has. Ctrl+Shift+I marks the group read.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
# The second row of the tree at the window's first size (fixed fonts).
row2="80 145"

garden_club_for_ann
ann_logs_in
open_garden_club
xdotool windowactivate --sync "$disc"
xdotool key ctrl+d
wait_for 100 grep -q "Status Text 0 {Downloaded 2 Articles}" "$log" || fail "no \"Downloaded 2 Articles\" within 10 s"

# popup KEYS...: a right click on the second row, then the keys in the menu.
popup() {
    xdotool windowactivate --sync "$disc"
    xdotool mousemove --window "$disc" $row2 click 3
    menus_open "$client" 1 50 || { shot "$shots/no-popup.png"; fail "the right click opened no menu"; }
    [ "$#" -gt 0 ] && xdotool key --delay 50 "$@"
}
popup
wait_for 50 grep -q "DISCUSSION EXAMPLE:Showing article .* {Hello garden}" "$log" ||
    fail "the right click did not select \"Hello garden\""
shot "$shots/popup.png"
# Open, Reply, Reply to sender, then "Mark as Unread".
xdotool key --delay 50 Down Down Down Down Return
wait_for 50 grep -q "cmd_set_read&gid=$gid&item=1&read=0" "$log" || fail "\"Mark as Unread\" sent no read=0"

# ... Watch, Ignore, Edit, Download Entire Thread Headers, "Delete from Server".
popup Down Down Down Down Down Down Down Down Down Return
confirm=$(visible_window "Kestrum Confirm" 50)
[ -n "$confirm" ] || fail "no question before the delete"
shot "$shots/confirm.png"
xdotool key Return
wait_for 50 sh -c "! xwininfo -id $confirm 2>/dev/null | grep -q IsViewable" || fail "Return did not answer the question"

popup Down Down Down Down Down Down Down Down Down Return
confirm=$(visible_window "Kestrum Confirm" 50)
[ -n "$confirm" ] || fail "no question before the second delete"
xdotool key alt+y
wait_for 100 grep -q "Status Text 0 {Article deleted from server}" "$log" || fail "the article was not deleted"
shot "$shots/deleted.png"
sent=$(grep -c "cmd_delete=cmd_delete" "$log")
echo "delete requests: $sent"

xdotool windowactivate --sync "$disc"
xdotool key ctrl+shift+i
wait_for 100 grep -q "cmd_set_read=cmd_set_read&gid=$gid&all=1&read=1" "$log" || fail "Ctrl+Shift+I sent no read=1 for all"

term_client "$client"
stop_openbox
ann=$(login ann annpw)
post "v1=2.6b&tok=$ann&cmd=group_item&gid=$gid&item=1" >"$shots/item1.txt"
post "v1=2.6b&tok=$ann&cmd=group_items&gid=$gid" >"$shots/items.txt"
echo "read fields: $(sed 's/\\c/:/g' "$shots/items.txt" | awk -F'[ :]' '/^item_data /{print $6}' | sort -u | tr '\n' ' ')"
exit "$status"
