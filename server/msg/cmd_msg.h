// Instant-message commands: the list of recently sent messages and the
// delivery data parked on channels. Until they are built nothing is kept.
#pragma once

void cmd_msg_recent_free_check(); // frees records older than one hour (every 10 s)
void cmd_msg_recent_free_all(); // frees the whole list
void cmd_free_message_data(void* data); // frees the queued entries of parked data; the block stays
