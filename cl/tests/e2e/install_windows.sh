# install_windows.sh PROGRAM_FOLDER DATA_HOME SHOTS: run inside xvfb-run. A
# package of MivraClient named Acme with a licence naming Kestrum runs
# "-setup -stop": the licence window, its paragraphs wrapped to its width, is
# shot and accepted with Enter (Yes),
# the install window is shot, a folder typed into it and Enter installs; the
# installed copy's first run (-stop) ends the set-up.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$@"
export XDG_RUNTIME_DIR=$data/run XDG_DATA_HOME=$data/d XDG_CONFIG_HOME=$data/c
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
pkg=$data/pkg
mkdir -p "$pkg"
cp "$program/MivraClient" "$pkg/"
printf 'program_name Acme\n' >"$pkg/config0.ini"
# Lines broken short of the window's width, as licence files are: the
# window shows each paragraph whole, wrapped to its own width.
printf 'Kestrum is licensed to you as it is. You may copy\nKestrum for your own use, and give copies to\nothers who use them as you do.\n\nNothing else is granted:\n- no warranty,\n- no support.\n' >"$pkg/license.txt"
(cd "$pkg" && exec ./MivraClient -setup -stop) >"$shots/client.out" 2>"$shots/client.err" &
client=$!
accept_licence Acme "see $shots/client.err"
type_install_folder Acme "$data/inst"
settled_shot "$shots/3-folder.png"
xdotool key Return
wait_end "$client" 300 "the set-up did not end after Enter"
echo "set-up status: $status"
[ -x "$data/inst/MivraClient" ] && echo "installed: $data/inst/MivraClient"
[ -f "$data/inst/uninstall.sh" ] && echo "first run: $(tail -n 1 "$data/inst/uninstall.sh")"
stop_openbox
exit "$status"
