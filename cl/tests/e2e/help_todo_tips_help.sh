# help_todo_tips_help.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. The desktop's opener of web pages and HTML files is a recording
# program (each address it gets appended to SHOTS/record.txt). ann logs in;
# with the Friends tab in front, Help > "For this window" opens the page;
# Help > "About Kestrum..." shows the About box (about.png), closed with Return.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
record=$shots/record.txt
: >"$record"
recorder=$data/record-link
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' "$record" >"$recorder"
chmod 700 "$recorder"
mkdir -p "$data/applications" "$data/.config"
printf '[Desktop Entry]\nType=Application\nName=Record\nExec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n' \
    "$recorder" >"$data/applications/kestrum-record.desktop"
# xdg-open asks only the handlers of this run: no desktop, browser or
# session bus of the machine's own.
export XDG_CONFIG_HOME=$data/.config XDG_CURRENT_DESKTOP= DESKTOP_SESSION= BROWSER=
export DBUS_SESSION_BUS_ADDRESS=unix:path=$data/no-bus
for type in x-scheme-handler/http x-scheme-handler/https text/html; do
    XDG_DATA_HOME=$data xdg-mime default kestrum-record.desktop "$type" || fail "xdg-mime could not set $type"
done
ann_logs_in
show_friends_tab
shot "$shots/friends.png"
# Help > For this window (the menu's first item).
key_in "$main" alt+h
wait_for 50 grep -q "It's owner is a form" "$log" || fail "the Help menu was not built"
menus_open "$client" 1 50 || { shot "$shots/no-help-menu.png"; fail "the Help menu did not open"; }
shot "$shots/help-menu.png"
xdotool key Return
wait_for 100 test -s "$record" || fail "nothing reached the recording opener"
echo "record: $(tail -n 1 "$record")"
# Help > About Kestrum...
menus_closed "$client" 50 || fail "the Help menu stayed open"
key_in "$main" alt+h
menus_open "$client" 1 50 || { shot "$shots/no-help-menu.png"; fail "the Help menu did not open again"; }
xdotool key a
about=$(visible_window 'About Kestrum' 100)
[ -n "$about" ] || fail "no window \"About Kestrum\""
settled_shot "$shots/about.png"
xdotool windowactivate --sync "$about"
xdotool key Return
wait_for 50 window_gone '^About Kestrum$' || fail "the About box stayed"
end_client "$client"
