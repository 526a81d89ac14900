# message_list_management.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann sends bob m1 .. m30 over curl; bob logs in through the login
# window on a fresh data folder and lists the 30. "Mess&age", "&Clear
# messages and download from server again" (Alt+A C) throws the list and
# the cache away and downloads everything again: both ids of messages.info
# agree and messages.dat holds the 30. A search for m17 lists one row and
# "Show All" the 30 again. Bob selects two rows, trashes them
# with Ctrl+D and empties the trash (Alt+A E); the Trash view is empty and
# the server's list is taken over curl.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
has() { grep -qF -- "$1" "$log"; }
cache=$data/Kestrum/users/127.0.0.1_$port-bob

ann=$(login ann annpw)
[ -n "$ann" ] || fail "ann's login over curl gave no token"
for n in $(seq 1 30); do
    post "v1=2.6b&tok=$ann&cmd=u_send_message&extra_display=bob&message=m$n" | grep -q "Sent to" ||
        fail "m$n was not sent"
done
post "v1=2.6b&tok=$ann&cmd=cmd_logout" >/dev/null

open_login_window
xdotool windowactivate --sync "$win"
xdotool type --delay 20 bob
xdotool key Tab
replace_password "$win" bobpw
xdotool key Return
main=$(main_window 'Kestrum - Bob' 100)
[ -n "$main" ] || fail "no window \"Kestrum - Bob\" within 10 s"
wait_for 100 has "Login Complete Finished" || fail "bob's login did not complete"
# The quick window takes the focus as it shows: what is typed next goes after that.
quick_window_took_focus 'Kestrum - Bob' ||
    fail "the focus did not go past the main window to the quick window within 10 s of the login"
click_tab "$main" Messages || true  # the saved settings may show the Messages tab already
wait_for 50 has "message_list draw, index=0 (30)" || fail "the 30 messages were not listed within 5 s"
shot "$shots/list.png"

# The cache reset and the download from the server's first message.
downloads=$(grep -c "sm.8" "$log")
key_in "$main" alt+a c
wait_for 50 has "sm.11" || fail "the list and cache were not cleared within 5 s"
wait_for 50 sh -c "[ \$(grep -c 'sm.8' '$log') -gt $downloads ]" || fail "no download within 5 s"
same_ids() {
    [ "$(grep -E '^last_(all_)?mid ' "$cache/messages.info" | tr -d '\r' | cut -d' ' -f2 | sort -u | wc -l)" = 1 ]
}
wait_for 50 same_ids || fail "last_mid and last_all_mid differ: $(cat "$cache/messages.info")"
grep -E '^last_(all_)?mid ' "$cache/messages.info" | tr -d '\r' >"$shots/ids.txt"
grep -vc '^#' "$cache/messages.dat" >"$shots/records-count.txt"
wait_for 50 has "message_list draw, index=0 (30)" || fail "the 30 messages were not listed again within 5 s"
shot "$shots/again.png"

# "m17" and Return in the search box: one row; "Show All" lists the 30.
searches=$(grep -c "sm.9" "$log")
click_widget "$main" search_for
xdotool type --delay 20 m17
xdotool key Return
wait_for 50 sh -c "[ \$(grep -c 'sm.9' '$log') -gt $searches ]" || fail "no search within 5 s"
wait_for 50 sh -c "grep 'SetMessages(view' '$log' | tail -n 1 | grep -q ': 1 rows'" || fail "the search did not list one row"
grep "SetMessages(view" "$log" | tail -n 1 >"$shots/search-view.txt"
shot "$shots/search.png"
click_widget "$main" AllButton
wait_for 50 has "sm.10" || fail "Show All did not act within 5 s"
wait_for 50 sh -c "grep 'SetMessages(view' '$log' | tail -n 1 | grep -q ': 30 rows'" || fail "Show All did not list 30"
grep "SetMessages(view" "$log" | tail -n 1 >"$shots/all-view.txt"
shot "$shots/all.png"

# Two rows to the trash, then the trash emptied.
click_list_row "$main" message_list 0
key_in "$main" shift+Down
key_in "$main" ctrl+d
wait_for 50 has "2 messages moved to trash" || fail "the two were not trashed within 5 s"
shot "$shots/trashed.png"
key_in "$main" alt+a e
wait_for 50 has "Emptied trash" || fail "the trash was not emptied within 5 s"
shot "$shots/emptied.png"

# View 10, "Trash": the combo box's first line starting with T.
views=$(grep -c "SetMessages(view 10)" "$log")
click_widget "$main" MessageListType
xdotool key T Return
wait_for 50 sh -c "[ \$(grep -c 'SetMessages(view 10)' '$log') -gt $views ]" || fail "the Trash view was not shown"
grep "SetMessages(view 10)" "$log" | tail -n 1 >"$shots/trash-view.txt"
shot "$shots/trash.png"

bob=$(login bob bobpw)
[ -n "$bob" ] || fail "bob's login over curl gave no token"
post "v1=2.6b&tok=$bob&cmd=cmd_all_messages&mid_from=1" >"$shots/bob-messages.txt"
"$program/mivra-probe" records <"$shots/bob-messages.txt" >"$shots/records.txt"
end_client "$client"
