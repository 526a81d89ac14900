// The class library's column header: sections with a text, a width and a
// style; owner-drawn sections go to the drawing handler, the others are
// drawn as the standard header; the section under the held button is pressed.
#pragma once

#include "forms/control.h"

#include <QFontMetrics>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace cl {

enum THeaderSectionStyle { hsText, hsOwnerDraw };

class THeaderControl : public SeamControl<QWidget> {
    Q_OBJECT
public:
    using SeamControl::SeamControl;
    struct Section {
        std::string text;
        int width = 50;
        THeaderSectionStyle Style = hsText;
    };
    std::vector<Section> Sections;
    // The drawing of owner-drawn sections.
    std::function<void(QPainter& canvas, int section, const QRect& r, bool pressed)> OnDrawSection;
    QRect SectionRect(int section) const;
    // The section under the held mouse button, -1 for none.
    int PressedSection() const { return pressed_; }
    // The text fitted to the width: characters dropped from its end, at
    // least one kept, and "..." after a cut.
    static QString FitText(const QFontMetrics& metrics, const QString& text, int available);

protected:
    virtual bool SectionOwnerDrawn(int section) const;
    virtual void DrawOwnSection(QPainter& p, int section, const QRect& r, bool pressed);
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int pressed_ = -1;
};

}  // namespace cl
