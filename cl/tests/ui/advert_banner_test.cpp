// The main window's advert panel: the design height with its label, then a
// picture from the main server placed in the middle at the advert's size.
#include "../core/gif_writer.h"
#include "app.h"
#include "core/advert.h"
#include "core/login_items.h"
#include "core/standins.h"
#include "ui/main/MivraMainMenu.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace cl;
using ui::TMain_MenuForm;

namespace {

class AdvertPanel : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        ControllerReset();
        TMain_Menu::LoginItemsState() = TMain_Menu::login_items_state{};
    }
    void TearDown() override {
        FreeMain_Menu();
        ControllerReset();
    }
};

std::string gif(int w, int h) {
    cltest::GifWriter g(w, h);
    g.solid(0, 0, w, h, 1);
    return g.end();
}

}  // namespace

TEST_F(AdvertPanel, APictureShowsCentredAtTheAdvertsSizeAndABadOneSaysSo) {
    TMain_MenuForm* m = Main_Menu();
    m->resize(800, 600);
    m->show();  // the layout gives the panel its width
    EXPECT_EQ(m->AdPanel->height(), 10);
    EXPECT_EQ(m->ImageText->text(), "Loading Image ...");
    EXPECT_EQ(m->AdSplitter->height(), 3);
    // Downloads go to the main server's connection through the window's hook.
    std::string path;
    void* context = nullptr;
    TMain_Menu::AdvertHooks().get_data = [&](const std::string& p, TMain_Menu::AdReplyFn, void* c) {
        path = p;
        context = c;
    };
    for (auto [name, value] : {std::pair{"image_name", "/ads/b.gif"}, {"image_width", "468"},
                               {"image_height", "60"}, {"image_message", "Test banner"}, {"image_id", "1"}})
        TMain_Menu::CheckImageValues(name, value);
    TMain_Menu::AdItemsEnd();
    ASSERT_EQ(path, "/ads/b.gif");
    TMain_Menu::GotImage(context, "HTTP/1.1 200 OK\r\ncontent-type: image/gif\r\n", gif(468, 60));
    EXPECT_EQ(m->AdPanel->height(), 60);
    EXPECT_TRUE(m->ImageText->isHidden());
    EXPECT_EQ(m->ad_image->geometry(), QRect(800 / 2 - 468 / 2, 0, 468, 60));
    EXPECT_EQ(m->ad_image->toolTip(), "Test banner");
    EXPECT_FALSE(m->ad_image->pixmap().isNull());
    // A wider window keeps it in the middle.
    m->resize(1000, 600);
    EXPECT_EQ(m->ad_image->x(), 1000 / 2 - 468 / 2);

    TMain_Menu::CheckImageValues("image_name", "/ads/c.gif");
    TMain_Menu::CheckImageValues("image_height", "60");
    TMain_Menu::AdItemsEnd();
    ASSERT_EQ(path, "/ads/c.gif");
    TMain_Menu::GotImage(context, "HTTP/1.1 200 OK\r\ncontent-type: text/html\r\n", "<html>");
    EXPECT_EQ(m->ImageText->text(), "Failed to Load Image");
    EXPECT_EQ(TMain_Menu::AdvertState().CurrentAd.image, "/ads/b.gif");  // the old picture stays
}
