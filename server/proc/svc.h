// Service hooks: where a platform with a service manager would be told of
// the server's start, stop and removal. There is none here, so they do
// nothing and report success.
#pragma once

void svc_init(const char* program);   // at program start
void svc_add(const char* name, const char* display, const char* program); // registration
void svc_exiting();                   // before the process ends
void svc_exit();                      // at the very end
int svc_start(const char* name);      // 1
int svc_stop(const char* name);       // 1
int svc_del(const char* name);        // 1
void log_stuff();                     // start-up report of the service state; nothing here
