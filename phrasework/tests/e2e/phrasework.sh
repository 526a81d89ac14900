# phrasework.sh PROGRAM_FOLDER LANG_FOLDER SHOTS: run inside xvfb-run. Starts
# Phrasework in the language folder, makes the language FRANCAIS through
# File > New Language, types a letter at the end of the first translation,
# saves with Ctrl+S, shoots the window and leaves through File > Exit.
set -u
. "$(dirname "$0")/../../../cl/tests/e2e/session.sh"
begin_session "$@"
cd "$data" || fail "no folder $data"
# Qt's runtime folder, else made in the temporary folder and never removed:
# beside the language folder, in the test's own.
export XDG_RUNTIME_DIR=${data%/*}/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# With the report hook, which tells where its tabs are.
widget_report
LD_PRELOAD=$client_preload "$program/Phrasework" >"$shots/phrasework.out" 2>"$shots/phrasework.err" &
editor=$!
client=$editor
win=$(window_named "Kestrum Language Translation 1.0a")
[ -n "$win" ] || fail "no window \"Kestrum Language Translation 1.0a\" (see $shots/phrasework.err)"
echo "window: Kestrum Language Translation 1.0a"
shot "$shots/1-started.png"

# The File menu sits at the left of the menu bar; New Language is its first item.
xdotool windowactivate --sync "$win"
xdotool mousemove --window "$win" 20 10 click 1
sleep 0.3
xdotool key Down Return
dialog=$(window_named "Create New Language")
[ -n "$dialog" ] || fail "no window \"Create New Language\""
xdotool windowactivate --sync "$dialog"
xdotool type --delay 20 FRANCAIS
xdotool key Return
wait_for 100 test -f FRANCAIS.txt || fail "FRANCAIS.txt was not made"
cmp English.txt FRANCAIS.txt || fail "FRANCAIS.txt is not a copy of English.txt"
echo "copied: FRANCAIS.txt"
shot "$shots/2-created.png"

# The Phrases tab, then a step forward and back, which puts the focus in the
# translation with all of it selected: the letter goes after it.
xdotool windowactivate --sync "$win"
click_tab "$win" Phrases || fail "the Phrases tab did not come to the front"
xdotool key ctrl+e ctrl+w ctrl+End
xdotool type --delay 20 x
xdotool key ctrl+s
wait_for 100 test -f FRANCAIS.old || fail "Ctrl+S kept no FRANCAIS.old"
sleep 0.3
shot "$shots/phrasework.png"

xdotool mousemove --window "$win" 20 10 click 1
sleep 0.3
xdotool key Up Return
wait_end "$editor" 100 "Phrasework did not end after File > Exit"
stop_openbox
exit "$status"
