# package_install.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. The server on PORT offers its client package on its downloads
# page; the package is fetched from the link there, made runnable and run
# with a temporary folder of the run's own: the licence window is accepted
# with Enter, a folder is typed into the install window and Enter installs.
# The installed MivraClient starts by itself with the package's server in
# its login window, and ann logs in there.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
export XDG_RUNTIME_DIR=$data/run XDG_DATA_HOME=$data/d XDG_CONFIG_HOME=$data/c TMPDIR=$data/tmp
mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"
state() { curl -s -m 10 "http://127.0.0.1:$port/?cmd=get_state&user=ann"; }

page=$(curl -s -m 10 "http://127.0.0.1:$port/help/English/Standard/winabout.htm")
printf '%s\n' "$page" >"$shots/downloads.htm"
ref=$(printf '%s\n' "$page" | sed -n 's/.*id="winclient_download" href="\([^"]*\)".*/\1/p' | head -n 1)
[ -n "$ref" ] || fail "the downloads page links no package (see $shots/downloads.htm)"
echo "download link: $ref"
pkg=$data/download/${ref##*/}
mkdir -p "$data/download"
curl -sf -m 120 -o "$pkg" "http://127.0.0.1:$port$ref" || fail "the package did not download"
echo "downloaded: $(wc -c <"$pkg") bytes"
chmod +x "$pkg"
"$pkg" >"$shots/package.out" 2>"$shots/package.err" &
package=$!

accept_licence Kestrum "see $shots/package.err"
echo "unpacked into: $(ls "$TMPDIR")"
type_install_folder Kestrum "$data/inst"
xdotool key Return

# The installed copy comes up with the package's server in its login window,
# and its menu entry shows the installed program's icon.
win=$(window_named "Kestrum Login")
[ -n "$win" ] || fail "the installed client showed no login window"
client=$(xdotool getwindowpid "$win")
echo "login window of: $(readlink "/proc/$client/exe")"
icon=$(sed -n 's/^Icon=//p' "$XDG_DATA_HOME/applications/Kestrum.desktop")
echo "menu icon: $icon"
[ -s "$XDG_DATA_HOME/icons/hicolor/48x48/apps/$icon.png" ] || fail "the icon theme holds no [$icon]"
wait_end "$package" 300 "the package did not end after the set-up"
echo "package status: $status"
echo "left in the temporary folder: $(ls -A "$TMPDIR" | wc -l)"
settled_shot "$shots/3-login.png"
xdotool windowactivate --sync "$win"
xdotool type --delay 20 ann
xdotool key Tab
user_password "$win" annpw "Kestrum - Ann"
settled_shot "$shots/4-logged-in.png"
echo "main window of: $(readlink "/proc/$(xdotool getwindowpid "$main")/exe")"
echo "state after: $(state)"
kill -TERM "$client"
wait_for 100 sh -c "! kill -0 $client" || fail "the installed client did not end on SIGTERM"
stop_openbox
exit 0
