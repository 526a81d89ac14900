# discussion.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Bob makes the discussion group "Garden Club" over curl and posts two
# articles; ann subscribes and logs in. A double click on the group in her
# Groups tab opens "Discussion - Garden Club", whose tree lists both
# (tree.png); Ctrl+D downloads both; the newer one's pane shows its header
# lines and text (pane.png); Ctrl+S saves it where the save dialog is told.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
# The file dialog is answered once its name field has the focus (the report hook).
widget_report
port=$4

garden_club_for_ann

ann_logs_in
open_garden_club
shot "$shots/tree.png"

show_newest_article
shot "$shots/pane.png"

rm -f "$shots/a.txt"
xdotool key ctrl+s
dialog=$(visible_window 'Save As' 100)
[ -n "$dialog" ] || fail "no save dialog within 10 s"
answer_file_dialog "$dialog" 'Save As' "$shots/a.txt" || fail "the save dialog did not take a.txt"
wait_for 100 test -s "$shots/a.txt" || fail "the article was not saved"
echo "saved: $shots/a.txt"

end_client "$client"
