# install_setup.sh BIN_DIR: a silent set-up from an unpacked package into a
# fresh folder, its installed copy's first run, and what both leave behind.
# A silent set-up ends after the installed copy's first run: everything is
# checked at once.
set -u
bin=$1
p=$(mktemp -d)
h=$(mktemp -d)
trap 'rm -rf "$p" "$h"' EXIT
fail() {
    echo "install_setup: $*" >&2
    exit 1
}
cp "$bin/MivraClient" "$bin/main.ico" "$p"
printf 'program_name Kestrum\n' >"$p/config0.ini"
printf 'host_port 127.0.0.1 8132\n' >"$p/config1.ini"
(cd "$p" && HOME=$h XDG_DATA_HOME=$h/d XDG_CONFIG_HOME=$h/c QT_QPA_PLATFORM=offscreen timeout 20 ./MivraClient -setup "$h/inst" -stop) ||
    fail "the set-up ended with status $?"
[ -x "$h/inst/MivraClient" ] || fail "no runnable $h/inst/MivraClient"
[ -f "$h/inst/config0.ini" ] || fail "config0.ini was not copied"
[ ! -e "$h/inst/config1.ini" ] || fail "config1.ini is still there"
[ "$(tail -n 1 "$h/inst/uninstall.sh")" = "\"$h/inst/MivraClient\" -uninstall" ] ||
    fail "uninstall.sh ends with: $(tail -n 1 "$h/inst/uninstall.sh")"
[ "$(stat -c %a "$h/inst/uninstall.sh")" = 755 ] || fail "uninstall.sh is not 0755"
# The settings file's lines end in CR LF.
settings=$(tr -d '\r' <"$h/d/Kestrum/Kestrum.ini")
echo "$settings" | grep -qx 'host http://127.0.0.1' || fail "Kestrum.ini: $settings"
echo "$settings" | grep -qx 'port 8132' || fail "Kestrum.ini has no port 8132"
ls "$h"/d/applications/*.desktop >/dev/null || fail "no menu entry"
desktop-file-validate "$h"/d/applications/*.desktop || fail "the menu entries do not validate"
desktop-file-validate "$h"/c/autostart/*.desktop || fail "the start-up entry does not validate"
# The menu entry names the program's icon, which the user's icon theme holds.
icon=$(sed -n 's/^Icon=//p' "$h/d/applications/Kestrum.desktop")
[ "$icon" = kestrum ] || fail "the menu entry's icon is [$icon], not the theme's kestrum"
for size in 16 22 24 32 48 64 128 256; do
    [ -s "$h/d/icons/hicolor/${size}x${size}/apps/kestrum.png" ] || fail "no $size-pixel icon in the theme"
done
[ -s "$h/d/icons/hicolor/scalable/apps/kestrum.svg" ] || fail "no scalable icon in the theme"
cmp -s "$h/inst/main.ico" "$bin/main.ico" || fail "main.ico was not installed"
grep -qx 'uninstall.sh' "$h/inst/install.manifest" || fail "the manifest does not list uninstall.sh"
echo "install_setup: passed"
