# discussion.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Bob makes the discussion group "Garden Club" over curl and posts two
# articles; ann subscribes and logs in. A double click on the group in her
# Groups tab opens "Discussion - Garden Club", whose tree lists both
# (tree.png); Ctrl+D downloads both; the newer one's pane shows its header
# lines and text (pane.png); Ctrl+S saves it where the save dialog is told.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4

bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login over curl gave no token"
post "v1=2.6b&tok=$bob&cmd=r_newgroup&gid=&title=Garden+Club&days=999" >"$shots/newgroup.txt"
gid=$(sed -n 's/^gid \([0-9][0-9]*\).*/\1/p' "$shots/newgroup.txt" | head -n 1)
[ -n "$gid" ] || fail "the new group's reply names no gid: $(head -c 300 "$shots/newgroup.txt")"
echo "group gid: $gid"
post "v1=2.6b&tok=$bob&cmd=r_post&gid=$gid&item=0&subject=Hello+garden&message=First+post" >"$shots/post1.txt"
post "v1=2.6b&tok=$bob&cmd=r_post&gid=$gid&item=0&subject=Zucchini+harvest&message=zucchini+everywhere" \
    >"$shots/post2.txt"
post "v1=2.6b&tok=$bob&cmd=cmd_logout" >/dev/null
ann=$(login ann annpw)
[ -n "$ann" ] || fail "ann's login over curl gave no token"
post "v1=2.6b&tok=$ann&cmd=cmd_subscribe_groups&c_i_0=on&c_hid_0=1&c_gid_0=$gid" >"$shots/subscribe.txt"
post "v1=2.6b&tok=$ann&cmd=cmd_logout" >/dev/null

ann_logs_in
click_tab "$main" 90 30 || fail "the Groups tab did not come to the front"
xdotool mousemove --window "$main" 200 99 click --repeat 2 --delay 80 1
disc=$(window_named "Discussion - Garden Club")
[ -n "$disc" ] || fail "no window \"Discussion - Garden Club\""
wait_for 100 grep -q "DISCUSSION EXAMPLE:Count {2 Items (2 unread)}" "$log" || fail "the tree did not count both articles"
shot "$shots/tree.png"

xdotool windowactivate --sync "$disc"
xdotool key ctrl+d
wait_for 100 grep -q "Status Text 0 {Downloaded 2 Articles}" "$log" || fail "no \"Downloaded 2 Articles\" within 10 s"

# The newer article comes first (newest first is the default): a click in
# the tree below its two rows gives it the focus, End then Home moves the
# selection to its first row (a row already selected shows nothing anew).
# A busy machine may take the keys before the focus: tried again.
shown=
for try in 1 2 3 4 5; do
    xdotool windowactivate --sync "$disc"
    xdotool mousemove --window "$disc" 80 185 click 1
    xdotool key End Home
    if wait_for 20 grep -q "DISCUSSION EXAMPLE:Showing article .* {Zucchini harvest}" "$log"; then
        shown=1
        break
    fi
done
[ -n "$shown" ] || fail "selecting the first row did not show \"Zucchini harvest\""
shot "$shots/pane.png"

rm -f "$shots/a.txt"
xdotool key ctrl+s
dialog=$(visible_window 'Save As' 100)
[ -n "$dialog" ] || fail "no save dialog within 10 s"
xdotool windowactivate --sync "$dialog"
xdotool key ctrl+a
xdotool type --delay 10 "$shots/a.txt"
xdotool key Return
wait_for 50 test -s "$shots/a.txt" || fail "the article was not saved"
echo "saved: $shots/a.txt"

end_client "$client"
