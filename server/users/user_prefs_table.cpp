// The preference table: a row's position is its number.
#include "user_prefs.h"

#include <cstring>
#include <string_view>
#include <strings.h>
#include <unordered_map>

const user_pref_row user_prefs[] = {
    {"last_bid", "", 5, 3, ""}, // 0
    {"last_msgid", "", 5, 3, ""}, // 1
    {"num_ugroups", "0", 5, 3, ""}, // 2
    {"online_focus", "false", 0, 0, "Focus the friends frame or window when a friend comes online"}, // 3
    {"offline_focus", "false", 0, 0, "Focus the friends frame or window when a friend goes offline"}, // 4
    {"page_size", "30", 2, 1, "Number of instant messages per page"}, // 5
    {"compose_width", "60", 2, 1, "Width in characters of the message writing box"}, // 6
    {"compose_height", "10", 4, 1, "Height in lines of the message writing box"}, // 7
    {"friends_window", "", 2, 0, "Show the friends list in a separate window"}, // 8
    {"friends_frame", "true", 2, 0, "Show the friends list in a frame beside the page"}, // 9
    {"item_window", "true", 4, 0, "Open discussion articles in their own window"}, // 10
    {"show_read_items", "true", 5, 0, "Show articles already read in discussion groups"}, // 11
    {"show_only_unmoderated_items", "false", 5, 0, "Show only articles that still wait for moderation"}, // 12
    {"thread_items", "true", 4, 0, "Show discussion articles in threads"}, // 13
    {"menu_at_top", "", 2, 0, "Show the menu at the top of the window instead of on the left"}, // 14
    {"all_users_friends", "false", 0, 0, "Every user of the server is on the friends list"}, // 15
    {"discussion_signature", "", 0, 2, "Signature appended to discussion group posts."}, // 16
    {"message_signature", "", 0, 2, "Signature appended to instant messages"}, // 17
    {"notify_chats", "", 1, 0, "Chat rooms whose activity is announced"}, // 18
    {"notify_talks", "", 1, 0, "Announce talk requests"}, // 19
    {"recent_first", "true", 5, 0, "List the most recent instant messages first"}, // 20
    {"discussion_recent_first", "true", 5, 0, "List the most recent discussion articles first"}, // 21
    {"sent_attachments", "false", 0, 0, "Keep copies of the attachments of sent messages"}, // 22
    {"try_reconnect", "true", 2, 0, "Reconnect to the server when the connection is lost"}, // 23
    {"auto_del_read", "false", 0, 0, "Delete read messages automatically"}, // 24
    {"auto_del_read_time", "28", 5, 1, "Days after which read messages are deleted"}, // 25
    {"auto_del_sent", "false", 0, 0, "Delete copies of sent messages automatically"}, // 26
    {"auto_del_sent_time", "28", 5, 1, "Days after which copies of sent messages are deleted"}, // 27
    {"remind_in", "2", 0, 1, "Default delay of a reminder"}, // 28
    {"reply_below", "false", 1, 0, "Put the reply below the quoted original text"}, // 29
    {"delete_after_reply", "false", 0, 0, "Delete the original message after replying by default"}, // 30
    {"delete_after_forward", "false", 1, 0, "Delete the original message after forwarding by default"}, // 31
    {"talk_beeps", "true", 3, 0, "Let other users beep me in talk sessions"}, // 32
    {"lost_connections", "false", 1, 0, "Tell me when the connection to the server is lost"}, // 33
    {"popup_windows", "false", 1, 0, "Pop up new messages instead of flashing the tray icon"}, // 34
    {"tray_flash", "true", 3, 0, "Flash the tray icon when a message arrives"}, // 35
    {"main_icon", "true", 1, 0, "Show the main tray icon"}, // 36
    {"double_click_open", "true", 1, 0, "Open items with a double click"}, // 37
    {"task_bar_main", "true", 1, 0, "Show the main window on the task bar"}, // 38
    {"task_bar_messages", "true", 5, 0, "Show message windows on the task bar"}, // 39
    {"task_bar_messages2", "true", 1, 0, "Show new message windows on the task bar"}, // 40
    {"task_bar_other", "true", 1, 0, "Show other windows on the task bar"}, // 41
    {"talk_on_top", "false", 5, 0, "Keep talk windows on top of other windows"}, // 42
    {"talk_on_top2", "false", 3, 0, "Keep new talk windows on top of other windows"}, // 43
    {"extra_icon", "true", 1, 0, "Show an extra tray icon for new messages"}, // 44
    {"icon_pos", "3", 3, 1, "Position of the tray icon"}, // 45
    {"icon_base", "1", 3, 1, "First frame of the tray icon animation"}, // 46
    {"icon_full", "10", 3, 1, "Number of frames of the tray icon animation"}, // 47
    {"allow_tabs", "true", 1, 0, "Allow tab characters in messages"}, // 48
    {"tab_spacing", "4", 5, 1, "Number of spaces per tab"}, // 49
    {"idle_on", "true", 1, 0, "Other users see you as idle when you are away from the computer"}, // 50
    {"idle_time", "2", 3, 1, "Minutes without input before you show as idle"}, // 51
    {"offline_idle_on", "true", 1, 0, "Other users see you as offline when you are away from the computer"}, // 52
    {"offline_time", "30", 3, 1, "Minutes without input before you show as offline"}, // 53
    {"tell_upgrades", "true", 1, 0, "Tell me when a new version of the client is available"}, // 54
    {"forward_to_email", "false", 0, 0, "When offline, forward instant messages to email"}, // 55
    {"forward_to_email_address", "", 0, 2, "The email address forwarded to"}, // 56
    {"forward_to_email_delete", "false", 0, 0, "Delete instant messages after forwarding them to email"}, // 57
    {"forward_to_email_online", "false", 0, 0, "Forward instant messages to email also while online"}, // 58
    {"forward_to_email_high_only", "false", 0, 0, "Forward only high priority messages to email"}, // 59
    {"forward_to_email_sent", "false", 0, 0, "Forward copies of sent messages to email"}, // 60
    {"accept_from_email", "true", 0, 0, "Accept email and turn it into instant messages for me"}, // 61
    {"message_inform_priority", "0", 1, 1, "Lowest priority of messages that pop up"}, // 62
    {"low_priority_action", "0", 1, 1, "What a low priority message does: 0 flash the tray icon, 1 change its colour, 2 nothing"}, // 63
    {"low_priority_sound", "false", 1, 0, "Play a sound for low priority messages"}, // 64
    {"custom_text_1", "", 2, 2, "Custom text value 1"}, // 65
    {"custom_text_2", "", 2, 2, "Custom text value 2"}, // 66
    {"custom_text_3", "", 2, 2, "Custom text value 3"}, // 67
    {"custom_text_4", "", 2, 2, "Custom text value 4"}, // 68
    {"custom_text_5", "", 2, 2, "Custom text value 5"}, // 69
    {"custom_check_1", "", 2, 0, "Custom check value 1"}, // 70
    {"custom_check_2", "", 2, 0, "Custom check value 2"}, // 71
    {"custom_check_3", "", 2, 0, "Custom check value 3"}, // 72
    {"custom_check_4", "", 2, 0, "Custom check value 4"}, // 73
    {"custom_check_5", "", 2, 0, "Custom check value 5"}, // 74
    {"use_color", "true", 1, 0, "Use colours in the client windows"}, // 75
    {"fetch_details", "true", 1, 0, "Fetch user details when showing a user"}, // 76
    {"play_sound", "false", 2, 0, "Play a sound when a message arrives"}, // 77
    {"play_sound_name", "", 2, 2, "Sound played when a message arrives"}, // 78
    {"im_hot_key", "0", 3, 1, "Hot key that opens a new instant message"}, // 79
    {"im_clip_hot_key", "0", 3, 1, "Hot key that sends the clipboard as an instant message"}, // 80
    {"friends_hot_key", "0", 3, 1, "Hot key that shows the friends list"}, // 81
    {"messages_hot_key", "0", 3, 1, "Hot key that shows the messages"}, // 82
    {"groups_hot_key", "0", 3, 1, "Hot key that shows the discussion groups"}, // 83
    {"user_groups_hot_key", "0", 3, 1, "Hot key that shows the user groups"}, // 84
    {"read_msg_hot_key", "0", 3, 1, "Hot key that reads the next message"}, // 85
    {"low_priority_info_check", "true", 1, 0, "Show a notice for low priority messages"}, // 86
    {"low_priority_info_time", "5", 3, 1, "Seconds a low priority notice stays"}, // 87
    {"normal_priority_info_check", "true", 1, 0, "Show a notice for normal priority messages"}, // 88
    {"normal_priority_info_time", "5", 3, 1, "Seconds a normal priority notice stays"}, // 89
    {"high_priority_info_check", "true", 1, 0, "Show a notice for high priority messages"}, // 90
    {"high_priority_info_time", "600", 3, 1, "Seconds a high priority notice stays"}, // 91
    {"talk_transcripts", "true", 0, 0, "Keep transcripts of talk sessions"}, // 92
    {"chat_transcripts", "true", 0, 0, "Keep transcripts of chat rooms"}, // 93
    {"ugroup_no_self_messages", "true", 0, 0, "Do not send me my own messages to user groups"}, // 94
    {"max_cur_messages", "10000", 3, 1, "Most messages kept in the client's list"}, // 95
    {"add_shell_menus", "true", 1, 0, "Add send-to entries to the desktop menus"}, // 96
    {"check_email_1", "", 0, 2, "Email checking host 1. Do not modify the defaults of this directly. Instead use the check_email_... configuration settings"}, // 97
    {"check_email_2", "", 0, 2, "Email checking host 2. Do not modify the defaults of this directly. Instead use the check_email_... configuration settings"}, // 98
    {"check_email_3", "", 0, 2, "Email checking host 3. Do not modify the defaults of this directly. Instead use the check_email_... configuration settings"}, // 99
    {"check_email_4", "", 0, 2, "Email checking host 4. Do not modify the defaults of this directly. Instead use the check_email_... configuration settings"}, // 100
    {"check_email_5", "", 0, 2, "Email checking host 5. Do not modify the defaults of this directly. Instead use the check_email_... configuration settings"}, // 101
    {"reply_maintain_priority", "true", 1, 0, "Replies keep the priority of the original message"}, // 102
    {"web_refresh_interval", "5", 2, 1, "Seconds between refreshes of the web pages"}, // 103
    {"refocus_message_window", "60", 2, 1, "Seconds after which a message window is brought forward again"}, // 104
    {"auto_del_trash", "true", 0, 0, "Empty the trash automatically"}, // 105
    {"auto_del_trash_time", "7", 5, 1, "Days after which the trash is emptied"}, // 106
    {"save_messages_to_disk_default", "true", 1, 0, "Save messages to disk by default"}, // 107
    {"not_used", "1", 5, 1, "No longer used"}, // 108
    {"icq_enabled", "true", 0, 0, "Use the ICQ gateway"}, // 109
    {"icq_number", "", 0, 1, "Existing ICQ account number"}, // 110
    {"icq_password", "", 0, 2, "Existing ICQ account password"}, // 111
    {"mark_unread_on_open", "false", 1, 0, "Mark messages unread when opened"}, // 112
    {"show_friends_online_ago", "true", 1, 0, "Show how long ago friends were online"}, // 113
    {"dismiss_alert_hot_key", "0", 3, 1, "Hot key that dismisses an alert"}, // 114
    {"open_links_in_new_window", "false", 1, 0, "Open links in a new browser window"}, // 115
    {"quote_forward", "false", 0, 0, "Quote the original text when forwarding"}, // 116
    {"signature_below_original", "false", 0, 0, "Put the signature below the original text"}, // 117
    {"update_friend_names", "false", 0, 0, "Update the names of friends from the server"}, // 118
    {"refresh_group_list", "true", 1, 0, "Refresh the list of groups"}, // 119
    {"show_delete_button", "false", 1, 0, "Show a delete button in message windows"}, // 120
    {"show_forward_button", "false", 1, 0, "Show a forward button in message windows"}, // 121
    {"show_remind_button", "true", 1, 0, "Show a remind button in message windows"}, // 122
    {"tray_click_quick_message", "false", 1, 0, "A click on the tray icon opens a quick message"}, // 123
    {"default_quick_message_on_top", "true", 1, 0, "Keep the quick message window on top"}, // 124
    {"default_show_quick_message_window", "true", 1, 0, "Show the quick message window"}, // 125
    {"recent_friends_only", "false", 1, 0, "Show only friends seen recently"}, // 126
    {"recent_friends_time", "10080", 1, 1, "Minutes within which a friend counts as recent"}, // 127
    {"online_friends_only", "false", 1, 0, "Show only friends who are online"}, // 128
    {"todo_visibility", "0", 0, 1, "Which group of users this users todo list is visible to. 0=Me 1=local 2=everyone 3=friends . For a particular user group, use 1000+(second number in user group id)"}, // 129
    {"todo_show", "false", 1, 0, "Show the to-do list at set times"}, // 130
    {"todo_show_time", "540", 1, 1, "Minute of the day the to-do list is shown"}, // 131
    {"todo_show_repeat", "60", 1, 1, "Minutes between showings of the to-do list"}, // 132
    {"todo_hot_key", "0", 3, 1, "Hot key that shows the to-do list"}, // 133
    {"show_add_to_friends_button", "true", 1, 0, "Show an add to friends button"}, // 134
    {"message_notify_priority", "0", 1, 1, "Lowest priority of messages that make a notice"}, // 135
    {"default_tool_dock_desktop", "true", 1, 0, "Dock the tool window to the desktop"}, // 136
    {"tool_show_friends_checkboxes", "true", 1, 0, "Show friend checkboxes in the tool window"}, // 137
    {"tool_show_window_checkboxes", "true", 1, 0, "Show window checkboxes in the tool window"}, // 138
    {"tool_show_buttons", "true", 1, 0, "Show buttons in the tool window"}, // 139
    {"tool_show_caption", "true", 1, 0, "Show the caption of the tool window"}, // 140
    {"recent_tool_friends_only", "false", 1, 0, "Show only recent friends in the tool window"}, // 141
    {"chat_play_sound", "false", 1, 0, "Play a sound for chat room messages"}, // 142
    {"talk_play_sound", "false", 1, 0, "Play a sound for talk messages"}, // 143
    {"use_system_resources", "2", 3, 1, "How much of the computer's resources the client may use"}, // 144
    {"remove_friend_messages", "true", 1, 0, "Remove old friend notices"}, // 145
    {"remove_friend_messages_time", "60", 1, 1, "Minutes after which friend notices are removed"}, // 146
    {"hide_aged_friends", "true", 0, 0, "Hide friends not seen for a long time"}, // 147
    {"hide_aged_friends_time", "60", 0, 1, "Days after which unseen friends are hidden"}, // 148
    {"online_friends_only_time", "0", 0, 1, "Minutes a friend stays shown after going offline"}, // 149
    {"online_msg", "", 0, 2, "Current Online status message"}, // 150
    {"online_msg1", "", 0, 2, "Saved online status message 1"}, // 151
    {"online_msg2", "", 0, 2, "Saved online status message 2"}, // 152
    {"online_msg3", "", 0, 2, "Saved online status message 3"}, // 153
    {"offline_msg", "", 0, 2, "Current Offline status message"}, // 154
    {"offline_msg1", "", 0, 2, "Saved offline status message 1"}, // 155
    {"offline_msg2", "", 0, 2, "Saved offline status message 2"}, // 156
    {"offline_msg3", "", 0, 2, "Saved offline status message 3"}, // 157
    {"client_wide_online_msg", "false", 1, 0, "Use one status message on every computer"}, // 158
    {"menu_merge_state", "false", 1, 0, "Merge the state menu into the tray menu"}, // 159
    {"menu_merge_messages", "false", 1, 0, "Merge the messages menu into the tray menu"}, // 160
    {"menu_merge_ugroups", "false", 1, 0, "Merge the user groups menu into the tray menu"}, // 161
    {"menu_merge_groups", "false", 1, 0, "Merge the groups menu into the tray menu"}, // 162
    {"menu_merge_notify", "false", 1, 0, "Merge the notify menu into the tray menu"}, // 163
    {"menu_merge_view", "false", 1, 0, "Merge the view menu into the tray menu"}, // 164
    {"menu_merge_search", "false", 1, 0, "Merge the search menu into the tray menu"}, // 165
    {"menu_merge_go_to_group", "false", 1, 0, "Merge the go to group menu into the tray menu"}, // 166
    {"menu_merge_talk", "false", 1, 0, "Merge the talk menu into the tray menu"}, // 167
    {"menu_merge_state_online_message", "false", 1, 0, "Merge the online messages into the tray menu"}, // 168
    {"menu_merge_state_offline_message", "true", 1, 0, "Merge the offline messages into the tray menu"}, // 169
    {"menu_show_recent_only", "false", 1, 0, "Show only recent friends in the tray menu"}, // 170
    {"menu_show_online_only", "false", 1, 0, "Show only online friends in the tray menu"}, // 171
    {"menu_show_online_or_idle_only", "false", 1, 0, "Show only online or idle friends in the tray menu"}, // 172
    {"quick_message_hot_key", "0", 3, 1, "Hot key that opens a quick message"}, // 173
    {"set_online_hot_key", "0", 3, 1, "Hot key that sets you online"}, // 174
    {"set_offline_hot_key", "0", 3, 1, "Hot key that sets you offline"}, // 175
    {"set_offline_message_hot_key", "0", 3, 1, "Hot key that sets an offline message"}, // 176
    {"show_status_messages", "true", 1, 0, "Show the status messages of friends"}, // 177
    {"shown_transcript_message", "false", 1, 0, "The notice about transcripts was shown"}, // 178
    {"reminders_at_top", "true", 1, 0, "List reminders at the top"}, // 179
    {"menu_show_offline_times", "true", 1, 0, "Show offline times in the tray menu"}, // 180
    {"menu_show_status_messages", "true", 1, 0, "Show status messages in the tray menu"}, // 181
    {"tray_left_click_send_message", "true", 1, 0, "A left click on the tray icon sends a message"}, // 182
    {"icon_speed", "10", 3, 1, "Speed of the tray icon animation"}, // 183
    {"cur_tip_index", "0", 1, 1, "Index of the next tip shown"}, // 184
    {"tip_combo_index", "1", 1, 1, "Which tips are shown"}, // 185
    {"menu_merge_recent_from", "false", 1, 0, "Merge the recent senders into the tray menu"}, // 186
    {"show_message_ids", "false", 1, 0, "Show message ids"}, // 187
    {"im_fixed_font", "false", 1, 0, "Use a fixed font for instant messages"}, // 188
    {"disc_fixed_font", "false", 1, 0, "Use a fixed font for discussion articles"}, // 189
    {"data_fixed_font", "true", 1, 0, "Use a fixed font for data views"}, // 190
    {"most_recent_message_hot_key", "0", 3, 1, "Hot key that opens the most recent message"}, // 191
    {"send_message_on_ctrl_s", "true", 1, 0, "Ctrl-S sends the message"}, // 192
    {"show_next_message_user_buttons", "true", 1, 0, "Show next message buttons per user"}, // 193
    {"set_read_on_open", "true", 2, 0, "Mark messages read when opened"}, // 194
    {"add_shell_menus2", "true", 1, 0, "Add further send-to entries to the desktop menus"}, // 195
    {"refresh_user_states_in_messages", "true", 1, 0, "Refresh user states in message windows"}, // 196
    {"custom_drawn_menus", "true", 1, 0, "Draw menus in the client's own style"}, // 197
    {"group_no_self_messages", "false", 0, 0, "Do not send me my own messages to groups"}, // 198
    {"tray_menu_items", "", 1, 2, "Space separated list of menu item identifiers for right-click tray menu."}, // 199
    {"min_rating", "2.0", 0, 2, "Lowest article rating shown by default in newly visited discussion groups"}, // 200
    {"menu_show_no_friends", "false", 1, 0, "Show no friends in the tray menu"}, // 201
    {"show_all_friends_sub_menu", "true", 1, 0, "Show the all friends sub menu"}, // 202
    {"show_friends_to_show_sub_menu", "true", 1, 0, "Show the friends to show sub menu"}, // 203
    {"show_add_friends_sub_menu", "true", 1, 0, "Show the add friends sub menu"}, // 204
    {"show_discussion_group_sub_menu", "true", 1, 0, "Show the discussion groups sub menu"}, // 205
    {"show_user_group_sub_menu", "true", 1, 0, "Show the user groups sub menu"}, // 206
    {"show_show_this_menu_option", "true", 1, 0, "Show the show this menu option"}, // 207
    {"show_main_window_option", "true", 1, 0, "Show the main window option"}, // 208
    {"show_ratings", "true", 0, 0, "Show article ratings"}, // 209
    {"show_menu", "true", 2, 0, "Show the menu"}, // 210
    {"use_discussions", "true", 0, 0, "Use discussion groups"}, // 211
    {"use_chat_rooms", "true", 0, 0, "Use chat rooms"}, // 212
    {"use_instant_messages", "true", 0, 0, "Use instant messages"}, // 213
    {"use_user_groups", "true", 0, 0, "Use user groups"}, // 214
    {"only_show_simple", "true", 1, 0, "Show only the simple options"}, // 215
    {"send_retry", "true", 1, 0, "Retry sending when it fails"}, // 216
    {"max_friends_in_menu", "100", 1, 1, "Most friends listed in the tray menu"}, // 217
    {"no_quick_message_on_double", "false", 1, 0, "A double click opens no quick message"}, // 218
    {"show_user_names", "true", 1, 0, "Show user names"}, // 219
    {"use_encryption", "false", 1, 0, "Use encryption"}, // 220
    {"encrypt_clear_password", "false", 1, 0, "Forget the key password"}, // 221
    {"encrypt_save_to_disk", "false", 1, 0, "Save encrypted messages to disk"}, // 222
    {"encrypt_messages", "false", 1, 0, "Encrypt messages by default"}, // 223
    {"encrypt_sign", "false", 1, 0, "Sign messages by default"}, // 224
    {"encrypt_warn", "true", 1, 0, "Warn about unencrypted messages"}, // 225
    {"encrypt_check_keys_on_send", "true", 1, 0, "Check the recipients' keys when sending"}, // 226
    {"encrypt_warn_user_groups_changing", "true", 1, 0, "Warn when the members of an encrypted user group change"}, // 227
    {"encrypt_no_cert_on_server", "false", 1, 0, "Keep no certificate on the server"}, // 228
    {"encrypt_warn_download_certs", "true", 1, 0, "Warn when certificates are downloaded"}, // 229
    {"encrypt_done_setup", "false", 1, 0, "Encryption set-up is done"}, // 230
    {"show_close_button", "true", 1, 0, "Show a close button"}, // 231
    {"show_smileys", "true", 2, 0, "Show smileys as pictures"}, // 232
    {"encrypt_clear_password_time_on", "false", 1, 0, "Forget the key password after a time"}, // 233
    {"encrypt_clear_password_time", "60", 1, 1, "Minutes after which the key password is forgotten"}, // 234
    {"command_line_sending_on", "true", 1, 0, "Allow sending from the command line"}, // 235
    {"auto_accept_talk_requests", "false", 1, 0, "Accept talk requests automatically"}, // 236
    {"double_click_makes_talk_request", "false", 1, 0, "A double click on a friend asks for a talk"}, // 237
    {"talk_show_typing", "true", 0, 0, "Show typing in talk sessions"}, // 238
    {"user_group_popup_send_options", "true", 1, 0, "Show send options for user groups"}, // 239
    {"discussion_close_articles", "false", 1, 0, "Close articles after reading"}, // 240
    {"allow_im_sorting", "true", 1, 0, "Allow sorting of instant messages"}, // 241
    {"show_subject_for_new_email_messages", "true", 0, 0, "Show the subject of new email messages"}, // 242
    {"show_subject_for_all_new_messages", "false", 0, 0, "Show the subject of all new messages"}, // 243
    {"chat_show_times", "true", 0, 0, "Show times in chat rooms"}, // 244
    {"chat_show_full_user_name_list", "true", 1, 0, "Show full user names in the chat room list"}, // 245
    {"chat_show_full_user_name_messages", "false", 1, 0, "Show full user names in chat room messages"}, // 246
    {"chat_show_present_messages", "true", 0, 0, "Show who enters and leaves chat rooms"}, // 247
    {"menu_merge_switch_account", "false", 1, 0, "Merge the switch account menu into the tray menu"}, // 248
    {"cache_attachments", "true", 1, 0, "Keep copies of attachments"}, // 249
    {"cache_attachments_time", "365", 1, 1, "Days attachments are kept"}, // 250
    {"chat_show_attachment_panel", "true", 1, 0, "Show the attachment panel in chat rooms"}, // 251
    {"chat_show_checkbox_panel", "false", 1, 0, "Show the checkbox panel in chat rooms"}, // 252
    {"invert_sorting_arrows", "false", 1, 0, "Invert the sorting arrows"}, // 253
    {"set_idle_on_full_screen", "false", 1, 0, "Show as idle while a program runs full screen"}, // 254
    {"message_inform_priority_fs", "0", 1, 1, "Lowest priority of messages that pop up during full screen"}, // 255
    {"message_notify_priority_fs", "0", 1, 1, "Lowest priority of messages that make a notice during full screen"}, // 256
    {"set_idle_hot_key", "0", 3, 1, "Hot key that sets you idle"}, // 257
    {"search_messages_hot_key", "0", 3, 1, "Hot key that searches messages"}, // 258
    {"quote_replies", "true", 0, 0, "Quote the original text in replies"}, // 259
    {"quote_gateway_replies", "false", 0, 0, "Quote the original text in replies to gateway users"}, // 260
    // A list of gateway accounts, read and set as text (as a number it would be lost).
    {"jabber_gateways", "", 0, 2, "List of Jabber gateways, names, and passwords for ICQ, MSN, etc."}, // 261
    {"web_show_page", "0", 2, 0, "Which page the web interface shows first"}, // 262
    {"show_expanded_threads", "false", 0, 0, "Show threads expanded"}, // 263
    {"expand_threads_on_double_click", "false", 3, 0, "Expand threads on a double click"}, // 264
    {"unread_threads_only", "false", 0, 0, "Show only threads with unread articles"}, // 265
    {"watched_threads_only", "false", 0, 0, "Show only watched threads"}, // 266
    {"show_ignored_threads", "false", 0, 0, "Show ignored threads"}, // 267
    {"ask_add_friends", "true", 3, 0, "Ask before adding friends"}, // 268
    {"auto_delete_attachments", "0", 1, 1, "Days after which attachments are deleted, 0 never"}, // 269
    {"show_file_button", "false", 1, 0, "Show a file button"}, // 270
    {"send_msg_on_enter", "true", 1, 0, "Enter sends the message"}, // 271
    {"chat_show_my_typing2", "true", 1, 0, "Show my typing in chat mode with one user"}, // 272
    {"chat_show_my_typing3", "true", 1, 0, "Show my typing in chat mode with a few users"}, // 273
    {"chat_show_my_typing4", "true", 1, 0, "Show my typing in chat mode with many users"}, // 274
    {"chat_show_others_typing2", "true", 1, 0, "Show others typing in chat mode with one user"}, // 275
    {"chat_show_others_typing3", "true", 1, 0, "Show others typing in chat mode with a few users"}, // 276
    {"chat_show_others_typing4", "true", 1, 0, "Show others typing in chat mode with many users"}, // 277
    {"chat_mode_gateway_users", "true", 1, 0, "Use chat mode with gateway users"}, // 278
    {"chat_mode_email_users", "false", 1, 0, "Use chat mode with email users"}, // 279
    {"chat_mode_other_users", "false", 1, 0, "Use chat mode with other users"}, // 280
    {"chat_mode_typing_checkboxes", "true", 1, 0, "Show typing checkboxes in chat mode"}, // 281
    {"show_talk_feature", "false", 1, 0, "Show the talk feature"}, // 282
    {"chat_mode_full_names", "true", 1, 0, "Show full names in chat mode"}, // 283
    {"chat_notify_saying", "false", 1, 0, "Announce what is said in chat rooms"}, // 284
    {"chat_mode_full_names2", "false", 1, 0, "Show full names in chat mode lists"}, // 285
    {"available_for_online_support", "true", 1, 0, "Available for online support on any computer"}, // 286
    {"available_for_online_support2", "true", 1, 0, "Available for online support on this login"}, // 287
    {"menu_merge_state_online_support", "false", 1, 0, "Merge the online support menu into the tray menu"}, // 288
    {"online_support_all_hot_key", "0", 3, 1, "Hot key that sets online support for every computer"}, // 289
    {"online_support_this_hot_key", "0", 3, 1, "Hot key that sets online support for this computer"}, // 290
    {"talk_notify_partial_typing", "false", 1, 0, "Announce partial typing in talk sessions"}, // 291
    {"talk_show_checkboxes", "false", 1, 0, "Show checkboxes in talk windows"}, // 292
    {"set_idle_hot_key2", "0", 3, 1, "Second hot key that sets you idle"}, // 293
    {"set_offline_hot_key2", "0", 3, 1, "Second hot key that sets you offline"}, // 294
    {"chat_notify_present_messages", "false", 0, 0, "Announce who enters and leaves chat rooms"}, // 295
    {"chat_mode_user_groups", "false", 1, 0, "Use chat mode with user groups"}, // 296
    {"chat_show_invite_button", "true", 1, 0, "Show an invite button in chat rooms"}, // 297
    {"chat_dock_manual_opened", "false", 1, 0, "Dock chat windows opened by hand"}, // 298
    {"chat_dock_auto_opened", "false", 1, 0, "Dock chat windows opened automatically"}, // 299
    {"chat_dock_position", "1", 1, 1, "Position of docked chat windows"}, // 300
    {"chat_dock_width", "250", 1, 1, "Width of docked chat windows"}, // 301
    {"chat_dock_height", "200", 1, 1, "Height of docked chat windows"}, // 302
    {"friends_only_in_message_user_list", "true", 1, 0, "List only friends in the message recipient list"}, // 303
    {"immediate_reconnect", "false", 1, 0, "Reconnect at once when the connection is lost"}, // 304
    {nullptr, nullptr, 0, 0, nullptr},
};

namespace {

int count_rows() {
    int n = 0;
    while (user_prefs[n].name) n++;
    return n;
}

const int table_rows = count_rows();

bool in_table(int n) { return n >= 0 && n < table_rows && n < MAX_PREFS - 1; }

} // namespace

int user_prefs_count() { return table_rows; }

const char* user_pref_name(int n) { return in_table(n) ? user_prefs[n].name : ""; }

int user_pref_type(int n) { return in_table(n) ? user_prefs[n].type : 0; }

int user_pref_where(int n) { return in_table(n) ? user_prefs[n].where : 0; }

int user_pref_name_index(const char* name) {
    if (!name) return -1;
    // Looked up for every preference a request reads: by hash, not by a
    // walk of some three hundred names. The first row of a name is its own.
    static const auto& rows_by_name = *[] {
        auto* m = new std::unordered_map<std::string_view, int>;
        for (int i = 0; user_prefs[i].name; i++) m->emplace(user_prefs[i].name, i);
        return m;
    }();
    const auto it = rows_by_name.find(name);
    return it == rows_by_name.end() || it->second >= table_rows ? -1 : it->second;
}

int user_pref_cap(int n) {
    const char* name = user_pref_name(n);
    if (!strncmp(name, "check_email_", 12)) return 42600;
    if (!strcmp(name, "message_signature") || !strcmp(name, "discussion_signature") ||
        !strcmp(name, "tray_menu_items"))
        return 500;
    if (!strcmp(name, "jabber_gateways")) return 1000;
    return 80;
}

int user_pref_web_only(int n) {
    const int w = user_pref_where(n);
    return w == 2 || w == 4;
}

int user_pref_is_true(const char* value) { return value && (value[0] == '1' || !strcasecmp(value, "true")); }

void user_pref_for_each(void (*fn)(const char* name, int type)) {
    for (int i = 0; i < table_rows; i++) fn(user_prefs[i].name, user_prefs[i].type);
}

void user_for_each_pref(void (*fn)(const char* name, const char* help, int type, const char* def)) {
    for (int i = 0; i < table_rows; i++)
        if (user_prefs[i].help[0]) fn(user_prefs[i].name, user_prefs[i].help, user_prefs[i].type, user_prefs[i].def);
}
