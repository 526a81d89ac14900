# fts_search.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Bob makes "Garden Club" over curl and posts two articles; ann subscribes
# and logs in, opens the group from her Groups tab, types zucchini into its
# Search For box and presses Full Text Search: "Full Text Search" opens and
# lists "Zucchini harvest" (fts.png); a double click on the hit opens the
# article's window with its text (hit.png); Edit opens over the search
# window's words box (edit.png).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
# The hit is clicked where the report hook shows its row.
widget_report

garden_club_for ann annpw
wait_indexed ann annpw zucchini

ann_logs_in
open_garden_club

fts_search_from_discussion zucchini
wait_for 50 grep -q "FTS:results 1 total 1" "$log" || fail "the search did not find the one article"
xdotool windowactivate --sync "$fts"
settled_shot "$shots/fts.png"

# The hit's row of the results: the article's window opens and asks the
# server for the hit's article.
open_by_double_click "Full Text Search" result_list "1 2 Garden Club - Zucchini harvest" "Garden Club - Zucchini harvest"
viewer=$opened
wait_for 50 grep -q "cmd=group_item&hid=1&gid=$gid&item=2 " "$log" || fail "the hit's window did not ask for its article"
wait_for 50 grep -q "SetText(m_data,\[19 bytes\])" "$log" || fail "the hit's window showed no text"
settled_shot "$shots/hit.png"

# The Edit menu over the words box: the text commands and the preferences.
xdotool windowactivate --sync "$fts"
click_widget "$fts" search_for
xdotool key ctrl+a
xdotool key alt+e
wait_for 30 grep -q "Edit Menu Click" "$log" || fail "the Edit menu did not open"
settled_shot "$shots/edit.png"
xdotool key Escape

end_client "$client"
