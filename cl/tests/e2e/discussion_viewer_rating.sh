# discussion_viewer_rating.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Ann opens "Garden Club", downloads both articles and shows "Zucchini
# harvest": the pane's rating panel and the minimum rating show
# (ratings-on.png). A double click opens the article in its own window
# (viewer.png), whose rating combo rates it "Excellent" (viewer-rated.png);
# the group window's combo then shows the rating (group-after-viewer.png).
# "Show Ratings" of its Options menu hides the pane's rating panel and the
# minimum rating (ratings-off.png).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
# The first row is shown once the tree holds the focus (the report hook).
widget_report

garden_club_for_ann
ann_logs_in
open_garden_club
show_newest_article
wait_for 50 grep -q "Rating panel {2} shown 1" "$log" || fail "the pane showed no rating panel"
settled_shot "$shots/ratings-on.png"

open_by_double_click "Discussion - Garden Club" message_list "Zucchini harvest" "Garden Club - Zucchini harvest"
viewer=$opened
wait_for 100 grep -q "TGroupMessage:Display Item" "$log" || fail "the viewer showed no article"
settled_shot "$shots/viewer.png"

xdotool windowactivate --sync "$viewer"
open_list "$viewer" RatingCombo || fail "a click on the viewer's rating combo opened no list"
settled_shot "$shots/viewer-list.png"
click_line 5
wait_for 100 grep -q "Status Text 0 {Rating submitted}" "$log" || fail "choosing \"Excellent\" submitted no rating"
wait_for 50 grep -q "Rating panel {2} shown 1, average .*, yours 5" "$log" ||
    fail "the group window's panel did not take the viewer's rating"
settled_shot "$shots/viewer-rated.png"
xdotool windowactivate --sync "$disc"
settled_shot "$shots/group-after-viewer.png"

# Options > Show Ratings in the group window, by the mouse on its menu bar.
item_place "Discussion - Garden Club" Options
# shellcheck disable=SC2086
xdotool mousemove $item_at click 1
settled_shot "$shots/options-menu.png"
xdotool key Up Up Up Return
wait_for 50 grep -q "Rating panel {2} shown 0" "$log" || fail "Show Ratings off left the rating panel shown"
settled_shot "$shots/ratings-off.png"

end_rating_run
