# install_removal.sh PROGRAM_FOLDER DATA_HOME SHOTS: run inside xvfb-run. A
# silent set-up installs MivraClient; a file of the user's own is put beside
# it; uninstall.sh asks "Are you sure you want to remove Kestrum?" (shot),
# Remove is chosen, and the temporary copy's -deldir run moves the listed
# files to the Trash while the user's file, and so the folder, stay.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$@"
# The temporary copy that removes the folder stays where it ran: in the
# run's own folder, not in /tmp.
export XDG_RUNTIME_DIR=$data/run XDG_DATA_HOME=$data/d XDG_CONFIG_HOME=$data/c TMPDIR=$data/tmp
mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"
mkdir -p "$data/pkg"
cp "$program/MivraClient" "$data/pkg/"
(cd "$data/pkg" && QT_QPA_PLATFORM=offscreen ./MivraClient -setup "$data/inst" -stop) >"$shots/setup.out" 2>&1 ||
    fail "the set-up failed (see $shots/setup.out)"
[ -f "$data/d/applications/Kestrum.desktop" ] || fail "no menu entry after the set-up"
echo mine >"$data/inst/notes.txt"
sh "$data/inst/uninstall.sh" >"$shots/client.out" 2>"$shots/client.err" &
client=$!
win=$(window_named "Kestrum")
[ -n "$win" ] || fail "no question \"Kestrum\" (see $shots/client.err)"
settled_shot "$shots/1-question.png"
xdotool windowactivate --sync "$win"
# Cancel comes first and has the focus: Tab to Remove.
xdotool key Tab Return
wait_end "$client" 100 "the uninstaller did not end"
wait_for 200 sh -c "[ ! -e '$data/inst/MivraClient' ]" || fail "the program file is still there"
wait_for 50 sh -c "[ ! -e '$data/inst/install.manifest' ]" || fail "the manifest is still there"
[ -e "$data/d/applications/Kestrum.desktop" ] && fail "the menu entry is still there"
[ -e "$data/c/autostart/Kestrum.desktop" ] && fail "the start-up entry is still there"
ls "$TMPDIR"/kestrum-uninstall-*/MivraClient >/dev/null 2>&1 || fail "no temporary copy in $TMPDIR"
echo "kept: $(cat "$data/inst/notes.txt")"
echo "in the Trash: $(ls "$data/d/Trash/files" | tr '\n' ' ')"
stop_openbox
exit 0
