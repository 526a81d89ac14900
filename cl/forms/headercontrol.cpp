#include "forms/headercontrol.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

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
        option.text = QString::fromStdString(Sections[size_t(i)].text);
        option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        if (i == pressed_) option.state |= QStyle::State_Sunken;
        style()->drawControl(QStyle::CE_Header, &option, &p, this);
    }
}

void THeaderControl::mousePressEvent(QMouseEvent* e) {
    pressed_ = -1;
    for (int i = 0; i < static_cast<int>(Sections.size()); i++)
        if (SectionRect(i).contains(e->position().toPoint())) pressed_ = i;
    update();
    QWidget::mousePressEvent(e);
}

void THeaderControl::mouseReleaseEvent(QMouseEvent* e) {
    pressed_ = -1;
    update();
    QWidget::mouseReleaseEvent(e);
}

}  // namespace cl
