# colour_scheme_page.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Ann logs in and opens "Kestrum Preferences" from the main window's Edit
# menu; on its "Appearance" page she picks "Window Background", presses
# "Change Color" (the page moves from "Windows Default" to "Custom") and
# chooses #336699 in the colour dialog; "Apply" stores the scheme in
# ColorSchemes.txt, and the window opened again shows "Custom" with it.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4

schemes=$data/Kestrum/ColorSchemes.txt

# open_prefs: Edit > "Kestrum Preferences..." (ann, the server's first user,
# is its administrator, so two entries follow it), then the Appearance page.
open_prefs() {
    xdotool windowactivate --sync "$main"
    xdotool key --window "$main" alt+e
    sleep 0.5
    xdotool key Up Up Up Return
    prefs=$(visible_window "Kestrum Preferences" 200)
    [ -n "$prefs" ] || { shot "$shots/no-prefs.png"; fail "no window \"Kestrum Preferences\""; }
    xdotool windowactivate --sync "$prefs"
    eval "$(xdotool getwindowgeometry --shell "$prefs")"
    height=$HEIGHT
    sleep 0.5
    find_preference "Custom drawn menus"
    sleep 0.5
}

ann_logs_in
open_prefs
shot "$shots/1-appearance.png"
