// The advert banner's cycle: item order, the fetch at the reply's end, the
// cache and "ad_show", retries, the change timer and replaced downloads.
#include "core/advert.h"
#include "core/files.h"
#include "core/image_cache.h"
#include "core/login_items.h"
#include "core/paths.h"
#include "core/times.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

// Drives the advert cycle without a network or a real clock. The hooks record each request, and
// time moves only when a test changes now and calls AdvertTick.
struct Advert : testing::Test {
    std::int64_t now = 1'800'000'000;
    std::vector<std::string> gets, fetches, shown, captions;
    std::vector<void*> contexts;
    // What the picture loader answers; false stands for a picture it cannot take.
    bool animator_takes = true;

    void SetUp() override {
        SetClientClock([this] { return now; });
        AdvertReset();
        // The flags saying where adverts are shown live in this shared state, and the last test
        // changes them.
        LoginItemsState() = login_items_state{};
        auto& h = AdvertHooks();
        h.load_main = [this](const std::string& type, const std::string& data) {
            shown.push_back(type + "|" + data);
            return animator_takes;
        };
        h.show_main = [] {};
        h.image_text = [this](const std::string& c) { captions.push_back(c); };
        h.get = [this](const std::string& args, AdReplyFn, void*) { gets.push_back(args); };
        // The contexts are kept because GotImage uses them to tell downloads apart. A test can
        // thus answer an older download after a newer one has begun.
        h.get_data = [this](const std::string& path, AdReplyFn, void* context) {
            fetches.push_back(path);
            contexts.push_back(context);
        };
        // Forms the front of the cache key, so /ads/a.gif is stored under
        // example.test:8132/ads/a.gif.
        h.host_port = [] { return std::string("example.test:8132"); };
    }
    // The hooks and the clock capture the fixture, so both are taken out before it goes away.
    void TearDown() override {
        AdvertHooks() = advert_hooks{};
        AdvertReset();
        SetClientClock(nullptr);
    }
    // Plays one server reply: every line must be recognised, and AdItemsEnd then marks the end,
    // which is where the fetch is decided.
    void items(const std::vector<std::pair<const char*, const char*>>& lines) {
        for (auto& [name, value] : lines) EXPECT_TRUE(CheckImageValues(name, value)) << name;
        AdItemsEnd();
    }
    // Answers the newest download. At least one fetch must have happened, since back() on an empty
    // vector is undefined.
    void answer(const std::string& data, const std::string& type = "image/gif") {
        GotImage(contexts.back(), "HTTP/1.1 200 OK\r\ncontent-type: " + type + "\r\n", data);
    }
};

}  // namespace

// The height comes last in one row and before the id in the other. The id, the refresh and the
// single fetch must be right in both, so no item may act as the end mark.
TEST_F(Advert, TheFetchWaitsForAllItemsWhateverTheirOrder) {
    struct Row {
        const char* what;
        std::vector<std::pair<const char*, const char*>> lines;
    } rows[] = {
        {"height last", {{"image", "/ads/a.gif"}, {"image_checksum", "5"}, {"image_width", "468"},
                         {"image_url", "https://a.example/"}, {"image_ref", "r1"}, {"image_message", "A"},
                         {"image_id", "3"}, {"image_refresh", "120"}, {"image_height", "60"}}},
        // The server's page: the name first, the id and refresh after the height.
        {"height before id", {{"image_name", "/ads/a.gif"}, {"image_ref", "r1"}, {"image_message", "A"},
                              {"image_checksum", "5"}, {"image_url", "https://a.example/"}, {"image_width", "468"},
                              {"image_height", "60"}, {"image_refresh", "120"}, {"image_id", "3"}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Run again by hand to reset the advert state for each row. It does not empty the
        // recording vectors, so fetches is cleared separately.
        SetUp();
        fetches.clear();
        items(r.lines);
        ASSERT_EQ(fetches, std::vector<std::string>{"/ads/a.gif"});
        answer("GIFDATA");
        const AdvertInfo& ad = AdvertState().CurrentAd;
        EXPECT_EQ(ad.id, 3);
        EXPECT_EQ(ad.height, 60);
        EXPECT_EQ(ad.width, 468);
        EXPECT_EQ(ad.checksum, 5);
        EXPECT_EQ(ad.message, "A");
        EXPECT_EQ(AdvertState().AdRefreshSeconds, 120);
        std::string type, data;
        // The lookup needs both the key with host and port and the checksum 5 from the items.
        EXPECT_TRUE(TMain::ImageCacheLookup("example.test:8132/ads/a.gif", 5, type, data));
        EXPECT_EQ(data, "GIFDATA");
        EXPECT_TRUE(gets.empty());  // a downloaded image is counted by the server itself
        // Both rows use the same path and checksum. Without this the second row could be served
        // from the cache and would fetch nothing.
        RemoveFile(TMain::ImageCacheFolder() + "list.txt");
    }
    // A name that is not an advert item is turned down, so the true results in the helper mean
    // something.
    EXPECT_FALSE(CheckImageValues("friend", "x"));
}

// After a reset the refresh is 600 seconds, while a value that is no number gives 300. A height
// without an image name must not start a download.
TEST_F(Advert, NoImageNameFetchesNothingAndRefreshDefaults) {
    EXPECT_EQ(AdvertState().AdRefreshSeconds, 600);
    items({{"image_height", "60"}, {"image_refresh", "soon"}});
    EXPECT_TRUE(fetches.empty());
    EXPECT_EQ(AdvertState().AdRefreshSeconds, 300);
}

TEST_F(Advert, ACachedImageIsShownAndReportedOnce) {
    ASSERT_TRUE(TMain::ImageCacheAdd("example.test:8132/ads/a.gif", 5, "image/gif", "CACHED"));
    items({{"image", "/ads/a.gif"}, {"image_checksum", "5"}, {"image_id", "7"}, {"image_height", "60"}});
    EXPECT_TRUE(fetches.empty());
    EXPECT_EQ(shown, std::vector<std::string>{"image/gif|CACHED"});
    // A picture from the cache causes no download, so the server has to be told of the showing
    // separately.
    EXPECT_EQ(gets, std::vector<std::string>{"&ad_show=7"});
    // Another checksum misses the cache: downloaded, no report.
    items({{"image_checksum", "6"}, {"image_height", "60"}});
    // These items name no image, so the path is still the one from the items before; only the
    // checksum differs.
    EXPECT_EQ(fetches, std::vector<std::string>{"/ads/a.gif"});
    EXPECT_EQ(gets.size(), 1u);
}

// The retry time comes from image_update, here 20 seconds: the tick after 19 does nothing and the
// one after 20 fetches again.
TEST_F(Advert, AFailedDownloadIsTriedAgainAfterTheRetrySeconds) {
    items({{"image_update", "20"}, {"image", "/ads/a b.gif"}, {"image_height", "60"}});
    ASSERT_EQ(fetches, std::vector<std::string>{"/ads/a%20b.gif"});
    // An empty header stands for a failed connection, with the error text in place of the data.
    GotImage(contexts.back(), "", "connection refused");
    now += 19;
    AdvertTick();
    EXPECT_EQ(fetches.size(), 1u);
    now += 1;
    AdvertTick();
    ASSERT_EQ(fetches.size(), 2u);
    answer("GIF");
    // The space is escaped only in the request; the advert keeps the path as the server gave it.
    EXPECT_EQ(AdvertState().CurrentAd.image, "/ads/a b.gif");
    now += 20;
    AdvertTick();
    EXPECT_EQ(fetches.size(), 2u);  // the retry timer is off once an answer came
}

// The tick at 600 seconds finds the advert unseen and starts another full period. Marking it seen
// right after does not bring the request forward: nothing happens at 1199 seconds, and the request
// goes out at 1200.
TEST_F(Advert, ANewAdvertIsAskedForEveryRefreshOnceSeen) {
    items({{"image", "/ads/a.gif"}, {"image_refresh", "600"}, {"image_height", "60"}});
    answer("GIF");
    ASSERT_FALSE(AdvertState().AdSeen);
    now += 600;
    AdvertTick();
    EXPECT_TRUE(gets.empty());  // not seen yet: the advert stays, the timer runs on
    AdvertState().AdSeen = true;
    now += 599;
    AdvertTick();
    EXPECT_TRUE(gets.empty());
    now += 1;
    AdvertTick();
    ASSERT_EQ(gets, std::vector<std::string>{"&cmd=cmd_new_ad"});
    // A full period passes without an answer, and no second request may go out meanwhile.
    now += 600;
    AdvertTick();
    EXPECT_EQ(gets.size(), 1u);  // off while asking
    // Refused: asked again one refresh later.
    NewAdCallback(nullptr, "HTTP/1.1 200 OK\r\n", "result failed\n");
    // The refusal has started the timer again, so one more period leads to the second request.
    now += 600;
    AdvertTick();
    EXPECT_EQ(gets.size(), 2u);
    // Answered: the new advert's items fetch its image.
    NewAdCallback(nullptr, "HTTP/1.1 200 OK\r\n",
                  "result success\nimage_name /ads/b.gif\nimage_height 60\nimage_id 9\n");
    // The reply runs through the same item handling as a login, so its end starts the fetch
    // without a call to AdItemsEnd here.
    EXPECT_EQ(fetches.back(), "/ads/b.gif");
    answer("GIFB");
    EXPECT_EQ(AdvertState().CurrentAd.id, 9);
}

// Two downloads are under way at once, and only the newer one may be shown or stored.
TEST_F(Advert, ADownloadANewerAdvertReplacedIsDropped) {
    items({{"image", "/ads/a.gif"}, {"image_checksum", "1"}, {"image_height", "60"}});
    void* first = contexts.back();
    items({{"image", "/ads/b.gif"}, {"image_checksum", "2"}, {"image_height", "60"}});
    // The late answer is complete and valid, yet its context belongs to the replaced advert, so it
    // must reach neither the animator nor the cache.
    GotImage(first, "HTTP/1.1 200 OK\r\ncontent-type: image/gif\r\n", "AAA");
    EXPECT_TRUE(shown.empty());
    std::string type, data;
    EXPECT_FALSE(TMain::ImageCacheLookup("example.test:8132/ads/a.gif", 1, type, data));
    // A newer advert's items changing NextAd do not change what the answer is stored as.
    CheckImageValues("image", "/ads/c.gif");
    // The answer must be stored under the path and checksum its download began with, although the
    // next advert already names c.gif.
    answer("BBB");
    EXPECT_EQ(AdvertState().CurrentAd.image, "/ads/b.gif");
    EXPECT_TRUE(TMain::ImageCacheLookup("example.test:8132/ads/b.gif", 2, type, data));
    EXPECT_EQ(data, "BBB");
}

// The animator has to accept the picture before it is cached; otherwise a bad reply would be
// served again from the cache.
TEST_F(Advert, APictureTheAnimatorRefusesIsNotCached) {
    animator_takes = false;
    items({{"image", "/ads/a.gif"}, {"image_height", "60"}});
    answer("not a picture", "text/html");
    EXPECT_EQ(captions, std::vector<std::string>{"Failed to Load Image"});
    std::string type, data;
    // No checksum was given in the items, so the lookup uses 0.
    EXPECT_FALSE(TMain::ImageCacheLookup("example.test:8132/ads/a.gif", 0, type, data));
    // The change timer still runs after a refusal, so the banner can move on to another advert.
    EXPECT_NE(AdvertState().change_due, 0);
}

TEST_F(Advert, AWebPageAdvertIsNeverPutUp) {
    // The colon separates the fields, so the one inside the address is sent as a backslash and c
    // and must be turned back. The first field, 90, is the height.
    EXPECT_TRUE(CheckImageValues("web_page_info", "90:0:5.5:https\\c//page.example/"));
    EXPECT_EQ(AdvertState().AdPageAddress, "https://page.example/");
    EXPECT_EQ(AdvertState().AdPageHeight, 90);
    EXPECT_FALSE(AdvertState().AdPageDirect);
    EXPECT_FALSE(AdvertState().AdPageShown);
    EXPECT_FALSE(lib_exists(PathFile("temp_web_page.htm").c_str()));
    items({{"image", "/ads/a.gif"}, {"image_height", "60"}});
    EXPECT_EQ(fetches.size(), 1u);  // the image banner serves
}

// Activation counts when the main window shows adverts and is in front, or when rooms show them
// and one is open. The chat room call looks only at whether rooms show adverts, which is why the
// last two rows differ between the two results.
TEST_F(Advert, TheAdvertCountsAsSeenWhereTheServerShowsAdverts) {
    struct Case {
        bool in_main, in_chats, main_active, chat_open;
        bool seen_on_activation, seen_by_chat_room;
    } const cases[] = {
        {true, false, true, false, true, false},   // the main window in front
        {true, false, false, true, false, false},  // a room open, but rooms show none
        {false, false, true, true, false, false},  // adverts nowhere
        {false, true, false, true, true, true},    // a room open and rooms show them
        {false, true, true, false, false, true},   // the main window shows none, no room open
        {true, true, false, false, false, true},   // another window in front, no room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in_main << c.in_chats << c.main_active << c.chat_open);
        LoginItemsState().ads_in_main_window = c.in_main;
        LoginItemsState().ads_in_chat_rooms = c.in_chats;
        AdvertState().AdSeen = false;
        AdSeenOnActivation(c.main_active, c.chat_open);
        EXPECT_EQ(AdvertState().AdSeen, c.seen_on_activation);
        // Cleared again so that a true left by the activation call cannot pass for the chat room's
        // result.
        AdvertState().AdSeen = false;
        AdSeenByChatRoom();
        EXPECT_EQ(AdvertState().AdSeen, c.seen_by_chat_room);
    }
}
