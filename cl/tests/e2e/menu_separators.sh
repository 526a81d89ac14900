# menu_separators.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann opens the main window's File and Edit menus and the Friends
# tab's "Hot Keys >>" pop-up: each draws its separators, each taking room
# between the entries around it (the report hook's "separator" rows).
set -u
. "$(dirname "$0")/session.sh"
. "$(dirname "$0")/hook_clicks.sh"
begin_session "$1" "$2" "$3"
port=$4
widget_report

# separators_in NAME: the menu that shows now has separators, taken as SHOTS/NAME.png.
separators_in() {
    menus_open "$client" 1 50 || { shot "$shots/no-$1.png"; fail "the $1 menu did not open"; }
    report_now
    shot "$shots/$1.png"
    si_n=$(grep -c "^separator	(menu)	" "$report.last")
    echo "$1: $si_n separators"
    [ "$si_n" -ge 1 ] || fail "the $1 menu shows no separator: $(grep '^item	(menu)' "$report.last" | cut -f 3 | tr '\n' '|')"
    xdotool key Escape
    menus_closed "$client" 50 || fail "the $1 menu stayed open"
}

ann_logs_in
wait_maximized "$main"
show_friends_tab
hook_click item "Kestrum - Ann" File
separators_in file
hook_click item "Kestrum - Ann" Edit
separators_in edit
hook_click widget "Kestrum - Ann" HotKeysButton
separators_in hot-keys
end_client "$client"
