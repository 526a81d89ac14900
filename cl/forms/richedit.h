// The rich-edit control of the text views: a QTextEdit with multi-level
// undo and its limit, an insert/overwrite mode that survives re-creation
// (reported by OnInsertChange when the user toggles it), optional URL
// detection whose click opens the link (through dolink, forms/linkopen.h)
// and saved tab stops.
#pragma once

#include "core/colors.h"
#include "forms/control.h"

#include <QTextCharFormat>
#include <QTextEdit>
#include <functional>
#include <string>

namespace cl {

class TRichEdit20;

// Style2 members, as bits.
enum : int { fsBold2 = 1, fsItalic2 = 2, fsUnderline2 = 4, fsStrikeOut2 = 8, fsSuperscript2 = 16, fsSubscript2 = 32 };

// Character attributes of the selection (kind 0) or of new text (kind 1):
// back colour (clWindow: none of its own), six styles and the link state.
class TTextAttributes2 {
public:
    TTextAttributes2(TRichEdit20* edit, int kind) : edit_(edit), kind_(kind) {}
    TColor BackColor() const;
    void SetBackColor(TColor colour);
    int Style2() const;
    void SetStyle2(int style);
    // 0 off, 1 on, 2 mixed over the selection; writing 2 changes nothing.
    int Link() const;
    void SetLink(int link);
    void Assign(const TTextAttributes2& source);

private:
    QTextCharFormat read() const;
    void write(const QTextCharFormat& f);
    TRichEdit20* edit_;
    int kind_;
};

// Paragraph attributes bound to one control.
struct TParaAttributes2 {
    TRichEdit20* edit = nullptr;
};

class TRichEdit20 : public SeamControl<QTextEdit> {
    Q_OBJECT
public:
    explicit TRichEdit20(QWidget* parent = nullptr);

    TTextAttributes2 SelAttributes2{this, 0};
    TTextAttributes2 DefAttributes2{this, 1};
    TParaAttributes2 Paragraph2{this};
    // The default attributes (DefAttributes2) as a format.
    QTextCharFormat DefaultFormat;

    // Always true: Qt's text control has every feature of the 2.0 window.
    bool UseRichEdit20 = true;
    bool MultiUndoAvailable = false;
    int UndoLimit() const { return undo_limit_; }
    // Stores the limit in force; 0 switches undo off. Qt keeps no count of
    // its own, so a positive limit is recorded, not enforced.
    void SetUndoLimit(int limit);
    bool MultiUndo() const { return multi_undo_; }
    // Accepted only while the control holds no text and no undo history.
    void SetMultiUndo(bool on);
    bool AutoUrlDetect() const { return auto_url_detect_; }
    void SetAutoUrlDetect(bool on);
    // Count and 32 positions in twips, re-applied to every new window.
    void SetTabStops(int count, const int positions[32]);
    int TabCount = 0;
    int TabStops[32] = {};
    bool InsertMode = true;
    std::function<void(TRichEdit20*)> OnInsertChange;
    bool CanUndo() const;
    bool Undo();
    // Re-creation as the class library does it: text kept, undo, tab stops,
    // insert mode and URL detection set up again.
    virtual void RecreateWindow();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    // The character under a viewport point, -1 when none.
    int CharAtPoint(const QPoint& p) const;

private:
    void create_window();
    void apply_tab_stops();
    int undo_limit_ = 0;
    bool multi_undo_ = false;
    bool auto_url_detect_ = false;
};

}  // namespace cl
