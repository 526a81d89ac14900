# gateway_page.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Alice logs in and opens the preferences window; the search box finds the
# gateway page, which shows its introduction and an empty gateway list.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4

user_logs_in alice alicepw "Kestrum - Alice"
open_preferences
xdotool windowactivate --sync "$prefs"
sleep 0.5
find_preference "Gateway Domain"
sleep 0.7
shot "$shots/gateway-page.png"
end_client "$client"
