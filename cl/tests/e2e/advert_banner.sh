# advert_banner.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT PHASE: run inside
# xvfb-run. ann logs in; phase 1 waits for the banner's picture in the image
# cache and shoots the main window with it (banner.png), phase 2 waits for
# the picture taken from the cache ("ad_show" sent). The client then ends;
# phase 2 then asks for a new advert over curl (new_ad.txt).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
port=$4
phase=$5
ann_logs_in
cache=$data/Kestrum/cache
if [ "$phase" = 1 ]; then
    wait_for 100 grep -q " file0 " "$cache/list.txt" || fail "the banner's picture was not cached"
    echo "cached files: $(awk '{print $2}' "$cache/list.txt" | tr '\n' ' ')"
    # The panel takes the advert's height once the picture is shown.
    wait_for 100 grep -q "SetImage()" "$log" || fail "the banner was not set"
    xdotool windowactivate --sync "$main"
    shot "$shots/banner.png"
else
    wait_for 100 grep -q "ad_show=1" "$log" || fail "no ad_show for the cached banner"
    shot "$shots/cached.png"
fi
term_client "$client"
rm -rf "$shots/cache$phase" && cp -r "$cache" "$shots/cache$phase"
stop_openbox
echo "client status: $status"
if [ "$phase" = 2 ]; then
    # The reply a client asks for when its advert's time is over.
    tok=$(login ann annpw)
    post "v1=2.6b&tok=$tok&cmd=cmd_new_ad" >"$shots/new_ad.txt"
    post "v1=2.6b&tok=$tok&cmd=cmd_logout" >/dev/null
fi
[ -e "$cache/cache_lock" ] && echo "cache_lock left" || echo "no cache_lock"
exit "$status"
