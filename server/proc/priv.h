// The service user: a server started by root outside systemd gives up root
// before it reads any request, as the installed unit has it run.
#pragma once

// Becomes the named system user (its groups, then its ids), keeping only the
// right to listen on ports below 1024, for itself and the helpers it starts,
// and never gaining more by running a program. Nothing to do (1) when the
// name is empty or the process is not root. 0, logged, when the user is
// unknown or a step fails: the caller must not go on as root.
int priv_drop_to(const char* user);
