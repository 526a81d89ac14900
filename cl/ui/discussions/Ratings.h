// Rating pictures and the rating controls shared by the discussion window
// and the article viewer: the one rating picture list of the process, the
// rating panel of an article, the owner-drawn rating combo and a small box
// that paints one level (and reports where it was clicked).
#pragma once

#include "DComponents/DPicture.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPainter;

namespace cl {
class IComboBox;
class ArticleItem;
}

namespace cl::ui {

// The pictures of the list from the loader, in file order: each one that
// loads at exactly 58 x 10, the missing and the odd-sized skipped.
std::vector<QImage> LoadRatingImageList(const std::function<std::unique_ptr<DPicture>(const std::string& name)>& load);
// Once per process, from the program folder (the flag stays set even when nothing loaded).
void LoadRatingImages();
int RatingImageCount();
// The level's picture at (x, y - 5); its width (58), or 0 with nothing drawn for an empty list.
int DrawRatingImage(QPainter& canvas, int x, int y, int level);
// At program exit: the list goes, the once-flag stays.
void FreeRatingImages();

void GenericFillRatingPanel(bool show, QWidget* panel, QLabel* caption, QWidget* box, QLabel* count, IComboBox* combo,
                            QLabel* own, const ArticleItem* article);
void GenericRatingComboDrawItem(const ArticleItem* article, IComboBox* combo, int index, bool selected, bool disabled,
                                const QRect& r, QPainter& canvas);

// A 58 x 10 box painting Level() centred vertically at x 0; a left click
// reports its x inside the box.
class RatingPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit RatingPaintBox(QWidget* parent = nullptr);
    std::function<int()> Level;
    std::function<void(int x)> OnClickAt;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
};

}  // namespace cl::ui
