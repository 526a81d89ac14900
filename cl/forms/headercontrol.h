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
enum TSectionTrackState { tsTrackBegin, tsTrackMove, tsTrackEnd };

class THeaderControl : public SeamControl<QWidget> {
    Q_OBJECT
public:
    using SeamControl::SeamControl;
    struct Section {
        std::string text;
        int width = 50;
        THeaderSectionStyle Style = hsText;
        int MinWidth = 0, MaxWidth = 10000;
    };
    std::vector<Section> Sections;
    // Off: a divider drag shows only its track and sets the width at the end.
    bool FullDrag = true;
    std::function<void()> OnResize;
    // The user dragged a divider: the track (the width may be changed at its
    // end), then the section's new width.
    std::function<void(int section, int& width, TSectionTrackState state)> OnSectionTrack;
    std::function<void(int section)> OnSectionResize;
    // A left-button click on a section (not the end of a divider drag).
    std::function<void(int section)> OnSectionClick;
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
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The section whose right divider lies at x, -1 for none.
    int DividerAt(int x) const;
    int TrackWidth(int x) const;
    int pressed_ = -1;
    int tracking_ = -1;  // the section whose divider is dragged
};

}  // namespace cl
