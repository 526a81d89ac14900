// The news puller that fetches from and posts to another news server. Until
// it is built nothing is pulled.
#pragma once

int pull_clear_wait(); // lets the puller run at once; 1
void pull_free(); // frees the group mask
void pull_idle(); // starts the next pull or send when due (every second)
int pull_file(const char* path); // queues a news article file for the upstream server; placeholder: 0
