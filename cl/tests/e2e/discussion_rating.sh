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
# The first row is shown once the tree holds the focus (the report hook).
widget_report

garden_club_for_ann
bob=$(login bob bobpw)
post "v1=2.6b&tok=$bob&cmd=add_rating&gid=$gid&item=2&rating=5" >"$shots/bob_rates.txt"
grep -q "^result success" "$shots/bob_rates.txt" || fail "bob's rating was refused: $(head -c 300 "$shots/bob_rates.txt")"
post "v1=2.6b&tok=$bob&cmd=cmd_logout" >/dev/null

ann_logs_in
open_garden_club
show_newest_article
settled_shot "$shots/pane.png"

xdotool windowactivate --sync "$disc"
open_list "$disc" RatingCombo || fail "a click on the pane's rating combo opened no list"
settled_shot "$shots/list.png"
click_line 4
wait_for 100 grep -q "Status Text 0 {Rating submitted}" "$log" || fail "choosing \"Good\" submitted no rating"
settled_shot "$shots/rated.png"

end_rating_run
