# attention_pages.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. Alice logs in and opens the preferences window; the search box
# finds "Download New Sounds" on the sound page, and its button asks the
# server for the sounds of no language; the server's answer (it has no
# bundle) shows in the status bar.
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
find_preference "Download New Sounds"
settled_shot "$shots/sound-page.png"
click_widget "$prefs" DownloadSoundsButton
wait_for 100 grep -q "Status Text 0 {Downloading New Sounds}" "$log" || fail "the download did not start"
# The server has no bundle: its message stays in the secondary panel.
wait_for 100 grep -q "Status Text2 1 {" "$log" || fail "no answer to the download"
settled_shot "$shots/after-download.png"
end_client "$client"
