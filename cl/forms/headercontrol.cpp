#include "forms/headercontrol.h"
#include "forms/qtext.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <algorithm>

namespace cl {

QRect THeaderControl::SectionRect(int section) const {
    int x = 0;
    for (int i = 0; i < section && i < static_cast<int>(Sections.size()); i++) x += Sections[size_t(i)].width;
    return QRect(x, 0, section < static_cast<int>(Sections.size()) ? Sections[size_t(section)].width : 0, height());
}

QString THeaderControl::FitText(const QFontMetrics& metrics, const QString& text, int available) {
    QString t = text;
    bool cut = false;
    while (metrics.horizontalAdvance(t) > available && t.size() > 1) {
        if (!cut) available -= metrics.horizontalAdvance("...");
        cut = true;
        t.chop(1);
    }
    return cut ? t + "..." : t;
}

bool THeaderControl::SectionOwnerDrawn(int section) const {
    return Sections[size_t(section)].Style == hsOwnerDraw;
}

void THeaderControl::DrawOwnSection(QPainter& p, int section, const QRect& r, bool pressed) {
    if (OnDrawSection) OnDrawSection(p, section, r, pressed);
}

void THeaderControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    for (int i = 0; i < static_cast<int>(Sections.size()); i++) {
        const QRect r = SectionRect(i);
        if (SectionOwnerDrawn(i)) {
            p.save();
            DrawOwnSection(p, i, r, i == pressed_);
            p.restore();
            continue;
        }
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = r;
        option.section = i;
        option.text = QStr(Sections[size_t(i)].text);
        option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        if (i == pressed_) option.state |= QStyle::State_Sunken;
        // The style may leave its clip or pen on the painter: an owner-drawn section after it starts clean.
        p.save();
        style()->drawControl(QStyle::CE_Header, &option, &p, this);
        p.restore();
    }
}

int THeaderControl::DividerAt(int x) const {
    int found = -1;
    for (int i = 0; i < static_cast<int>(Sections.size()); i++) {
        const int right = SectionRect(i).x() + Sections[size_t(i)].width;
        if (x >= right - 3 && x <= right + 2) found = i;  // the last one where widths are 0
    }
    return found;
}

int THeaderControl::TrackWidth(int x) const {
    const Section& s = Sections[size_t(tracking_)];
    return std::clamp(x - SectionRect(tracking_).x(), s.MinWidth, std::max(s.MinWidth, s.MaxWidth));
}

void THeaderControl::mousePressEvent(QMouseEvent* e) {
    tracking_ = e->button() == Qt::LeftButton ? DividerAt(e->position().toPoint().x()) : -1;
    if (tracking_ >= 0) {
        int width = Sections[size_t(tracking_)].width;
        if (OnSectionTrack) OnSectionTrack(tracking_, width, tsTrackBegin);
        return;
    }
    pressed_ = -1;
    for (int i = 0; i < static_cast<int>(Sections.size()); i++)
        if (SectionRect(i).contains(e->position().toPoint())) pressed_ = i;
    update();
    QWidget::mousePressEvent(e);
}

void THeaderControl::mouseMoveEvent(QMouseEvent* e) {
    if (tracking_ < 0) {
        QWidget::mouseMoveEvent(e);
        return;
    }
    int width = TrackWidth(e->position().toPoint().x());
    if (OnSectionTrack) OnSectionTrack(tracking_, width, tsTrackMove);
    if (FullDrag) {
        Sections[size_t(tracking_)].width = width;
        update();
        if (OnSectionResize) OnSectionResize(tracking_);
    }
}

void THeaderControl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (OnResize) OnResize();
}

void THeaderControl::mouseReleaseEvent(QMouseEvent* e) {
    if (tracking_ >= 0) {
        const int section = tracking_;
        int width = TrackWidth(e->position().toPoint().x());
        tracking_ = -1;
        if (OnSectionTrack) OnSectionTrack(section, width, tsTrackEnd);
        Sections[size_t(section)].width = width;
        update();
        if (OnSectionResize) OnSectionResize(section);
        return;
    }
    const int clicked = pressed_;
    pressed_ = -1;
    update();
    if (e->button() == Qt::LeftButton && clicked >= 0 && SectionRect(clicked).contains(e->position().toPoint()) &&
        OnSectionClick)
        OnSectionClick(clicked);
    QWidget::mouseReleaseEvent(e);
}

}  // namespace cl
