# discussion_actions.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Bob makes "Garden Club" and posts two articles over curl; alice subscribes
# and logs in. In "Discussion - Garden Club" Ctrl+Shift+I marks all read; a
# double click on "Zucchini harvest" opens its window (viewer.png), in
# whose text Ctrl+F finds a word (find.png) and whose File menu
# (viewer_file_menu.png) saves it; "zucchini" in Search For and
# "Full Text Search" list the article (fts.png) and a double click on the
# hit brings its window up (hit.png). After the client ends, the group's
# list as the server gives it to alice goes to read_fields.txt.
set -u
. "$(dirname "$0")/session.sh"
# A step that fails without stopping the run: the later steps still run and
# the run ends with status 1.
failed=
note() {
    echo "e2e: $*" >&2
    failed=1
}
begin_session "$1" "$2" "$3"
# The file dialog is answered once its name field has the focus (the report hook).
widget_report
port=$4

garden_club_for alice alicepw
[ "$gid" = 1 ] || fail "the new group is not gid 1: $(head -c 300 "$shots/newgroup.txt")"
# The index writer takes the articles late: the search below is made once it has them.
wait_indexed alice alicepw zucchini
# The quick-message window off: docked at the right edge it would cover the group window's buttons.
tok=$(login alice alicepw)
post "v1=2.6b&tok=$tok&cmd=cmd_set_prefs&c_i_1=1&c_name_1=default_show_quick_message_window&c_value_1=false" >/dev/null
post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
user_logs_in alice alicepw 'Kestrum - Alice'
open_garden_club

key_in "$disc" ctrl+shift+i
wait_for 100 grep -q "DISCUSSION EXAMPLE:Count {2 Items (0 unread)}" "$log" ||
    note "Ctrl+Shift+I did not make the count \"2 Items (0 unread)\""

# The newer article is the first row (newest first): selected with End
# Home after a click below the rows, then opened with a double click on it.
show_first_row "Discussion - Garden Club" "Showing article 2 {Zucchini harvest}"
open_by_double_click "Discussion - Garden Club" message_list "Zucchini harvest" "Garden Club - Zucchini harvest"
viewer=$opened
# The group window fetched the text already: the viewer shows it at once
# (the save below needs it shown).
wait_for 100 grep -q "TGroupMessage:Display Item" "$log" || fail "the viewer showed no article"
settled_shot "$shots/viewer.png"

# Ctrl+F in the text opens the find dialog for it; Enter selects the word.
xdotool windowactivate --sync "$viewer"
click_widget "$viewer" m_data
xdotool key ctrl+f
find=$(visible_window "Find" 50)
if [ -z "$find" ]; then
    note "Ctrl+F in the article's text opened no window \"Find\""
else
    xdotool windowactivate --sync "$find"
    xdotool type --delay 20 everywhere
    xdotool key Return
    wait_for 50 grep -q "match at 9" "$log" || note "the find dialog did not select \"everywhere\""
    settled_shot "$shots/find.png"
    xdotool key Escape
fi

# The File menu, opened with its mouse on the menu bar, then saved with Ctrl+S.
xdotool windowactivate --sync "$viewer"
item_place "$(xdotool getwindowname "$viewer")" File
# shellcheck disable=SC2086
xdotool mousemove $item_at click 1
settled_shot "$shots/viewer_file_menu.png"
xdotool key Escape
rm -f "$shots/viewer.txt"
xdotool windowactivate --sync "$viewer"
xdotool key ctrl+s
dialog=$(visible_window 'Save As' 100)
[ -n "$dialog" ] || fail "no save dialog within 10 s"
answer_file_dialog "$dialog" 'Save As' "$shots/viewer.txt" || fail "the save dialog did not take viewer.txt"
wait_for 100 test -s "$shots/viewer.txt" || fail "the article was not saved from the viewer"
echo "saved: $shots/viewer.txt"
# The viewer closes, so that the hit has to bring it up again.
# Its File menu's "Close Window" (Alt+F1).
xdotool windowactivate --sync "$viewer"
xdotool key alt+F1
wait_for 50 window_gone '^Garden Club - Zucchini harvest$' ||
    fail "the viewer did not close"

# Full-text search from the group: the words go from Search For to the new window.
activate "$disc" || fail "the group window did not become the active window"
widget_place "Discussion - Garden Club" search_for
# shellcheck disable=SC2086
xdotool mousemove $widget_at click 1
focus_on "Discussion - Garden Club" search_for 50 ||
    fail "Search For did not take the focus: $(grep '^focus' "$report.last")"
type_exactly zucchini || fail "Search For held \"$(xclip -o -selection clipboard)\", not \"zucchini\""
settled_shot "$shots/search.png"
widget_place "Discussion - Garden Club" FTSButton
# shellcheck disable=SC2086
xdotool mousemove $widget_at click 1
fts=$(window_named "Full Text Search")
if [ -z "$fts" ]; then
    note "no window \"Full Text Search\""
else
    wait_for 100 grep -q "FTS:results 1 total 1" "$log" ||
        note "the search did not list the article: $(grep -o 'FTS:results.*' "$log" | tail -n 1)"
    settled_shot "$shots/fts.png"
    open_by_double_click "Full Text Search" result_list "1 2 Garden Club - Zucchini harvest" "Garden Club - Zucchini harvest"
    viewer=$opened
    settled_shot "$shots/hit.png"
fi

term_client "$client"
stop_openbox
alice=$(login alice alicepw)
post "v1=2.6b&tok=$alice&cmd=group_items&gid=1" >"$shots/group_items.txt"
post "v1=2.6b&tok=$alice&cmd=ft_search&from=0&search_string=zucchini" >"$shots/ft_search.txt"
sed 's/\\c/:/g' "$shots/group_items.txt" | awk -F'[ :]' '/^item_data /{print $6}' | sort -u >"$shots/read_fields.txt"
post "v1=2.6b&tok=$alice&cmd=cmd_logout" >/dev/null
[ -z "$failed" ] || exit 1
exit "$status"
