// Chat-room commands. Until they are built only what the group store asks of
// them is here.
#pragma once

// Whether viewer (hid, uid) in room gid ignores (ohid, ouid); until rooms keep
// ignore marks nobody is ignored: 0.
int cmd_is_ignoring_user(int gid, int hid, int uid, int ohid, int ouid);

// Pushes the room's newest line to its listening participants; until chat
// pushes are built nothing is sent: 0.
int cmd_push_gid(int gid);
