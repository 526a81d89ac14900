# name_in_every_script.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT NAME: run
# inside xvfb-run. In the account window opened from the login window carol
# makes her account with the real name NAME (account.png); she logs in with
# it and her main window's title, as the window manager has it, goes to
# SHOTS/title.txt (main.png). Once the client has ended, bob's browser asks
# for carol's details page: SHOTS/carol-page.html.
set -u
. "$(dirname "$0")/session.sh"
# Chinese and emoji need fonts beside DejaVu, in the client and in the
# window manager's title bars.
export FONTCONFIG_FILE="$(cd "$(dirname "$0")/../fonts" && pwd)/scripts.conf"
begin_session "$1" "$2" "$3"
port=$4
name=$5

post "v1=2.6b&cmd=cmd_newuser" >"$shots/newuser.txt"
fields=$(sed -n 's/^uf \([^:]*\):[^:]*:[^:]*:[^:]*:\([^:]*\):.*/\1:\2/p' "$shots/newuser.txt" | tr -d '\r')
[ -n "$fields" ] || fail "the server's form has no fields: $(head -c 300 "$shots/newuser.txt")"
open_login_window
xdotool windowactivate --sync "$win"
xdotool key alt+n
account=$(visible_window 'Create New User' 100)
[ -n "$account" ] || fail "no window \"Create New User\" within 10 s"
xdotool windowactivate --sync "$account"
for f in $fields; do
    case "${f%%:*}" in
    user) type_exactly carol || fail "the user name was not taken" ;;
    pass | pass2) xdotool type --delay 20 Secret12 ;;
    display) type_exactly "$name" || fail "the real name field did not take \"$name\"" ;;
    esac
    # A row that cannot be changed takes no focus.
    [ "${f#*:}" = 1 ] || xdotool key Tab
done
shot "$shots/account.png"
xdotool key alt+c
ok=$(visible_window 'Create New User Succeeded' 100)
[ -n "$ok" ] || { shot "$shots/no-success.png"; cp "$log" "$shots/dlog.txt"; fail "no window \"Create New User Succeeded\" within 10 s"; }
xdotool windowactivate --sync "$ok"
xdotool key Return
wait_for 50 sh -c "! xdotool search --onlyvisible --name '^Create New User Succeeded\$' >/dev/null" ||
    fail "the success window did not close"
xdotool windowactivate --sync "$win"
xdotool type --delay 20 Secret12
xdotool key Return
wait_for 150 grep -q "Login Complete Finished" "$log" || fail "carol's login did not complete"
main=$(xdotool search --onlyvisible --name '^Kestrum - ' 2>/dev/null | head -n 1)
[ -n "$main" ] || fail "no main window"
xdotool getwindowname "$main" >"$shots/title.txt"
shot "$shots/main.png"
term_client "$client"
stop_openbox
uid=$(post "r_login=1&user=carol&pass=Secret12&v1=2.6b" | sed -n 's/^user_data [^:]*:\([0-9]*\):.*/\1/p')
[ -n "$uid" ] || fail "carol's login over curl names no user"
curl -s -m 10 -d "auth_user=bob&auth_pass=bobpw&cmd=user_list&hid=1&uid=$uid" "http://127.0.0.1:$port/" >"$shots/carol-page.html"
exit "$status"
