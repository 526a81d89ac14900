# preview_pane.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# Ann logs in for the first time on this computer ("Prefs are L,T,W,H,PANE":
# the preview pane height of her new account); after Ctrl+L the height the
# pane had is saved and a new login applies it.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
# Keys go once the client's focus is in their window (the report hook).
widget_report
pane() { grep -o 'Prefs are [-0-9,]*' "$log" | tail -n 1 | awk -F, '{ print $NF }'; }
ann_logs_in
echo "pane at the first login: $(pane)"
shot "$shots/1-first-login.png"
log_out_by_keys "$main"
wait_for 50 grep -q "Logout Complete" "$log" || fail "the logout did not complete"
grep -o 'MainMenu saveprefs .*' "$log" | tail -n 1 | sed 's/^/saved: /'
type_password "$win"
wait_for 100 sh -c "[ \$(grep -c 'Login Complete Finished' '$log') -ge 2 ]" || fail "the second login did not complete"
echo "pane at the next login: $(pane)"
shot "$shots/2-next-login.png"
end_client "$client"
