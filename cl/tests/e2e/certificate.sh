# certificate.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT MODE: run inside
# xvfb-run. MivraClient -dlog on the server's secure PORT, whose certificate
# it does not trust yet; the certificate question is answered as MODE says:
# "no" (its No button clicked), "close" (the box closed through the window
# manager), "yes" (its Yes button clicked, then ann logs in), "changed"
# (the question shot and refused with No) or "term" (the session ends with
# SIGTERM while it shows). Prints "answered: 0|1", whether
# the trust file exists ("trust file: yes|no") and "logged in" after a login.
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
mode=$5
export XDG_RUNTIME_DIR=$data/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
XDG_DATA_HOME=$data "$program/MivraClient" -dlog >"$shots/client.out" 2>"$shots/client.err" &
client=$!
log=$data/Kestrum/dlog.txt
box=$(visible_window 'Accept Certificate[?]' 200)
[ -n "$box" ] || fail "no certificate question within 20 s (see $shots/client.err)"
xdotool windowactivate --sync "$box"
shot "$shots/1-question.png"
eval "$(xdotool getwindowgeometry --shell "$box")"
echo "question geometry ${WIDTH}x${HEIGHT}"
# The buttons stand side by side at the bottom left: the first (No), then
# the second (Yes).
if [ "$mode" = term ]; then
    term_client "$client"
    echo "client status $status"
    if [ -e "$data/Kestrum/trusted_server_certificates.pem" ]; then echo "trust file: yes"; else echo "trust file: no"; fi
    stop_openbox
    exit 0
fi
case $mode in
no | changed) xdotool mousemove --window "$box" 18 $((HEIGHT - 13)) click 1 ;;
yes) xdotool mousemove --window "$box" 55 $((HEIGHT - 13)) click 1 ;;
close) xdotool key --clearmodifiers alt+F4 ;;
esac
wait_for 100 grep -q 'VerifyDone(' "$log" || fail "the question got no answer"
echo "answered: $(sed -n 's/.*VerifyDone(\([01]\),.*/\1/p' "$log" | head -n 1)"
shot "$shots/2-answered.png"
if [ "$mode" = yes ]; then
    win=$(visible_window 'Kestrum Login' 100)
    [ -n "$win" ] || fail "no login window after the answer"
    xdotool windowactivate --sync "$win"
    xdotool type --delay 20 ann
    xdotool key Tab
    xdotool type --delay 20 annpw
    xdotool key Return
    main=$(visible_window 'Kestrum - Ann' 200)
    [ -n "$main" ] || fail "no window \"Kestrum - Ann\" within 20 s"
    echo "logged in"
    shot "$shots/3-logged-in.png"
fi
if [ -e "$data/Kestrum/trusted_server_certificates.pem" ]; then echo "trust file: yes"; else echo "trust file: no"; fi
end_client "$client"
