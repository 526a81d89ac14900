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

account_fields
open_account_window
fill_account carol "$name"
shot "$shots/account.png"
create_account
wait_for 150 grep -q "Login Complete Finished" "$log" || fail "carol's login did not complete"
# The login's end is logged before the main window is mapped.
main=$(main_window 'Kestrum - .*' 100)
[ -n "$main" ] || fail "no main window within 10 s"
xdotool getwindowname "$main" >"$shots/title.txt"
shot "$shots/main.png"
term_client "$client"
stop_openbox
uid=$(post "r_login=1&user=carol&pass=Secret12&v1=2.6b" | sed -n 's/^user_data [^:]*:\([0-9]*\):.*/\1/p')
[ -n "$uid" ] || fail "carol's login over curl names no user"
curl -s -m 10 -d "auth_user=bob&auth_pass=bobpw&cmd=user_list&hid=1&uid=$uid" "http://127.0.0.1:$port/" >"$shots/carol-page.html"
exit "$status"
