// The local preferences block: one field list serves the writer, the reader
// and a compile-time check of every offset and of the size.
#include "core/local_prefs.h"

#include <algorithm>
#include <cstring>

namespace cl {

namespace {

// Walks the fields in their order; at() names the offset the next field must
// start at, so a layout slip fails to compile (see LayoutSize).
template <class Io, class P>
constexpr void visit_block(Io& io, P& p) {
    io.u8(p.no_popups);
    io.raw(p.unused_1);
    io.at(4);
    io.i32(p.main_left1);
    io.i32(p.main_top1);
    io.i32(p.main_width1);
    io.i32(p.main_height1);
    io.i32(p.main_tab);
    io.i32(p.message_from_height);
    io.u8(p.main_state1);
    io.pad(3);
    io.at(32);
    io.i32(p.discussion_width1);
    io.i32(p.discussion_height1);
    io.i32(p.discussion_tab_height);
    io.u8(p.discussion_state1);
    io.pad(3);
    io.at(48);
    io.i32(p.chat_width1);
    io.i32(p.chat_height1);
    io.i32(p.chat_users_width);
    io.u8(p.chat_state1);
    io.pad(3);
    io.at(64);
    io.i32(p.message_width1);
    io.i32(p.message_height1);
    io.i32(p.message_details_height);
    io.u8(p.message_state1);
    io.raw(p.unused_77);
    io.at(79);
    io.u8(p.talk_beeps);
    io.u8(p.play_sound);
    io.text(p.sound_file, 1000);
    io.pad(3);
    io.at(1084);
    io.i32(p.sound_repeat_seconds);
    io.raw(p.unused_1088);
    io.at(2088);
    io.i32(p.sound_repeat_times);
    io.i32(p.sound_repeat_after);
    io.u8(p.sound_when_idle);
    io.text(p.upgrade_answered, 10);
    io.pad(1);
    io.at(2108);
    io.text(p.host_key, 200);
    io.at(2308);
    io.i32(p.discussion_header1);
    io.i32(p.discussion_header2);
    io.i32(p.discussion_header3);
    io.at(2320);
    io.i32(p.search_width1);
    io.i32(p.search_height1);
    io.i32(p.search_state1);
    for (auto& w : p.search_headers) io.i32(w);
    io.at(2352);
    io.u8(p.beep_speaker);
    io.pad(3);
    io.at(2356);
    io.i32(p.compose_width1);
    io.i32(p.compose_height1);
    io.i32(p.compose_state1);
    io.at(2368);
    io.i32(p.message_cache);
    io.i32(p.login_download_max);
    io.at(2376);
    io.text(p.font_name, 32);
    io.i32(p.font_size);
    io.text(p.fixed_font_name, 32);
    io.i32(p.fixed_font_size);
    io.at(2448);
    io.i32(p.message_list_type);
    io.u8(p.reserved_2452);
    io.pad(3);
    io.at(2456);
    io.i32(p.tool_width);
    io.i32(p.tool_height);
    io.i32(p.tool_left);
    io.i32(p.tool_top);
    io.raw(p.unused_2472);
    io.at(2476);
    io.u8(p.tool_show);
    io.u8(p.tool_expanded);
    io.u8(p.tool_lower_half);
    io.u8(p.tool_on_top);
    io.at(2480);
    io.place(p.todo_window);
    io.place(p.message_window);
    io.place(p.search_window);
    io.place(p.compose_window);
    io.place(p.chat_window);
    io.place(p.discussion_window);
    io.at(2600);
    io.place(p.main_window);
    io.place(p.talk_window);
    io.place(p.prefs_window);
    io.at(2660);
    io.u8(p.tool_dock_desktop);
    io.raw(p.unused_2661);
    io.at(2668);
    io.u8(p.tool_show_friends_checkboxes);
    io.u8(p.tool_show_window_checkboxes);
    io.u8(p.tool_show_buttons);
    io.u8(p.tool_show_caption);
    io.at(2672);
    io.text(p.online_message, 200);
    io.raw(p.unused_2872);
    io.at(3172);
    io.i32(p.online_state);
    io.i32(p.next_tip_time);
    io.i32(p.prefs_page);
    io.i32(p.prefs_page_count);
    io.at(3188);
    io.place(p.admin_window);
    io.place(p.user_search_window);
    io.place(p.group_search_window);
    io.at(3248);
    io.i32(p.message_header1);
    io.i32(p.message_header2);
    io.at(3256);
    io.u8(p.encrypt_clear_password);
    io.u8(p.encrypt_save_to_disk);
    io.u8(p.encrypt_sign);
    io.u8(p.encrypt_messages);
    io.u8(p.encrypt_warn);
    io.u8(p.encrypt_check_keys_on_send);
    io.u8(p.encrypt_warn_download_certs);
    io.u8(p.encrypt_warn_user_groups_changing);
    io.at(3264);
    io.u8(p.lock_on_idle);
    io.u8(p.encrypt_no_cert_on_server);
    io.raw(p.unused_3266);
    io.at(3272);
    io.u8(p.encrypt_clear_password_time_on);
    io.u8(p.command_line_sending_on);
    io.u8(p.command_line_send_hidden);
    io.u8(p.copy_key_notice_shown);
    io.at(3276);
    io.i32(p.encrypt_clear_password_time);
    io.place(p.user_group_editor_window);
    io.place(p.group_members_editor_window);
    io.at(3320);
    io.i32(p.chat_send_height);
    io.i32(p.support_available);
}

// Counts the bytes; an at() that does not match stops the compile.
struct SizeIo {
    std::size_t n = 0;
    constexpr void at(std::size_t offset) {
        if (n != offset) throw "a field of the local preferences block is out of place";
    }
    constexpr void i32(const std::int32_t&) { n += 4; }
    constexpr void u8(const std::uint8_t&) { n += 1; }
    constexpr void text(const std::string&, std::size_t width) { n += width; }
    template <std::size_t N>
    constexpr void raw(const std::array<std::uint8_t, N>&) { n += N; }
    constexpr void pad(std::size_t count) { n += count; }
    constexpr void place(const window_placement&) { n += kPlacementSize; }
};

constexpr std::size_t LayoutSize() {
    local_prefs p;
    SizeIo io;
    visit_block(io, p);
    return io.n;
}
static_assert(LayoutSize() == kLocalPrefsSize);

struct WriteIo {
    std::string out;
    void at(std::size_t) {}
    void i32(std::int32_t v) {
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
    }
    void u8(std::uint8_t v) { out.push_back(static_cast<char>(v)); }
    void text(const std::string& s, std::size_t width) {
        std::size_t n = std::min(std::strlen(s.c_str()), width - 1);
        out.append(s, 0, n);
        out.append(width - n, '\0');
    }
    template <std::size_t N>
    void raw(const std::array<std::uint8_t, N>& a) {
        out.append(reinterpret_cast<const char*>(a.data()), N);
    }
    void pad(std::size_t count) { out.append(count, '\0'); }
    void place(const window_placement& w) {
        i32(w.width);
        i32(w.height);
        i32(w.left);
        i32(w.top);
        u8(w.state);
        pad(3);
    }
};

struct ReadIo {
    const unsigned char* b;
    std::size_t n = 0;
    void at(std::size_t) {}
    void i32(std::int32_t& v) {
        std::uint32_t u = 0;
        for (int i = 0; i < 4; i++) u |= static_cast<std::uint32_t>(b[n + i]) << (8 * i);
        v = static_cast<std::int32_t>(u);
        n += 4;
    }
    void u8(std::uint8_t& v) { v = b[n++]; }
    // Up to the first zero; a field without one gives its first width - 1 bytes.
    void text(std::string& s, std::size_t width) {
        const char* start = reinterpret_cast<const char*>(b + n);
        s.assign(start, strnlen(start, width - 1));
        n += width;
    }
    template <std::size_t N>
    void raw(std::array<std::uint8_t, N>& a) {
        std::memcpy(a.data(), b + n, N);
        n += N;
    }
    void pad(std::size_t count) { n += count; }
    void place(window_placement& w) {
        i32(w.width);
        i32(w.height);
        i32(w.left);
        i32(w.top);
        u8(w.state);
        pad(3);
    }
};

}  // namespace

std::string WriteLocalPrefs(const local_prefs& p) {
    WriteIo io;
    io.out.reserve(kLocalPrefsSize);
    visit_block(io, p);
    return io.out;
}

local_prefs ReadLocalPrefs(const std::string& bytes) {
    std::string image = bytes.substr(0, kLocalPrefsSize);
    image.resize(kLocalPrefsSize, '\0');
    local_prefs p;
    ReadIo io{reinterpret_cast<const unsigned char*>(image.data())};
    visit_block(io, p);
    return p;
}

local_prefs DefaultLocalPrefs(const prefs_geometry& g, const std::string& host_key, const std::string& font_name,
                              int font_size) {
    local_prefs p;
    int area_w = g.right - g.left, area_h = g.bottom - g.top;
    int w = std::max(std::min(g.main_width, area_w), 200);
    int h = std::max(std::min(g.main_height, area_h), 200);
    double ratio = g.main_height ? static_cast<double>(h) / g.main_height : 1.0;
    p.main_left1 = std::max((g.left + g.right) / 2 - w / 2, 0);
    p.main_top1 = std::max((g.top + g.bottom) / 2 - h / 2, 0);
    p.main_width1 = w;
    p.main_height1 = h;
    p.main_state1 = 2;
    p.message_from_height = static_cast<std::int32_t>(g.message_from_height * ratio);
    p.host_key = host_key.substr(0, 199);
    p.font_name = font_name.substr(0, 31);
    p.font_size = font_size;
    p.fixed_font_name.clear();
    p.fixed_font_size = 0;
    p.message_window = {p.message_width1, p.message_height1, -1, -1, p.message_state1};
    p.search_window = {p.search_width1, p.search_height1, -1, -1, static_cast<std::uint8_t>(p.search_state1)};
    p.compose_window = {p.compose_width1, p.compose_height1, -1, -1, static_cast<std::uint8_t>(p.compose_state1)};
    p.chat_window = {p.chat_width1, p.chat_height1, -1, -1, p.chat_state1};
    p.discussion_window = {p.discussion_width1, p.discussion_height1, -1, -1, p.discussion_state1};
    p.main_window = {p.main_width1, p.main_height1, p.main_left1, p.main_top1, p.main_state1};
    return p;
}

std::function<prefs_geometry()>& DefaultsGeometrySource() {
    static std::function<prefs_geometry()> source;
    return source;
}

prefs_geometry DefaultsGeometry() { return DefaultsGeometrySource() ? DefaultsGeometrySource()() : prefs_geometry{}; }

}  // namespace cl
