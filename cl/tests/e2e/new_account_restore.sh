# new_account_restore.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside
# xvfb-run. The login window's "Create New Account" (Alt+N) opens the
# account window; a second start of the program, told to keep the running
# one (Return), brings the running one forward: the account window stays
# in front, the login window stays hidden. Prints "login window shown"
# when it showed.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
open_account_window
shot "$shots/1-account.png"
XDG_DATA_HOME=$data "$program/MivraClient" >"$shots/second.out" 2>"$shots/second.err" &
second=$!
box=$(visible_window 'Kestrum' 100)
[ -n "$box" ] || fail "no box \"Kestrum\" from the second start (see $shots/second.err)"
xdotool windowactivate --sync "$box" key Return
wait_end "$second" 50 "the second start did not end within 5 s"
wait_for 50 grep -q "done restoreandShow()" "$log" || fail "the running client was not restored"
shot "$shots/2-restored.png"
if find_windows --onlyvisible --name '^Kestrum Login$' | grep -q .; then echo "login window shown"; fi
find_windows --onlyvisible --name '^Create New User$' | grep -q . && echo "account window shown"
end_client "$client"
