# colour_scheme_page.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Alice logs in and opens "Kestrum Preferences" from the main window's Edit
# menu; on its "Appearance" page she picks "Window Background", presses
# "Change Color" (the page moves from "Windows Default" to "Custom") and
# chooses #336699 in the colour dialog; "Apply" stores the scheme in
# ColorSchemes.txt, and the window opened again shows "Custom" with it.
set -u
. "$(dirname "$0")/session.sh"
. "$(dirname "$0")/hook_clicks.sh"
begin_session "$1" "$2" "$3"
widget_report
port=$4

schemes=$data/Kestrum/ColorSchemes.txt

# open_prefs: a click on the main window's Edit menu and one on its
# "Kestrum Preferences..." entry, each where the report hook finds it, then
# the Appearance page through the window's search box.
open_prefs() {
    xdotool windowactivate --sync "$main"
    hook_click item "Kestrum - Ann" Edit
    hook_click item "(menu)" "Kestrum Preferences..." "${1:-}"
    prefs=$(visible_window "Kestrum Preferences" 200)
    [ -n "$prefs" ] || { shot "$shots/no-prefs.png"; fail "no window \"Kestrum Preferences\""; }
    xdotool windowactivate --sync "$prefs"
    eval "$(xdotool getwindowgeometry --shell "$prefs")"
    height=$HEIGHT
    screen_settled || fail "the preferences window was still being drawn after 5 s"
    find_preference "Custom drawn menus"
    screen_settled || fail "the found page was still being drawn after 5 s"
}

ann_logs_in
open_prefs "$shots/0-edit-menu.png"
shot "$shots/1-appearance.png"
# "Change Color" for the first entry, "Window Background".
hook_click widget "Kestrum Preferences" "Change Color"
dialog=$(visible_window "Select Color" 100)
[ -n "$dialog" ] || { shot "$shots/no-dialog.png"; fail "no colour dialog"; }
activate "$dialog" || fail "the colour dialog did not become the active window"
# The dialog's HTML box takes the colour; OK.
xdotool key alt+h ctrl+a
xdotool type --delay 20 "#336699"
xdotool key Return
wait_for 50 window_gone '^Select Color$' || fail "the colour dialog stayed"
settled_shot "$shots/2-chosen.png"
[ ! -e "$schemes" ] || fail "ColorSchemes.txt written before the apply"
# "Apply" on the bottom row.
hook_click widget "Kestrum Preferences" ApplyButton
wait_for 150 grep -qF -- "{Preferences Applied}" "$log" || { shot "$shots/no-apply.png"; fail "no \"Preferences Applied\""; }
settled_shot "$shots/3-applied.png"
[ -e "$schemes" ] || fail "no ColorSchemes.txt after the apply"
echo "stored: $(head -n 1 "$schemes")"
# #336699 is red 0x33, green 0x66, blue 0x99: 0x996633 as the file writes it.
sed -n 2p "$schemes" | grep -q "^colors 10053171 " || fail "Window Background not stored: $(sed -n 2p "$schemes")"
# "Cancel" closes the window; opened again it shows the stored scheme.
hook_click widget "Kestrum Preferences" CancelButton
wait_for 50 window_gone '^Kestrum Preferences$' || fail "the window stayed"
open_prefs
shot "$shots/4-reopened.png"
end_client "$client"
