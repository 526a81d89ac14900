# admin_prefs.sh PROGRAM_FOLDER DATA_HOME SHOTS PORT: run inside xvfb-run.
# The probe logs ann in to the real server on PORT and shows the
# administration window on its default-preferences page (admin_prefs.png).
set -u
. "$(dirname "$0")/session.sh"
begin_session "$1" "$2" "$3"
admin_probe_shot "$4" prefs "$shots/admin_prefs.png" --login ann annpw
stop_openbox
exit 0
