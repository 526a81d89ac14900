# key_after_apply.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Ann types into "Full name" on the User Details page of the
# preferences, clicks "Apply", whose answer rebuilds the page's rows, and
# types a letter (on the button) and, back in the field, one more: the
# client stays up and the field holds both letters typed into it.
set -u
. "$(dirname "$0")/session.sh"
. "$(dirname "$0")/hook_clicks.sh"
begin_session "$1" "$2" "$3"
port=$4
widget_report
ann_logs_in
open_preferences "" 3
activate "$prefs"
row_place "Kestrum Preferences" PrefTree "User Details"
xdotool mousemove $row_at click 1
shot "$shots/1-details.png"

# field_text NAME: the text of the page's field of that name, from the last report.
field_text() {
    awk -F '\t' -v n="$1" '$1 == "widget" && $2 == "Kestrum Preferences" {
        m = split($3, p, "/"); if (p[m] == n) { print $6; exit } }' "$report.last"
}
# field_holds NAME TEXT: true once a report shows the field holding TEXT (at most 5 s).
field_holds_now() {
    report_now
    [ "$(field_text "$1")" = "$2" ]
}
field_holds() { wait_for 50 field_holds_now "$1" "$2"; }

hook_click widget "Kestrum Preferences" value_name
xdotool type --delay 20 x
field_holds value_name Annx || { shot "$shots/no-x.png"; fail "Full name holds [$(field_text value_name)], not Annx"; }
fills=$(count_in_log "FillForm()")
hook_click widget "Kestrum Preferences" ApplyButton
wait_for 150 grep -qF "{Preferences Applied}" "$log" || { shot "$shots/no-apply.png"; fail "no \"Preferences Applied\""; }
wait_for_more 100 "FillForm()" "$fills" || fail "the apply's answer did not fill the page again"
shot "$shots/2-applied.png"
# The click left the focus on "Apply"; the key goes there, the first one
# since the page's rows were made anew.
xdotool type --delay 20 y
report_now
grep -q "^focus	Kestrum Preferences	.*/ApplyButton	" "$report.last" || fail "the focus left Apply: $(grep '^focus' "$report.last")"
hook_click widget "Kestrum Preferences" value_name
xdotool type --delay 20 z
field_holds value_name Annxz || { shot "$shots/no-z.png"; fail "Full name holds [$(field_text value_name)], not Annxz"; }
shot "$shots/3-typed.png"
end_client "$client"
