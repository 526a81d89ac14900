# gateway_page.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Alice logs in and opens the preferences window; the search box finds the
# gateway page, which shows its introduction and an empty gateway list.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
# Keys and clicks go once the client's focus is in their window (the report hook).
widget_report

user_logs_in alice alicepw "Kestrum - Alice"
open_preferences
activate "$prefs" || fail "the preferences window did not become the active window"
screen_settled || fail "the preferences window was still being drawn after 5 s"
find_preference "Gateway Domain"
settled_shot "$shots/gateway-page.png"
end_client "$client"
