/*
 * Draws rating pictures and fills the rating panel that the article windows share. The pictures
 * are loaded at the first drawing into one static list, which the paint box and the combo box rows
 * both use through DrawRatingImage. FreeRatingImages empties that list.
 */
#include "ui/discussions/Ratings.h"

#include "DComponents/IControls.h"
#include "core/article_item.h"
#include "core/files.h"
#include "core/log.h"
#include "core/ratings.h"
#include "forms/appearance.h"
#include "forms/layout.h"
#include "forms/picture_cache.h"
#include "forms/qtext.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace cl::ui {

namespace {

// `loaded` is kept apart from the list because an empty list is a valid outcome: when no picture
// can be loaded, the files are not tried again at each paint.
struct rating_list {
    bool loaded = false;
    std::vector<QImage> images;
};

rating_list& Ratings() {
    static rating_list r;
    return r;
}

}  // namespace

// Pictures that are missing or of the wrong size are left out, so a position counts usable
// pictures and not file names: if the second file is missing, the third one gets index 1.
std::vector<QImage> LoadRatingImageList(const std::function<std::unique_ptr<DPicture>(const std::string& name)>& load) {
    std::vector<QImage> list;
    for (const std::string& name : RatingImageFiles()) {
        std::unique_ptr<DPicture> p = load(name);
        if (!p || p->image.isNull()) continue;
        LogDebug("Width=%d Height=%d", p->Width(), p->Height());
        if (p->Width() == kRatingImageWidth && p->Height() == kRatingImageHeight) list.push_back(p->image);
    }
    return list;
}

void LoadRatingImages() {
    rating_list& r = Ratings();
    if (r.loaded) return;
    r.loaded = true;
    r.images = LoadRatingImageList([](const std::string& name) { return LoadPicture(AddPath(name)); });
}

int RatingImageCount() { return static_cast<int>(Ratings().images.size()); }

// `y` is the vertical centre of the picture. The result is the width used, by which the caller
// moves its text, or 0 when there is no picture to draw.
int DrawRatingImage(QPainter& canvas, int x, int y, int level) {
    LoadRatingImages();
    const int index = GetRatingImageIndex(level, RatingImageCount());
    if (index < 0) return 0;
    canvas.drawImage(x, y - kRatingImageHeight / 2, Ratings().images[static_cast<size_t>(index)]);
    return kRatingImageWidth;
}

void FreeRatingImages() { Ratings() = rating_list{}; }  // a later drawing loads them again

void GenericFillRatingPanel(bool show, QWidget* panel, QLabel* caption, QWidget* box, QLabel* count, IComboBox* combo,
                            QLabel* own, const ArticleItem* article) {
    const rating_panel_fill f = RatingPanelFill(show, article);
    if (!f.visible) {
        panel->hide();
        return;
    }
    panel->show();
    count->setText(QStr(f.count_text));
    RecursiveComponentInvalidateAndUpdate(panel);
    box->setToolTip(count->toolTip());
    caption->setToolTip(count->toolTip());
    combo->setCurrentIndex(f.combo_index);
    combo->setEnabled(f.enabled);
    own->setEnabled(f.enabled);
    count->setVisible(f.count_visible);
    combo->update();
}

void GenericRatingComboDrawItem(const ArticleItem* article, IComboBox* combo, int index, bool selected, bool disabled,
                                const QRect& r, QPainter& canvas) {
    // The list's painter goes on to the next item: it gets back its own state.
    canvas.save();
    canvas.setFont(combo->font());
    QColor text = combo->palette().color(QPalette::Text);
    QColor brush = QColorOf(combo->Color, combo);
    if (selected) {
        text = QColorOf(combo->HighlightTextColor, combo);
        brush = QColorOf(combo->HighlightColor, combo);
    }
    // Comes after the selection colours so that a disabled row keeps the disabled text colour even
    // when selected.
    if (disabled || !combo->isEnabled()) text = QColorOf(combo->DisabledTextColor, combo);
    combo->DrawBackground(canvas, r, selected, brush);
    int x = r.left() + 2;
    const int centre = r.top() + r.height() / 2;
    const std::string item = index >= 0 && index < combo->count() ? StdStr(combo->itemText(index)) : "";
    // Row 0 has no picture, and each further row stands for two levels: row 3 draws level 6.
    if (index >= 1) x += DrawRatingImage(canvas, x, centre, index * 2);
    canvas.setPen(text);
    // QRect::right() is the last pixel inside, hence the + 1: for a row from 0 to 99 and x = 2,
    // the text gets 98 pixels.
    canvas.drawText(QRect(x, r.top(), std::max(0, r.right() - x) + 1, r.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    QStr(RatingComboText(article, index, item)));
    canvas.restore();
}

RatingPaintBox::RatingPaintBox(QWidget* parent) : QWidget(parent) { setFixedSize(kRatingImageWidth, kRatingImageHeight); }

void RatingPaintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Without a Level function the box draws level 0.
    DrawRatingImage(p, 0, height() / 2, Level ? Level() : 0);
}

void RatingPaintBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && OnClickAt) OnClickAt(static_cast<int>(e->position().x()));
}

}  // namespace cl::ui
