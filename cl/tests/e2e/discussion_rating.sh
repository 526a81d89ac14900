# discussion_rating.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Bob rates his "Zucchini harvest" five stars over curl; ann opens "Garden
# Club", downloads both articles and shows "Zucchini harvest". A click on
# the rating combo of the window's pane opens its list, each rating with its
# picture and bob's vote counted under "Excellent" (list.png); a click on
# "Good" rates the article, which the server stores (rated.png).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4

# Where the controls stand at the windows' first sizes (fixed fonts), in
# window coordinates: the rating combo of the pane.
pane_combo="883 281"

garden_club_for_ann
bob=$(login bob bobpw)
post "v1=2.6b&tok=$bob&cmd=add_rating&gid=$gid&item=2&rating=5" >"$shots/bob_rates.txt"
grep -q "^result success" "$shots/bob_rates.txt" || fail "bob's rating was refused: $(head -c 300 "$shots/bob_rates.txt")"
post "v1=2.6b&tok=$bob&cmd=cmd_logout" >/dev/null

ann_logs_in
open_garden_club
show_newest_article
sleep 0.3
shot "$shots/pane.png"

# open_list WIN X Y: a click on the combo at (X, Y) of WIN; true once the
# client has mapped a window more, the list, whose id is then $list.
open_list() {
    xdotool search --onlyvisible --pid "$client" 2>/dev/null | sort >"$shots/before.txt"
    xdotool mousemove --window "$1" "$2" "$3" click 1
    list=
    n=0
    while [ -z "$list" ] && [ "$n" -lt 50 ]; do
        sleep 0.1
        n=$((n + 1))
        list=$(xdotool search --onlyvisible --pid "$client" 2>/dev/null | sort | comm -13 "$shots/before.txt" - | head -n 1)
    done
    [ -n "$list" ]
}
# click_line N: a click on line N (0 to 5) of the open list, six lines high.
click_line() {
    eval "$(xdotool getwindowgeometry --shell "$list")"
    xdotool mousemove --window "$list" $((WIDTH / 2)) $((HEIGHT * (2 * $1 + 1) / 12)) click 1
}
xdotool windowactivate --sync "$disc"
open_list "$disc" $pane_combo || fail "a click on the pane's rating combo opened no list"
sleep 0.3
shot "$shots/list.png"
click_line 4
wait_for 100 grep -q "Status Text 0 {Rating submitted}" "$log" || fail "choosing \"Good\" submitted no rating"
sleep 0.3
shot "$shots/rated.png"

term_client "$client"
stop_openbox
ann=$(login ann annpw)
post "v1=2.6b&tok=$ann&cmd=group_item&gid=$gid&item=2" >"$shots/item2.txt"
exit "$status"
