# alerter_beside_dock.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. ann logs in with the quick-message window docked at the right
# edge, as it starts; bob's message brings the alerter up in the bottom right
# corner, and a report taken once its rings have all spread (alert.report)
# tells what lies under them.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
ann_logs_in_with_bob
bob_sends_hello
alerter=$(window_named "Kestrum \\(New Message\\)")
[ -n "$alerter" ] || fail "no alerter window"
# rings_spread: a report, true when the alerter's shape in it is at its widest
# (the disc and its ten rings, 143 pixels across at the preferences' defaults).
rings_spread() {
    report_now 2>&4
    awk -F'\t' '$1 == "shape" && $2 == "Kestrum (New Message)" { split($3, r, " "); if (r[3] >= 140) found = 1 }
        END { exit !found }' "$report.last"
}
exec 4>&2
wait_for 100 rings_spread || fail "the alerter's rings did not spread"
cp "$report.last" "$shots/alert.report"
shot "$shots/alert.png"
end_client "$client"
