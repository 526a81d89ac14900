# discussion_files.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Bob makes "Garden Club" with two articles and posts a third from
# the web with the file seeds.bin (65,537 bytes); ann, subscribed, opens the
# group, brings its Files tab forward (Alt+I) and saves the file from the
# line's pop-up menu ("Save seeds.bin"): the saved file is the one bob
# posted.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
# The file dialog is answered once its name field has the focus (the report hook).
widget_report
port=$4
head -c 65537 /dev/urandom >"$shots/seeds.bin"
garden_club_for_ann
curl -s -m 10 --http0.9 -F auth_user=bob -F auth_pass=bobpw -F cmd=r_post -F "gid=$gid" -F item=0 \
    -F "subject=Seed list" -F "message=the seeds" -F "attach=@$shots/seeds.bin" \
    "http://127.0.0.1:$port/kestrum" >"$shots/posted.html"
grep -q "Article Successfully Posted" "$shots/posted.html" || fail "the article with the file was not posted"
ann_logs_in
click_tab "$main" "Groups" || fail "the Groups tab did not come to the front"
nth_row_place "$(xdotool getwindowname "$main")" group_list 0
# shellcheck disable=SC2086
xdotool mousemove $row_at click --repeat 2 --delay 80 1
disc=$(window_named "Discussion - Garden Club")
[ -n "$disc" ] || fail "no window \"Discussion - Garden Club\""
wait_for 100 grep -q "DISCUSSION EXAMPLE:Count {3 Items (3 unread)}" "$log" || fail "the tree did not count the three articles"
key_in "$disc" alt+i
wait_for 100 grep -q "DISCUSSION EXAMPLE:Files listed 1" "$log" || { shot "$shots/no-files.png"; fail "the Files tab listed no file"; }
shot "$shots/1-files-tab.png"
# The first line of the list: a double click opens its menu.
nth_row_place "Discussion - Garden Club" file_list 0
find_windows --onlyvisible --pid "$client" 2>/dev/null | sort >"$shots/before.txt"
# shellcheck disable=SC2086
xdotool mousemove $row_at click --repeat 2 --delay 80 1
# The menu: a window more of the client.
wait_for 50 sh -c "xdotool search --onlyvisible --pid $client 2>/dev/null | sort | comm -13 '$shots/before.txt' - | grep -q ." ||
    { shot "$shots/no-menu.png"; fail "no menu on the file's line"; }
grep "DISCUSSION EXAMPLE:over index=" "$log" | tail -n 1 | grep -q "index=0" || fail "the menu is not on the first line"
shot "$shots/2-file-menu.png"
xdotool key Down Return
dialog=$(visible_window 'Save As' 100)
[ -n "$dialog" ] || fail "no save dialog within 10 s"
saved="$shots/saved"
rm -rf "$saved"
mkdir -p "$saved"
answer_file_dialog "$dialog" 'Save As' "$saved/seeds.bin" "$shots/3-save-dialog.png" || fail "the save dialog did not take seeds.bin"
wait_for 100 sh -c "[ \$(stat -c %s '$saved/seeds.bin' 2>/dev/null || echo 0) -eq 65537 ]" ||
    fail "seeds.bin was not saved whole ($(stat -c %s "$saved/seeds.bin" 2>/dev/null) bytes)"
shot "$shots/4-saved.png"
cmp "$saved/seeds.bin" "$shots/seeds.bin" && echo "saved the posted file"
end_client "$client"
