# admin_window.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# The probe logs ann in to the real server on PORT and shows the
# administration window on its settings page (admin.png).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
admin_probe_shot "$4" settings "$shots/admin.png" --login ann annpw
stop_openbox
exit 0
