# group_members_friend.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT CY_UID: run
# inside xvfb-run. Bob makes "Garden Club" over curl; alice (the server's
# administrator) subscribes, puts cy on her friends list and logs in. In
# "Members of Garden Club" the add button's menu, "Add Friend" and then
# "Cy" are clicked as a person clicks them, and Alt+S saves. Afterwards curl
# as alice gives the r_members reply in SHOTS/members.txt.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
cy_uid=$5
widget_report
# centre_of KIND TEXT: the screen centre of the reported widget path or menu
# entry ending in TEXT, as "X Y".
centre_of() {
    awk -F '\t' -v kind="$1" -v want="$2" '
        $1 == kind && ((kind == "widget" && $3 ~ ("/" want "$")) || (kind == "item" && $3 == want)) {
            split(kind == "widget" ? $5 : $4, r, " "); print int(r[1] + r[3] / 2), int(r[2] + r[4] / 2); exit }' \
        "$report.last"
}

garden_club_for alice alicepw
alice=$(login alice alicepw)
post "v1=2.6b&tok=$alice&u_friends_add=1&uid=$cy_uid&hid=1&display=Cy" | grep -q "result success" ||
    fail "cy was not put on alice's list"
post "v1=2.6b&tok=$alice&cmd=cmd_logout" >/dev/null
user_logs_in alice alicepw 'Kestrum - Alice'
open_garden_club

open_members_window
xdotool windowactivate --sync "$members"

report_now
at=$(centre_of widget AddUserButton)
[ -n "$at" ] || fail "no add button in the report"
xdotool mousemove $at click 1
# report_shows PATTERN: a report, true when a line of it matches PATTERN.
report_shows() {
    report_now 2>&4
    grep -q "$1" "$report.last"
}
exec 4>&2
wait_for 50 report_shows '^item	(menu)	Add Friend	' ||
    fail "the add button's menu did not open"
at=$(centre_of item "Add Friend")
xdotool mousemove $at
wait_for 50 report_shows '^item	(menu)	Cy	' ||
    fail "the friends under \"Add Friend\" did not open"
shot "$shots/menu.png"
at=$(centre_of item Cy)
# Along the entry first, so that the submenu stays open, then onto Cy.
xdotool mousemove $(echo "$at" | awk '{ print $1 - 20, $2 }')
xdotool mousemove $at click 1
wait_for 50 report_shows '^line	Members of Garden Club	[^	]*user_list	Cy' ||
    fail "cy's row was not added"
grep "^line	Members of Garden Club" "$report.last"
shot "$shots/added.png"
save_members_and_end
