// The hot-key field: a key combination typed into it is its value, shown as
// text. It paints itself when the colour scheme asks for another background
// colour or a picture, with the modifier names translated.
#pragma once

#include "DComponents/drawing.h"
#include "forms/control.h"
#include "forms/ownerdraw.h"

#include <QWidget>
#include <functional>
#include <string>

namespace cl {

using TranslateFn = std::function<std::string(const std::string&)>;

// The display text of a key combination (a shortcut value, forms/ownerdraw.h); `lang` translates "None" and the
// modifier names (none leaves them as they are).
std::string HotKeyToText(int hot_key, const TranslateFn& lang = nullptr);
// The key code of a Qt key (letters, digits, keypad digits, function and
// named keys); 0 for a key that has none.
int KeyCodeOfQtKey(int qt_key, bool keypad);

// The class library's hot-key control: takes the focus, records the
// combination pressed, draws itself as an edit field with its text.
class THotKey : public SeamControl<QWidget> {
    Q_OBJECT
public:
    explicit THotKey(QWidget* parent = nullptr);
    int HotKey() const { return hot_key_; }
    void SetHotKey(int hot_key);
    std::function<void()> OnChange;                // the user changed the value
    std::function<void(bool focused)> OnFocusChanged;
    QSize sizeHint() const override;

protected:
    // The standard look: an edit field's frame and the text.
    void StandardPaint(QPainter& p);
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    int hot_key_ = 0;
};

// The two colourable fields share everything but the picture.
class DHotKey : public THotKey {
    Q_OBJECT
public:
    explicit DHotKey(QWidget* parent = nullptr);
    TColor BackgroundColor = clWindow;
    // Decides with BackgroundColor whether the field paints itself; the text
    // is drawn in the font's colour.
    TColor FontColor = clWindowText;
    TranslateFn TranslateHook;
    TColor GetBColor() const { return BackgroundColor; }
    void SetBColor(TColor c) { BackgroundColor = c; }
    TColor GetFColor() const { return FontColor; }
    void SetFColor(TColor c) { FontColor = c; }
    QFont GetMyFont() const { return font(); }
    void SetMyFont(const QFont& f) { setFont(f); }
    // The text through TranslateHook when one is set.
    std::string alang_get(const std::string& text) const;
    std::string HotKeyToText(int hot_key) const;
    // The paint handler.
    void DrawItem(QPaintEvent* e);

protected:
    void paintEvent(QPaintEvent* e) override { DrawItem(e); }
    virtual DPicture* Picture() const { return nullptr; }
};

class IHotKey : public DHotKey {
    Q_OBJECT
public:
    using DHotKey::DHotKey;
    DPicture* BackgroundPicture = nullptr;  // the scheme's text-area picture, borrowed

protected:
    DPicture* Picture() const override { return BackgroundPicture; }
};

}  // namespace cl
