# group_members.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Bob makes "Garden Club" over curl; alice (the server's administrator)
# subscribes and logs in. In "Discussion - Garden Club", Ctrl+B ("Discussion
# Mem&bers...") opens "Members of Garden Club"; "bob" in its search box and
# Enter list Bob alone; his row selected, Alt+P unticks "Can &Post"
# (members.png) and Alt+S saves. Afterwards curl as alice gives the
# r_members reply in SHOTS/members.txt.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4

garden_club_for alice alicepw
user_logs_in alice alicepw 'Kestrum - Alice'
open_garden_club

open_members_window

# Only Bob through the server's search: then his row is the first.
ones=$(count_in_log "GROUP_MEMBERS:loaded 1\$")
xdotool windowactivate --sync "$members"
click_widget "$members" SearchFor
xdotool type --delay 20 bob
xdotool key Return
wait_for_more 100 "GROUP_MEMBERS:loaded 1\$" "$ones" || fail "the search for bob did not list one member"

# Bob's row, where the report shows it.
xdotool windowactivate --sync "$members"
row_place "Members of Garden Club" user_list Bob
# shellcheck disable=SC2086
xdotool mousemove $row_at click 1
wait_for 50 sh -c "tail -n 40 '$log' | grep -q 'GROUP_MEMBERS:selected=1'" || fail "Bob's row could not be selected"
xdotool windowactivate --sync "$members"
xdotool key alt+p
settled_shot "$shots/members.png"
save_members_and_end
