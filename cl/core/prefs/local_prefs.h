// The per-user local preferences block: 3328 bytes of fixed layout, stored
// unscrambled as the last field of each account's record in Users.dat, so the
// layout is part of that file format. Integers are 32-bit signed
// little-endian; texts are zero-terminated in fixed fields. Areas the client
// does not use are kept as raw bytes, so a block read and written again keeps
// them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace cl {

constexpr std::size_t kLocalPrefsSize = 3328;
constexpr std::size_t kPlacementSize = 20;

// Where a window was: width, height, left, top, state (0 normal, 1 minimised,
// 2 maximised), then 3 zero bytes.
struct window_placement {
    std::int32_t width = 0, height = 0, left = 0, top = 0;
    std::uint8_t state = 0;
};

// One field per entry of the layout, in its order; the comments give the
// offsets. The initial values are the layout's fixed defaults; the computed
// ones (main window placement, host key, font) come from UserDefaults.
struct local_prefs {
    std::uint8_t no_popups = 0;                     // 0: copy of the preferences window's choice
    std::array<std::uint8_t, 3> unused_1{};
    std::int32_t main_left1 = 0, main_top1 = 0;     // 4, 8: main window, first layout
    std::int32_t main_width1 = 0, main_height1 = 0; // 12, 16
    std::int32_t main_tab = 2;                      // 20: 0 friends, 1 groups, 2 messages, 3 user groups
    std::int32_t message_from_height = 0;           // 24
    std::uint8_t main_state1 = 2;                   // 28
    std::int32_t discussion_width1 = 0, discussion_height1 = 0;  // 32, 36
    std::int32_t discussion_tab_height = 0;         // 40
    std::uint8_t discussion_state1 = 2;             // 44
    std::int32_t chat_width1 = 0, chat_height1 = 0; // 48, 52
    std::int32_t chat_users_width = 0;              // 56
    std::uint8_t chat_state1 = 0;                   // 60
    std::int32_t message_width1 = 0, message_height1 = 0;  // 64, 68
    std::int32_t message_details_height = 0;        // 72
    std::uint8_t message_state1 = 0;                // 76
    std::array<std::uint8_t, 2> unused_77{};
    std::uint8_t talk_beeps = 1;                    // 79: copy of the preferences window's choice
    std::uint8_t play_sound = 1;                    // 80
    std::string sound_file = "NewMessage.wav";      // 81, 1000 bytes
    std::int32_t sound_repeat_seconds = 2;          // 1084
    std::array<std::uint8_t, 1000> unused_1088{};
    std::int32_t sound_repeat_times = 4;            // 2088
    std::int32_t sound_repeat_after = 60;           // 2092
    std::uint8_t sound_when_idle = 0;               // 2096
    std::string upgrade_answered;                   // 2097, 10 bytes
    std::string host_key;                           // 2108, 200 bytes
    std::int32_t discussion_header1 = 0, discussion_header2 = 0, discussion_header3 = 0;  // 2308..2316
    std::int32_t search_width1 = 0, search_height1 = 0, search_state1 = 0;  // 2320: full-text search, first layout
    // The full-text search window's five column widths (the layout left
    // these 20 bytes unused; a block from before reads them as 0, no width).
    std::array<std::int32_t, 5> search_headers{};  // 2332
    std::uint8_t beep_speaker = 0;                  // 2352
    std::int32_t compose_width1 = 0, compose_height1 = 0, compose_state1 = 0;  // 2356
    std::int32_t message_cache = 0;                 // 2368: 0 server's default, 1 on, 2 off
    std::int32_t login_download_max = 50;           // 2372
    std::string font_name;                          // 2376, 32 bytes
    std::int32_t font_size = 0;                     // 2408
    std::string fixed_font_name;                    // 2412, 32 bytes
    std::int32_t fixed_font_size = 0;               // 2444
    std::int32_t message_list_type = 3;             // 2448
    std::uint8_t reserved_2452 = 0;
    std::int32_t tool_width = 0;                    // 2456: quick-message tool window
    std::int32_t tool_height = 500;                 // 2460
    std::int32_t tool_left = 10000, tool_top = 10000;  // 2464, 2468
    std::array<std::uint8_t, 4> unused_2472{};
    std::uint8_t tool_show = 2;                     // 2476: 0 no, 1 yes, 2 the preferences' default
    std::uint8_t tool_expanded = 1;                 // 2477
    std::uint8_t tool_lower_half = 1;               // 2478
    std::uint8_t tool_on_top = 2;                   // 2479: 2 not chosen yet
    window_placement todo_window{0, 0, -1, -1, 0};      // 2480
    window_placement message_window{0, 0, -1, -1, 0};   // 2500
    window_placement search_window{0, 0, -1, -1, 0};    // 2520
    window_placement compose_window{0, 0, -1, -1, 0};   // 2540
    window_placement chat_window{0, 0, -1, -1, 0};      // 2560
    window_placement discussion_window{0, 0, -1, -1, 2};  // 2580
    window_placement main_window{};                     // 2600
    window_placement talk_window{0, 0, -1, -1, 0};      // 2620
    window_placement prefs_window{0, 0, -1, -1, 0};     // 2640
    // The one-byte choices: 2 is "not set" (the server's value serves).
    std::uint8_t tool_dock_desktop = 2;             // 2660
    std::array<std::uint8_t, 7> unused_2661{};
    std::uint8_t tool_show_friends_checkboxes = 2;  // 2668
    std::uint8_t tool_show_window_checkboxes = 2;
    std::uint8_t tool_show_buttons = 2;
    std::uint8_t tool_show_caption = 2;
    std::string online_message;                     // 2672, 200 bytes
    std::array<std::uint8_t, 300> unused_2872{};
    std::int32_t online_state = 0;                  // 3172: 0, 1 online, 2 idle, 3 offline
    std::int32_t next_tip_time = -1;                // 3176
    std::int32_t prefs_page = 0, prefs_page_count = 0;  // 3180, 3184
    window_placement admin_window{};                // 3188
    window_placement user_search_window{};          // 3208
    window_placement group_search_window{0, 0, 0, 0, 2};  // 3228
    std::int32_t message_header1 = 0, message_header2 = 0;  // 3248, 3252
    std::uint8_t encrypt_clear_password = 2;        // 3256
    std::uint8_t encrypt_save_to_disk = 2;
    std::uint8_t encrypt_sign = 2;
    std::uint8_t encrypt_messages = 2;
    std::uint8_t encrypt_warn = 2;
    std::uint8_t encrypt_check_keys_on_send = 2;
    std::uint8_t encrypt_warn_download_certs = 2;
    std::uint8_t encrypt_warn_user_groups_changing = 2;
    std::uint8_t lock_on_idle = 0;                  // 3264
    std::uint8_t encrypt_no_cert_on_server = 2;
    std::array<std::uint8_t, 6> unused_3266{};
    std::uint8_t encrypt_clear_password_time_on = 2;  // 3272
    std::uint8_t command_line_sending_on = 2;
    // Only on this computer: 1 lets an outside program send without showing
    // the message window (off unless the user turns it on).
    std::uint8_t command_line_send_hidden = 0;      // 3274
    std::uint8_t copy_key_notice_shown = 0;         // 3275: the notice to copy the private key here was shown
    // The layout names no field here; its -1 is "not set" of this computer's
    // copy of encrypt_clear_password_time, the one local int preference.
    std::int32_t encrypt_clear_password_time = -1;  // 3276
    window_placement user_group_editor_window{};    // 3280
    window_placement group_members_editor_window{}; // 3300
    std::int32_t chat_send_height = 0;              // 3320
    std::int32_t support_available = -1;           // 3324: -1 the setting for all computers, 0 no, 1 yes
};

// The block's 3328 bytes.
std::string WriteLocalPrefs(const local_prefs& p);
// The fields of a 3328-byte image (a shorter text is taken as zero-filled).
local_prefs ReadLocalPrefs(const std::string& bytes);

// What the default block is computed from: the desktop work area and the
// main window's present size.
struct prefs_geometry {
    int left = 0, top = 0, right = 0, bottom = 0;  // work area
    int main_width = 0, main_height = 0;           // the main window now
    int message_from_height = 0;                   // its message_from panel now
};
// The default block: the fixed defaults, the main window placement centred in
// the work area (at least 200 x 200, at most the area), the host key cut to
// 199 characters, the font name cut to 31.
local_prefs DefaultLocalPrefs(const prefs_geometry& g, const std::string& host_key, const std::string& font_name,
                              int font_size);
// The geometry the defaults are computed from when they are asked for: the
// desktop's work area and the main window as it is, from the main window
// while it exists (forms: SetDefaultsGeometryFrom); unset, all zero.
std::function<prefs_geometry()>& DefaultsGeometrySource();
prefs_geometry DefaultsGeometry();

}  // namespace cl
