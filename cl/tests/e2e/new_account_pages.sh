# new_account_pages.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. A visitor opens the login window's "Create New Account"
# (Alt+N): the Details page holds the rows a new user fills, the rows only
# an administrator changes stay on the page of their own until its tab is
# clicked. Prints "details: NAME..." and "additional: NAME..." with the
# value controls each page shows.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
widget_report
open_account_window
title='Create New User'

# page_rows: the names of the shown rows' value controls, in order.
page_rows() {
    awk -F '\t' -v t="$title" '$1 == "widget" && $2 == t && $3 ~ /Details2?ScrollBox\// {
        m = split($3, p, "/"); if (p[m] ~ /^value_/) printf "%s ", substr(p[m], 7) }' "$report.last"
}
# tab_current TEXT: a report shows the tab beginning with TEXT in front.
tab_current() {
    report_now
    awk -F '\t' -v t="$title" -v x="$1" '$1 == "item" && $2 == t && index($3, x) == 1 && $5 == "current" { f = 1 }
        END { exit !f }' "$report.last"
}
wait_for 50 tab_current 'Details' || fail "the Details page is not in front"
echo "details: $(page_rows)"
shot "$shots/1-details.png"
tab=$(awk -F '\t' -v t="$title" '$1 == "item" && $2 == t && index($3, "Additional Details") == 1 { print $4; exit }' "$report.last")
[ -n "$tab" ] || fail "no tab \"Additional Details\": $(grep "^item	$title" "$report.last")"
set -- $tab
xdotool mousemove "$(($1 + $3 / 2))" "$(($2 + $4 / 2))" click 1
wait_for 50 tab_current 'Additional Details' || fail "the Additional Details page did not come to the front"
echo "additional: $(page_rows)"
shot "$shots/2-additional.png"
end_client "$client"
