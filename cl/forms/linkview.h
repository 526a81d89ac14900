// The client's text view with links: 8-bit text kept as StoredText with its
// line breaks normalised (positions in it are positions in the view), links
// underlined in the link colour, quoted lines in the quote colour, a left
// click that follows a link, a hand cursor over links and a context menu
// whose items the owner supplies. A press is followed only by a release in
// the same view.
#pragma once

#include "DComponents/DPicture.h"
#include "core/colors.h"
#include "forms/richedit.h"

#include <QAction>
#include <QMenu>
#include <functional>
#include <string>

namespace cl {

class ZRichEdit;

struct ZRichEditCallbacks {
    std::function<void(const std::string&)> link_clicked;   // the link, scheme completed
    std::function<void(const std::string&)> open_existing;  // the popup link
    std::function<void(const std::string&)> open_new;
    std::function<void(const std::string&)> copy_link;
    std::function<void(ZRichEdit*)> change_font, fixed_width, background, text_background, find, find_again;
};

struct ZRichEditPopup {
    QMenu* menu = nullptr;  // none: no context menu
    QAction *undo = nullptr, *cut = nullptr, *copy = nullptr, *paste = nullptr, *del = nullptr,
            *select_all = nullptr;  // required with a menu
    QAction *copy_link = nullptr, *open_existing = nullptr, *open_new = nullptr, *find = nullptr,
            *font = nullptr, *fixed_width = nullptr, *background = nullptr, *text_background = nullptr;
    bool *fixed_width_state = nullptr, *background_state = nullptr, *text_background_state = nullptr;
    // The owner's last word on the items, right before the menu shows.
    std::function<void(ZRichEdit*)> before_show;
};

class ZRichEdit : public TRichEdit20 {
    Q_OBJECT
public:
    explicit ZRichEdit(QWidget* parent = nullptr);

    std::string StoredText;
    // The colour scheme's text-area picture painted behind the text while
    // Transparent is on (borrowed); FormAligned anchors its grid at the form.
    DPicture* BackgroundPicture = nullptr;
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    bool FormAligned = true;
    bool ErasePending = false;
    bool PaintedOnce = false;
    // Owners clear it while they prepare a view with a picture: it paints nothing.
    bool PaintReady = true;
    bool LabelMode = false;
    bool DetectLinks = false;
    bool DrawingAllowed = true;
    int RepaintFrom = -1;
    // At most this many links are coloured in one call (a click follows the rest too).
    static constexpr int kMaxColouredLinks = 101;

    void LinksSetText(const std::string& text, bool detect_links, bool colour_quotes, bool label_mode,
                      TColor text_colour, TColor quote_colour, TColor link_colour);
    void LinksSetTextFrom(int from, const std::string& text, bool detect_links, bool colour_quotes,
                          bool label_mode, TColor text_colour, TColor quote_colour, TColor link_colour);
    void LinksAppendText(const std::string& text, bool detect_links, bool colour_quotes, bool label_mode,
                         TColor text_colour, TColor quote_colour, TColor link_colour);
    void FormatText(int start, int end, TColor colour, bool underline);
    int GetTotalCharacters() const { return static_cast<int>(StoredText.size()); }
    void SaveSelection();
    void RestoreSelection();
    void AllowDrawing(bool on);
    // Drawing on again, repainting from the line of the lowest position asked
    // since the last paint.
    void AllowDrawingAndRepaintFrom(int position);
    // The client point of a character.
    QPoint MyGetPosFromChar(int position) const;
    // Repaints a view that shows on a visible form.
    void ReSetText();
    // The link under a viewport point, from the stored text; empty when none.
    std::string LinkAtPoint(const QPoint& p) const;
    void SetPopup(const ZRichEditPopup& popup) { popup_ = popup; }
    void SetCallbacks(const ZRichEditCallbacks& callbacks) { callbacks_ = callbacks; }
    const std::string& PopupLink() const { return popup_link_; }
    // Whether a left press in this view waits for its release.
    bool PressPending() const { return pending_x_ >= 0; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void set_text_from(int from, const std::string& text, bool replace_all, bool detect_links,
                       bool colour_quotes, bool label_mode, TColor text_colour, TColor quote_colour,
                       TColor link_colour);
    void RichPopup(const QPoint& p);
    void RichLinkClicked(const std::string& link);
    bool picture_painting() const { return BackgroundPicture && transparent_ && UseRichEdit20; }
    bool transparent_ = false;
    ZRichEditPopup popup_;
    ZRichEditCallbacks callbacks_;
    std::string popup_link_;
    int saved_start_ = 0, saved_end_ = 0;
    int pending_x_ = -1, pending_y_ = -1;  // this view's pending left press
};

}  // namespace cl
