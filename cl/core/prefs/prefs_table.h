// The preference data, in one place: every registered value (kind, key,
// default, bounds, the control that edits it on the preferences form, whether
// it is also kept on this computer) in registration order, and the numbered
// table of preference names shared with the server, whose positions are the
// numbers on the wire.
//
// KESTRUM_PREF_FIELDS takes one macro per kind:
//   PREF_CHECK(key, default, control, local)
//   PREF_INT(key, default, min, max, control, local)
//   PREF_TEXT(key, control)      default ""
//   PREF_MEMO(key, control)      default ""
//   PREF_HOTKEY(key, action, label)   value 0, target 0
// An empty control is none.
#pragma once

// clang-format off
#define KESTRUM_PREF_FIELDS(PREF_CHECK, PREF_INT, PREF_TEXT, PREF_MEMO, PREF_HOTKEY) \
    PREF_CHECK(friends_only_in_message_user_list, 1, "FriendsOnlyInMessageUserList", 0) \
    PREF_CHECK(chat_mode_gateway_users, 1, "ChatModeGatewayUsers", 0) \
    PREF_CHECK(ask_add_friends, 1, "AskAddFriends", 0) \
    PREF_CHECK(quote_replies, 1, "QuoteReplies", 0) \
    PREF_CHECK(quote_gateway_replies, 1, "QuoteGatewayReplies", 0) \
    PREF_CHECK(cache_attachments, 1, "CacheAttachments", 0) \
    PREF_CHECK(user_group_popup_send_options, 1, "UserGroupPopupSendOptions", 0) \
    PREF_CHECK(discussion_close_articles, 1, "DiscussionCloseArticles", 0) \
    PREF_CHECK(auto_accept_talk_requests, 0, "AutoAcceptTalkRequests", 0) \
    PREF_CHECK(double_click_makes_talk_request, 1, "DoubleClickMakesTalkRequest", 0) \
    PREF_CHECK(talk_show_typing, 1, "TalkShowTyping", 0) \
    PREF_CHECK(show_user_names, 1, "ShowUserNames", 0) \
    PREF_CHECK(send_retry, 1, "SendRetry", 0) \
    PREF_CHECK(no_quick_message_on_double, 1, "NoQuickMessageOnDouble", 0) \
    PREF_CHECK(only_show_simple, 1, "OnlyShowSimple", 0) \
    PREF_CHECK(use_discussions, 1, "UseDiscussions", 0) \
    PREF_CHECK(use_chat_rooms, 1, "UseChatRooms", 0) \
    PREF_CHECK(use_instant_messages, 1, "UseInstantMessages", 0) \
    PREF_CHECK(use_user_groups, 1, "UseUserGroups", 0) \
    PREF_CHECK(show_all_friends_sub_menu, 1, "ShowAllFriendsSubMenu", 0) \
    PREF_CHECK(show_friends_to_show_sub_menu, 1, "ShowFriendsToShowSubMenu", 0) \
    PREF_CHECK(show_add_friends_sub_menu, 1, "ShowAddFriendSubMenu", 0) \
    PREF_CHECK(show_discussion_group_sub_menu, 1, "ShowDiscussionGroupSubMenu", 0) \
    PREF_CHECK(show_user_group_sub_menu, 1, "ShowUserGroupSubMenu", 0) \
    PREF_CHECK(show_show_this_menu_option, 1, "ShowShowThisMenuOption", 0) \
    PREF_CHECK(show_main_window_option, 1, "ShowMainWindowOption", 0) \
    PREF_CHECK(group_no_self_messages, 1, "GroupNoSelfMessages", 0) \
    PREF_CHECK(custom_drawn_menus, 1, "CustomDrawnMenus", 0) \
    PREF_CHECK(refresh_user_states_in_messages, 1, "RefeshUserStatesInMessages", 0) \
    PREF_CHECK(send_message_on_ctrl_s, 1, "SendMessageOnCtrlS", 0) \
    PREF_CHECK(im_fixed_font, 1, "IMFixedFont", 0) \
    PREF_CHECK(disc_fixed_font, 1, "DiscFixedFont", 0) \
    PREF_CHECK(data_fixed_font, 1, "DataFixedFont", 0) \
    PREF_CHECK(reminders_at_top, 1, "RemindersAtTop", 0) \
    PREF_CHECK(menu_show_offline_times, 1, "MenuShowOfflineTimes", 0) \
    PREF_CHECK(menu_show_status_messages, 1, "MenuShowStatusMessages", 0) \
    PREF_CHECK(tray_left_click_send_message, 1, "TrayLeftClickSendMessage", 0) \
    PREF_CHECK(hide_aged_friends, 1, "HideAgedFriends", 0) \
    PREF_CHECK(remove_friend_messages, 1, "RemoveFriendMessages", 0) \
    PREF_CHECK(tray_click_quick_message, 1, "TrayClickQuickMessage", 0) \
    PREF_CHECK(show_next_message_user_buttons, 1, "ShowNextMessageUserButtons", 0) \
    PREF_CHECK(show_remind_button, 1, "ShowRemindButton", 0) \
    PREF_CHECK(show_add_to_friends_button, 1, "ShowAddToFriendsButton", 0) \
    PREF_CHECK(show_friends_online_ago, 1, "ShowFriendsOnlineAgo", 0) \
    PREF_CHECK(add_shell_menus, 1, "AddShellMenus", 0) \
    PREF_CHECK(add_shell_menus2, 1, "AddShellMenus2", 0) \
    PREF_CHECK(reply_maintain_priority, 1, "MaintainMessagePriority", 0) \
    PREF_CHECK(tell_upgrades, 1, "UpgradesCheck", 0) \
    PREF_CHECK(low_priority_info_check, 1, "LowPriorityInfoCheck", 0) \
    PREF_CHECK(normal_priority_info_check, 1, "NormalPriorityInfoCheck", 0) \
    PREF_CHECK(high_priority_info_check, 1, "HighPriorityInfoCheck", 0) \
    PREF_CHECK(fetch_details, 1, "FetchDetails", 0) \
    PREF_CHECK(use_color, 1, "UseColor", 0) \
    PREF_CHECK(talk_transcripts, 1, "TalkTranscripts", 0) \
    PREF_CHECK(chat_transcripts, 1, "ChatTranscripts", 0) \
    PREF_CHECK(ugroup_no_self_messages, 1, "UGroupNoSelfMessages", 0) \
    PREF_CHECK(talk_show_checkboxes, 1, "", 0) \
    PREF_CHECK(available_for_online_support, 1, "", 0) \
    PREF_CHECK(available_for_online_support2, 1, "", 0) \
    PREF_CHECK(menu_merge_state_online_support, 1, "", 0) \
    PREF_CHECK(chat_mode_typing_checkboxes, 1, "", 0) \
    PREF_CHECK(send_msg_on_enter, 1, "", 0) \
    PREF_CHECK(chat_show_my_typing2, 1, "", 0) \
    PREF_CHECK(chat_show_my_typing3, 1, "", 0) \
    PREF_CHECK(chat_show_my_typing4, 1, "", 0) \
    PREF_CHECK(chat_show_others_typing2, 1, "", 0) \
    PREF_CHECK(chat_show_others_typing3, 1, "", 0) \
    PREF_CHECK(chat_show_others_typing4, 1, "", 0) \
    PREF_CHECK(chat_show_attachment_panel, 1, "", 0) \
    PREF_CHECK(chat_show_checkbox_panel, 1, "", 0) \
    PREF_CHECK(chat_show_invite_button, 1, "", 0) \
    PREF_CHECK(chat_show_times, 1, "", 0) \
    PREF_CHECK(chat_show_full_user_name_list, 1, "", 0) \
    PREF_CHECK(chat_show_present_messages, 1, "", 0) \
    PREF_CHECK(chat_notify_present_messages, 1, "", 0) \
    PREF_CHECK(allow_im_sorting, 1, "", 0) \
    PREF_CHECK(show_subject_for_new_email_messages, 1, "", 0) \
    PREF_CHECK(encrypt_done_setup, 1, "", 0) \
    PREF_CHECK(show_ratings, 1, "", 0) \
    PREF_CHECK(menu_show_no_friends, 1, "", 0) \
    PREF_CHECK(menu_show_recent_only, 1, "", 0) \
    PREF_CHECK(default_quick_message_on_top, 1, "", 0) \
    PREF_CHECK(default_show_quick_message_window, 1, "", 0) \
    PREF_CHECK(online_friends_only, 1, "", 0) \
    PREF_CHECK(show_read_items, 1, "", 0) \
    PREF_CHECK(discussion_recent_first, 1, "", 0) \
    PREF_CHECK(immediate_reconnect, 0, "ImmediateReconnect", 0) \
    PREF_CHECK(chat_dock_manual_opened, 0, "ChatDockManualOpened", 0) \
    PREF_CHECK(chat_dock_auto_opened, 0, "ChatDockAutoOpened", 0) \
    PREF_CHECK(show_talk_feature, 0, "ShowTalkFeature", 0) \
    PREF_CHECK(chat_mode_email_users, 0, "ChatModeEmailUsers", 0) \
    PREF_CHECK(chat_mode_other_users, 0, "ChatModeOtherUsers", 0) \
    PREF_CHECK(chat_mode_user_groups, 0, "ChatModeUserGroups", 0) \
    PREF_CHECK(invert_sorting_arrows, 0, "InvertSortingArrows", 0) \
    PREF_CHECK(set_idle_on_full_screen, 0, "SetIdleOnFullScreen", 0) \
    PREF_CHECK(show_message_ids, 0, "ShowMessageIDs", 0) \
    PREF_CHECK(show_status_messages, 0, "ShowStatusMessages", 0) \
    PREF_CHECK(show_delete_button, 0, "ShowDeleteButton", 0) \
    PREF_CHECK(show_forward_button, 0, "ShowForwardButton", 0) \
    PREF_CHECK(refresh_group_list, 0, "RefreshGroupList", 0) \
    PREF_CHECK(update_friend_names, 0, "UpdateFriendNames", 0) \
    PREF_CHECK(open_links_in_new_window, 0, "OpenLinksInNewWindow", 0) \
    PREF_CHECK(quote_forward, 0, "QuoteForward", 0) \
    PREF_CHECK(signature_below_original, 0, "SignatureBelowOriginal", 0) \
    PREF_CHECK(delete_after_reply, 0, "DeleteAfterReply", 0) \
    PREF_CHECK(delete_after_forward, 0, "DeleteAfterForward", 0) \
    PREF_CHECK(sent_attachments, 0, "SentAttachments", 0) \
    PREF_CHECK(auto_del_read, 0, "AutoDelRead", 0) \
    PREF_CHECK(auto_del_sent, 0, "AutoDelSent", 0) \
    PREF_CHECK(auto_del_trash, 0, "AutoDelTrash", 0) \
    PREF_CHECK(low_priority_sound, 0, "LowPrioritySound", 0) \
    PREF_CHECK(mark_unread_on_open, 0, "MarkUnreadOnOpen", 0) \
    PREF_CHECK(forward_to_email, 0, "ForwardToEmail", 0) \
    PREF_CHECK(forward_to_email_delete, 0, "ForwardToEmailDelete", 0) \
    PREF_CHECK(forward_to_email_online, 0, "ForwardToEmailOnline", 0) \
    PREF_CHECK(forward_to_email_high_only, 0, "ForwardToEmailHighOnly", 0) \
    PREF_CHECK(forward_to_email_sent, 0, "ForwardToEmailSent", 0) \
    PREF_CHECK(accept_from_email, 0, "AcceptFromEmail", 0) \
    PREF_CHECK(all_users_friends, 0, "AddAllFriends", 0) \
    PREF_CHECK(offline_idle_on, 0, "OfflineIdleOn", 0) \
    PREF_CHECK(talk_notify_partial_typing, 0, "", 0) \
    PREF_CHECK(chat_mode_full_names, 0, "", 0) \
    PREF_CHECK(chat_mode_full_names2, 0, "", 0) \
    PREF_CHECK(chat_notify_saying, 0, "", 0) \
    PREF_CHECK(show_expanded_threads, 0, "", 0) \
    PREF_CHECK(unread_threads_only, 0, "", 0) \
    PREF_CHECK(watched_threads_only, 0, "", 0) \
    PREF_CHECK(show_ignored_threads, 0, "", 0) \
    PREF_CHECK(expand_threads_on_double_click, 0, "", 0) \
    PREF_CHECK(chat_show_full_user_name_messages, 0, "", 0) \
    PREF_CHECK(show_subject_for_all_new_messages, 0, "", 0) \
    PREF_CHECK(shown_transcript_message, 0, "", 0) \
    PREF_CHECK(client_wide_online_msg, 0, "", 0) \
    PREF_CHECK(menu_merge_switch_account, 0, "", 0) \
    PREF_CHECK(menu_merge_state, 0, "", 0) \
    PREF_CHECK(menu_merge_messages, 0, "", 0) \
    PREF_CHECK(menu_merge_ugroups, 0, "", 0) \
    PREF_CHECK(menu_merge_groups, 0, "", 0) \
    PREF_CHECK(menu_merge_notify, 0, "", 0) \
    PREF_CHECK(menu_merge_view, 0, "", 0) \
    PREF_CHECK(menu_merge_search, 0, "", 0) \
    PREF_CHECK(menu_merge_go_to_group, 0, "", 0) \
    PREF_CHECK(menu_merge_talk, 0, "", 0) \
    PREF_CHECK(menu_merge_recent_from, 0, "", 0) \
    PREF_CHECK(menu_merge_state_online_message, 0, "", 0) \
    PREF_CHECK(menu_merge_state_offline_message, 0, "", 0) \
    PREF_CHECK(menu_show_online_only, 0, "", 0) \
    PREF_CHECK(menu_show_online_or_idle_only, 0, "", 0) \
    PREF_CHECK(chat_play_sound, 0, "", 0) \
    PREF_CHECK(talk_play_sound, 0, "", 0) \
    PREF_CHECK(default_tool_dock_desktop, 0, "", 0) \
    PREF_CHECK(todo_show, 0, "", 0) \
    PREF_CHECK(recent_friends_only, 0, "", 0) \
    PREF_CHECK(recent_tool_friends_only, 0, "", 0) \
    PREF_CHECK(show_close_button, 0, "", 0) \
    PREF_CHECK(show_file_button, 0, "", 0) \
    PREF_CHECK(show_only_unmoderated_items, 0, "", 0) \
    PREF_CHECK(notify_chats, 0, "", 0) \
    PREF_CHECK(notify_talks, 0, "", 0) \
    PREF_CHECK(command_line_sending_on, 1, "CommandLineSendingOn", 1) \
    PREF_CHECK(encrypt_warn, 1, "EncryptWarn", 1) \
    PREF_CHECK(tool_show_friends_checkboxes, 1, "", 1) \
    PREF_CHECK(tool_show_window_checkboxes, 1, "", 1) \
    PREF_CHECK(tool_show_buttons, 1, "", 1) \
    PREF_CHECK(tool_show_caption, 1, "", 1) \
    PREF_CHECK(encrypt_clear_password_time_on, 0, "EncryptClearPasswordTimeOn", 1) \
    PREF_CHECK(encrypt_no_cert_on_server, 0, "EncryptNoCertOnServer", 1) \
    PREF_CHECK(encrypt_clear_password, 0, "EncryptClearPassword", 1) \
    PREF_CHECK(encrypt_save_to_disk, 0, "EncryptSaveToDisk", 1) \
    PREF_CHECK(encrypt_messages, 0, "EncryptMessages", 1) \
    PREF_CHECK(encrypt_sign, 0, "EncryptSign", 1) \
    PREF_CHECK(encrypt_check_keys_on_send, 0, "EncryptCheckKeysOnSend", 1) \
    PREF_CHECK(encrypt_warn_user_groups_changing, 1, "EncryptWarnUserGroupsChanging", 1) \
    PREF_CHECK(encrypt_warn_download_certs, 1, "WarnDownloadCerts", 1) \
    PREF_INT(chat_dock_position, 1, 0, 3, "", 0) \
    PREF_INT(chat_dock_width, 250, 50, 999, "", 0) \
    PREF_INT(chat_dock_height, 200, 50, 999, "", 0) \
    PREF_INT(auto_delete_attachments, 0, 0, 2, "", 0) \
    PREF_INT(cache_attachments_time, 365, 1, 99999, "CacheAttachmentsTime", 0) \
    PREF_INT(encrypt_clear_password_time, 60, 0, 99999, "EncryptClearPasswordTime", 1) \
    PREF_INT(max_friends_in_menu, 100, 5, 9999, "MaxFriendsInMenu", 0) \
    PREF_INT(cur_tip_index, 0, 0, 9999, "", 0) \
    PREF_INT(tip_combo_index, 1, 0, 9999, "", 0) \
    PREF_INT(hide_aged_friends_time, 60, 0, 9999, "HideAgedFriendsTime", 0) \
    PREF_INT(remove_friend_messages_time, 5, 0, 86400, "RemoveFriendMessagesTime", 0) \
    PREF_INT(use_system_resources, 2, 0, 2, "", 0) \
    PREF_INT(todo_visibility, 0, 0, 999999, "", 0) \
    PREF_INT(todo_show_repeat, 60, 0, 999999, "", 0) \
    PREF_INT(todo_show_time, 540, 0, 999999, "", 0) \
    PREF_INT(recent_friends_time, 10080, 1, 999999, "", 0) \
    PREF_INT(online_friends_only_time, 0, 0, 9999999, "", 0) \
    PREF_INT(auto_del_read_time, 72, 1, 999, "AutoDelReadTime", 0) \
    PREF_INT(auto_del_sent_time, 24, 1, 999, "AutoDelSentTime", 0) \
    PREF_INT(auto_del_trash_time, 24, 1, 999, "AutoDelTrashTime", 0) \
    PREF_INT(max_cur_messages, 1000, 10, 999999, "MaxCurMessages", 0) \
    PREF_INT(low_priority_info_time, 3, 1, 999, "LowPriorityInfoTime", 0) \
    PREF_INT(normal_priority_info_time, 5, 1, 999, "NormalPriorityInfoTime", 0) \
    PREF_INT(high_priority_info_time, 600, 1, 999, "HighPriorityInfoTime", 0) \
    PREF_INT(message_notify_priority, 0, 0, 3, "", 0) \
    PREF_INT(message_inform_priority, 0, -1, 2, "", 0) \
    PREF_INT(message_notify_priority_fs, 0, 0, 3, "", 0) \
    PREF_INT(message_inform_priority_fs, 0, -1, 2, "", 0) \
    PREF_INT(offline_time, 30, 1, 9999, "OfflineTime", 0) \
    PREF_TEXT(jabber_gateways, "") \
    PREF_TEXT(tray_menu_items, "") \
    PREF_TEXT(online_msg, "") \
    PREF_TEXT(online_msg1, "") \
    PREF_TEXT(online_msg2, "") \
    PREF_TEXT(online_msg3, "") \
    PREF_TEXT(offline_msg, "") \
    PREF_TEXT(offline_msg1, "") \
    PREF_TEXT(offline_msg2, "") \
    PREF_TEXT(offline_msg3, "") \
    PREF_TEXT(forward_to_email_address, "ForwardToEmailAddress") \
    PREF_MEMO(message_signature, "MessageSignature") \
    PREF_MEMO(discussion_signature, "DiscussionSignature") \
    PREF_HOTKEY(im_hot_key, 0, "Send new instant message") \
    PREF_HOTKEY(search_messages_hot_key, 15, "Search old instant messages") \
    PREF_HOTKEY(friends_hot_key, 1, "View friends") \
    PREF_HOTKEY(messages_hot_key, 2, "View messages") \
    PREF_HOTKEY(most_recent_message_hot_key, 3, "View most recent message") \
    PREF_HOTKEY(groups_hot_key, 5, "View groups") \
    PREF_HOTKEY(user_groups_hot_key, 4, "View user groups") \
    PREF_HOTKEY(im_clip_hot_key, 6, "Send new instant message containing clipboard contents") \
    PREF_HOTKEY(read_msg_hot_key, 7, "Display next incoming message") \
    PREF_HOTKEY(dismiss_alert_hot_key, 8, "Dismiss message alert") \
    PREF_HOTKEY(quick_message_hot_key, 9, "Quick message window") \
    PREF_HOTKEY(todo_hot_key, 10, "View To Do list") \
    PREF_HOTKEY(set_online_hot_key, 11, "Set state to online") \
    PREF_HOTKEY(set_idle_hot_key, 14, "Set state to idle") \
    PREF_HOTKEY(set_idle_hot_key2, 18, "Set state to idle until you move the mouse or press a key") \
    PREF_HOTKEY(set_offline_hot_key, 12, "Set state to offline") \
    PREF_HOTKEY(set_offline_hot_key2, 19, "Set state to offline until you move the mouse or press a key") \
    PREF_HOTKEY(set_offline_message_hot_key, 13, "Set state to offline and enter offline message") \
    PREF_HOTKEY(online_support_all_hot_key, 16, "Switch on/off availability for online support on all computers") \
    PREF_HOTKEY(online_support_this_hot_key, 17, "Switch on/off availability for online support on this computer")

// The values kept outside the registry and sent by name first, in sending
// order: NAMED_CHECK(key, default), NAMED_INT(key, default), and
// NAMED_ALERT(key), the one sent as the inverse of the flashing-alert flag.
#define KESTRUM_PREF_NAMED(NAMED_CHECK, NAMED_INT, NAMED_ALERT) \
    NAMED_CHECK(task_bar_main, 0) \
    NAMED_CHECK(task_bar_messages2, 1) \
    NAMED_CHECK(task_bar_other, 1) \
    NAMED_ALERT(popup_windows) \
    NAMED_CHECK(talk_beeps, 1) \
    NAMED_CHECK(lost_connections, 0) \
    NAMED_CHECK(recent_first, 0) \
    NAMED_CHECK(extra_icon, 1) \
    NAMED_INT(icon_pos, 3) \
    NAMED_INT(icon_base, 1) \
    NAMED_INT(icon_full, 10) \
    NAMED_INT(icon_speed, 10) \
    NAMED_INT(remind_in, 2) \
    NAMED_CHECK(reply_below, 0) \
    NAMED_CHECK(double_click_open, 0) \
    NAMED_CHECK(main_icon, 1) \
    NAMED_CHECK(allow_tabs, 1) \
    NAMED_INT(tab_spacing, 4) \
    NAMED_CHECK(talk_on_top2, 0) \
    NAMED_CHECK(idle_on, 1) \
    NAMED_INT(idle_time, 2) \
    NAMED_INT(low_priority_action, 1)

namespace cl {

constexpr int kServerPrefCount = 305;
inline constexpr const char* kServerPrefNames[kServerPrefCount] = {
    "last_bid", "last_msgid", "num_ugroups", "online_focus",
    "offline_focus", "page_size", "compose_width", "compose_height",
    "friends_window", "friends_frame", "item_window", "show_read_items",
    "show_only_unmoderated_items", "thread_items", "menu_at_top", "all_users_friends",
    "discussion_signature", "message_signature", "notify_chats", "notify_talks",
    "recent_first", "discussion_recent_first", "sent_attachments", "try_reconnect",
    "auto_del_read", "auto_del_read_time", "auto_del_sent", "auto_del_sent_time",
    "remind_in", "reply_below", "delete_after_reply", "delete_after_forward",
    "talk_beeps", "lost_connections", "popup_windows", "tray_flash",
    "main_icon", "double_click_open", "task_bar_main", "task_bar_messages",
    "task_bar_messages2", "task_bar_other", "talk_on_top", "talk_on_top2",
    "extra_icon", "icon_pos", "icon_base", "icon_full",
    "allow_tabs", "tab_spacing", "idle_on", "idle_time",
    "offline_idle_on", "offline_time", "tell_upgrades", "forward_to_email",
    "forward_to_email_address", "forward_to_email_delete", "forward_to_email_online", "forward_to_email_high_only",
    "forward_to_email_sent", "accept_from_email", "message_inform_priority", "low_priority_action",
    "low_priority_sound", "custom_text_1", "custom_text_2", "custom_text_3",
    "custom_text_4", "custom_text_5", "custom_check_1", "custom_check_2",
    "custom_check_3", "custom_check_4", "custom_check_5", "use_color",
    "fetch_details", "play_sound", "play_sound_name", "im_hot_key",
    "im_clip_hot_key", "friends_hot_key", "messages_hot_key", "groups_hot_key",
    "user_groups_hot_key", "read_msg_hot_key", "low_priority_info_check", "low_priority_info_time",
    "normal_priority_info_check", "normal_priority_info_time", "high_priority_info_check", "high_priority_info_time",
    "talk_transcripts", "chat_transcripts", "ugroup_no_self_messages", "max_cur_messages",
    "add_shell_menus", "check_email_1", "check_email_2", "check_email_3",
    "check_email_4", "check_email_5", "reply_maintain_priority", "web_refresh_interval",
    "refocus_message_window", "auto_del_trash", "auto_del_trash_time", "save_messages_to_disk_default",
    "not_used", "icq_enabled", "icq_number", "icq_password",
    "mark_unread_on_open", "show_friends_online_ago", "dismiss_alert_hot_key", "open_links_in_new_window",
    "quote_forward", "signature_below_original", "update_friend_names", "refresh_group_list",
    "show_delete_button", "show_forward_button", "show_remind_button", "tray_click_quick_message",
    "default_quick_message_on_top", "default_show_quick_message_window", "recent_friends_only", "recent_friends_time",
    "online_friends_only", "todo_visibility", "todo_show", "todo_show_time",
    "todo_show_repeat", "todo_hot_key", "show_add_to_friends_button", "message_notify_priority",
    "default_tool_dock_desktop", "tool_show_friends_checkboxes", "tool_show_window_checkboxes", "tool_show_buttons",
    "tool_show_caption", "recent_tool_friends_only", "chat_play_sound", "talk_play_sound",
    "use_system_resources", "remove_friend_messages", "remove_friend_messages_time", "hide_aged_friends",
    "hide_aged_friends_time", "online_friends_only_time", "online_msg", "online_msg1",
    "online_msg2", "online_msg3", "offline_msg", "offline_msg1",
    "offline_msg2", "offline_msg3", "client_wide_online_msg", "menu_merge_state",
    "menu_merge_messages", "menu_merge_ugroups", "menu_merge_groups", "menu_merge_notify",
    "menu_merge_view", "menu_merge_search", "menu_merge_go_to_group", "menu_merge_talk",
    "menu_merge_state_online_message", "menu_merge_state_offline_message", "menu_show_recent_only", "menu_show_online_only",
    "menu_show_online_or_idle_only", "quick_message_hot_key", "set_online_hot_key", "set_offline_hot_key",
    "set_offline_message_hot_key", "show_status_messages", "shown_transcript_message", "reminders_at_top",
    "menu_show_offline_times", "menu_show_status_messages", "tray_left_click_send_message", "icon_speed",
    "cur_tip_index", "tip_combo_index", "menu_merge_recent_from", "show_message_ids",
    "im_fixed_font", "disc_fixed_font", "data_fixed_font", "most_recent_message_hot_key",
    "send_message_on_ctrl_s", "show_next_message_user_buttons", "set_read_on_open", "add_shell_menus2",
    "refresh_user_states_in_messages", "custom_drawn_menus", "group_no_self_messages", "tray_menu_items",
    "min_rating", "menu_show_no_friends", "show_all_friends_sub_menu", "show_friends_to_show_sub_menu",
    "show_add_friends_sub_menu", "show_discussion_group_sub_menu", "show_user_group_sub_menu", "show_show_this_menu_option",
    "show_main_window_option", "show_ratings", "show_menu", "use_discussions",
    "use_chat_rooms", "use_instant_messages", "use_user_groups", "only_show_simple",
    "send_retry", "max_friends_in_menu", "no_quick_message_on_double", "show_user_names",
    "use_encryption", "encrypt_clear_password", "encrypt_save_to_disk", "encrypt_messages",
    "encrypt_sign", "encrypt_warn", "encrypt_check_keys_on_send", "encrypt_warn_user_groups_changing",
    "encrypt_no_cert_on_server", "encrypt_warn_download_certs", "encrypt_done_setup", "show_close_button",
    "show_smileys", "encrypt_clear_password_time_on", "encrypt_clear_password_time", "command_line_sending_on",
    "auto_accept_talk_requests", "double_click_makes_talk_request", "talk_show_typing", "user_group_popup_send_options",
    "discussion_close_articles", "allow_im_sorting", "show_subject_for_new_email_messages", "show_subject_for_all_new_messages",
    "chat_show_times", "chat_show_full_user_name_list", "chat_show_full_user_name_messages", "chat_show_present_messages",
    "menu_merge_switch_account", "cache_attachments", "cache_attachments_time", "chat_show_attachment_panel",
    "chat_show_checkbox_panel", "invert_sorting_arrows", "set_idle_on_full_screen", "message_inform_priority_fs",
    "message_notify_priority_fs", "set_idle_hot_key", "search_messages_hot_key", "quote_replies",
    "quote_gateway_replies", "jabber_gateways", "web_show_page", "show_expanded_threads",
    "expand_threads_on_double_click", "unread_threads_only", "watched_threads_only", "show_ignored_threads",
    "ask_add_friends", "auto_delete_attachments", "show_file_button", "send_msg_on_enter",
    "chat_show_my_typing2", "chat_show_my_typing3", "chat_show_my_typing4", "chat_show_others_typing2",
    "chat_show_others_typing3", "chat_show_others_typing4", "chat_mode_gateway_users", "chat_mode_email_users",
    "chat_mode_other_users", "chat_mode_typing_checkboxes", "show_talk_feature", "chat_mode_full_names",
    "chat_notify_saying", "chat_mode_full_names2", "available_for_online_support", "available_for_online_support2",
    "menu_merge_state_online_support", "online_support_all_hot_key", "online_support_this_hot_key", "talk_notify_partial_typing",
    "talk_show_checkboxes", "set_idle_hot_key2", "set_offline_hot_key2", "chat_notify_present_messages",
    "chat_mode_user_groups", "chat_show_invite_button", "chat_dock_manual_opened", "chat_dock_auto_opened",
    "chat_dock_position", "chat_dock_width", "chat_dock_height", "friends_only_in_message_user_list",
    "immediate_reconnect",
};

}  // namespace cl
// clang-format on
