# language_menus.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT LANGUAGE DOWNS: run
# inside xvfb-run. In the login window ann picks LANGUAGE from the Language
# box (DOWNS entries below the first), whose table the client fetches from
# the server (login.png); she logs in, and the main window's Help menu,
# opened with its key, shows its entries in that language (help-menu.png);
# the menu's entries as the client drew them go to SHOTS/menu.txt.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
# Keys and clicks go once the client's focus is in their window (the report hook).
widget_report
open_login_window
# The Language box, right of the password field.
xdotool windowactivate --sync "$win"
open_list "$win" LangCombo || fail "the Language box showed no list"
for _ in $(seq "$6"); do xdotool key Down; done
xdotool key Return
wait_for 100 grep -qF "found($5," "$log" || fail "the table of $5 did not come"
wait_for 50 grep -q "lang_changed" "$log" || fail "the windows did not take the language"
shot "$shots/login.png"
xdotool windowactivate --sync "$win"
click_widget "$win" c_username
xdotool type --delay 20 ann
# Tab leads to the password field, narrower beside the Language box than
# where type_password clicks.
xdotool key Tab
xdotool type --delay 20 annpw
xdotool key Return
main=$(main_window 'Kestrum - Ann' 100)
[ -n "$main" ] || fail "no window \"Kestrum - Ann\" within 10 s"
wait_for 100 grep -q "Login Complete Finished" "$log" || fail "the login did not complete"
# The quick window takes the focus as it shows: Alt+H goes to the main window after that.
quick_window_took_focus 'Kestrum - Ann' ||
    fail "the focus did not go past the main window to the quick window within 10 s of the login"
lines=$(wc -l <"$log")
keys_to "$main" "Kestrum - Ann" alt+h
menu_shows "$client" 100 || { shot "$shots/no-help-menu.png"; fail "the Help menu did not open"; }
wait_for 50 sh -c "tail -n +$((lines + 1)) '$log' | grep -q 'DrawMenu('" || fail "the Help menu drew no entry"
shot "$shots/help-menu.png"
tail -n +$((lines + 1)) "$log" | sed -n 's/.*DrawMenu(\([^)]*\)) (.*/\1/p' >"$shots/menu.txt"
xdotool key Escape
end_client "$client"
