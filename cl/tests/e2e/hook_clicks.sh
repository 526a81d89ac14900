# hook_clicks.sh, sourced after session.sh: menu entries and controls are
# clicked where the report hook finds them (widget_report before
# start_client), so a click holds wherever the window stands and whatever
# height the menu's rows take.

# hook_click KIND TITLE NAME [SHOT]: once a report shows it in the window of
# that title, the screen shot as SHOT if given, then a click in its middle.
# KIND item: the menu bar entry or tab of that caption ("(menu)" for an open
# popup menu); KIND widget: the control of that name (the last part of its
# path) or caption. The run fails with a shot when none shows within 5 s.
hook_click() {
    exec 4>&2
    wait_for 50 hook_place "$1" "$2" "$3" || { shot "$shots/no-$1.png"; fail "\"$2\" shows no $1 \"$3\""; }
    [ -z "${4:-}" ] || shot "$4"
    set -- $hc_at
    xdotool mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1
}

# hook_place KIND TITLE NAME: a report, true when it shows the entry or
# control hook_click looks for; $hc_at is its rectangle.
hook_place() {
    report_now 2>&4
    hc_at=$(awk -F '\t' -v k="$1" -v t="$2" -v n="$3" '
        k == "item" && $1 == "item" && $2 == t && $3 == n { print $4; exit }
        k == "widget" && $1 == "widget" && $2 == t {
            m = split($3, p, "/"); if (p[m] == n || $6 == n) { print $5; exit } }' "$report.last")
    [ -n "$hc_at" ]
}
