/*
 * Builds the live and the preview picture set from background settings and hands their pictures to
 * widgets. BackgroundImageDataInit fills a set and publishes its shape to the colour code; Build,
 * registered while the program's statics are set up, leads to it as well.
 * ApplyTransparencyAndBackgroundImage then walks a control tree and gives the controls plain
 * pointers into the set. The set remains the owner, so controls need the walk again after a
 * rebuild.
 */
#include "forms/pictures.h"

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IHeaderControl.h"
#include "DComponents/IListBox.h"
#include "DComponents/IPageControl.h"
#include "DComponents/IStatusBar.h"
#include "DComponents/TIForm.h"
#include "core/log.h"
#include "core/looks.h"
#include "core/trace.h"
#include "forms/appearance.h"
#include "forms/menustyle.h"
#include "forms/picture.h"
#include "forms/qtext.h"

#include <QCoreApplication>
#include <QSplitter>
#include <QTimer>

namespace cl {

namespace {

// Each set owns its own pictures. What one takes from the other is copied, so either can be
// rebuilt or emptied alone.
BackgroundImageDataType live, preview;

// Windows may still paint with a replaced picture: it goes after the
// current event.
void DeleteSoon(std::unique_ptr<DPicture> p) {
    if (!p) return;
    if (!QCoreApplication::instance()) return;  // p freed here: no window can paint
    // The lambda does nothing when it runs; it only holds the last reference, and the picture is
    // deleted when the timer lets go of the lambda.
    std::shared_ptr<DPicture> keep(p.release());
    QTimer::singleShot(0, QCoreApplication::instance(), [keep] {});
}

// Tiling is reported only together with a window picture, whatever the settings say.
void PublishShape(const BackgroundImageDataType& set, bool is_preview) {
    ColorSchemeSetPictureShape(is_preview, PictureShape{set.window != nullptr, set.text_area != nullptr,
                                                        set.window && set.settings.tile});
    SetTextAreaPictureColour(is_preview, set.text_area != nullptr, set.text_area_colour);
}

void Build(bool is_preview, const BackgroundImageType& settings) {
    BackgroundImageDataInit(is_preview ? preview : live, settings, is_preview);
}

// The comma expression makes the call for its effect and yields true, which gives the static a
// value to hold.
const bool builder_registered = (SetPictureSetBuilder(&Build), true);

}  // namespace

BackgroundImageDataType& LiveImages() { return live; }
BackgroundImageDataType& PreviewImages() { return preview; }

void BackgroundImageDataInit(BackgroundImageDataType& set, const BackgroundImageType& b, bool is_preview) {
    CL_FN_HERE();
    (void)builder_registered;
    LogDebug("BackgroundImageDataInit()");
    LogDebug("current name=[%s] new=[%s]", set.settings.name.c_str(), b.name.c_str());
    // built is tested as well: a fresh set whose default settings happen to equal b would
    // otherwise be taken as done and never published.
    if (set.built && BackgroundImageCompare(set.settings, b)) return;
    // The other set is chosen by the flag, not by the reference, so is_preview has to match the
    // set passed in.
    BackgroundImageDataType& other = is_preview ? live : preview;
    const BackgroundImageDataType* source =
        other.built && BackgroundImageCompare(other.settings, b) ? &other : nullptr;
    if (source) LogDebug("setting copy_from");
    // The old pictures are moved out before the reset below, which would delete them at once. The
    // reset also clears button and highlight, which pointed into them.
    DeleteSoon(std::move(set.window));
    DeleteSoon(std::move(set.button_copy));
    DeleteSoon(std::move(set.text_area));
    set = BackgroundImageDataType{};
    set.settings = b;
    set.built = true;
    if (!b.name.empty() && b.on) {
        // An equal set without a window picture is not a reason to load the file again; this set
        // then stays without one too.
        if (source && source->window) {
            set.window = CopyPicture(source->window.get());
        } else if (!source) {
            auto p = std::make_unique<DPicture>();
            p->image.load(QStr(b.name));  // a GIF reads as its first frame
            LogDebug("Loaded picutre %d", p->image.isNull() ? 0 : 1);
            LogDebug("height=%d", p->Height());
            // A file that did not load has size 0, so window stays null and every picture below is
            // skipped.
            if (p->Height() > 0 && p->Width() > 0) set.window = std::move(p);
        }
    }
    const int* a = b.adjust;  // adjust flag, r, g, b; button flag, r, g, b; text flag, r, g, b
    if (set.window) {
        set.window->image = set.window->image.convertToFormat(QImage::Format_RGB32);
        set.window->Tile = b.tile;
        // A copy from the other set is adjusted already. A second pass would add up: at 50 percent
        // a channel of 100 becomes 177, and then 216.
        if (a[0] && !source) AdjustPicture(set.window->image, a[1], a[2], a[3]);
        // Made from the window picture after its own adjustment, so the two stack: with -50 for
        // both, a channel of 200 is 100 in the window and 50 on the button.
        if (a[4])
            set.button_copy = source && source->button_copy ? CopyPicture(source->button_copy.get())
                                                            : CopyAndAdjustPicture(set.window.get(), a[5], a[6], a[7]);
        if (b.apply_to_text) {
            if (source && source->text_area) {
                set.text_area = CopyPicture(source->text_area.get());
                set.text_area_colour = source->text_area_colour;
            } else {
                // Without the text flag the percentages are 0, a factor of 1, which leaves the
                // colours as they are.
                set.text_area = a[8] ? CopyAndAdjustPicture(set.window.get(), a[9], a[10], a[11])
                                     : CopyAndAdjustPicture(set.window.get(), 0, 0, 0);
                set.text_area_colour = MAKE_RGB(set.text_area->image);
            }
        }
        for (DPicture* p : {set.button_copy.get(), set.text_area.get()})
            if (p) p->Tile = b.tile;
    }
    // Borrowed pointers, set once their owners are final; both are null without a window picture.
    set.button = set.button_copy ? set.button_copy.get() : set.window.get();
    set.highlight = set.text_area ? set.button : nullptr;
    // Published for a set without pictures too, so that the colour code learns when they are gone.
    PublishShape(set, is_preview);
    LogDebug("BackgroundImageDataInit() done");
}

DPicture* ColorSchemeBackgroundImage() { return live.window.get(); }
DPicture* ColorSchemeButtonImage() { return live.button; }
DPicture* ColorSchemeTextAreaImage() { return live.text_area.get(); }

namespace {
// The tests are separate ifs, not a chain, so a widget gets the treatment of each listed class it
// is or derives from. Null pictures are assigned as well, which takes away those of an earlier
// set.
void ApplyPictures(QWidget* w, BackgroundImageDataType& set) {
    DPicture* window = set.window.get();
    DPicture* text = set.text_area.get();
    // A label that fills its own background would cover the picture beneath it.
    if (auto* l = qobject_cast<ILabel*>(w)) l->setAutoFillBackground(false);
    if (qobject_cast<TSplitter*>(w) || qobject_cast<QSplitter*>(w)) CustomFontsSplitterFix(w);
    if (auto* f = qobject_cast<TIForm*>(w)) f->BackgroundPicture = window;
    if (auto* l = qobject_cast<IListBox*>(w)) {
        l->SetBImage(text);
        l->SetHImage(set.highlight);
    }
    if (auto* c = qobject_cast<IComboBox*>(w)) {
        c->BImage = text;
        c->HImage = set.highlight;
        // Without a text-area picture the colour is left alone, not reset.
        if (text) c->Color = set.text_area_colour;
    }
    if (auto* e = qobject_cast<IEdit*>(w)) e->BImage = text;
    if (auto* m = qobject_cast<IMemo*>(w)) {
        m->BImage = text;
        if (RecursiveIsVisible(m)) {
            m->setUpdatesEnabled(false);
            m->setUpdatesEnabled(true);
            // repaint() draws at once where update() waits for the event loop; hidden memos are
            // spared it.
            m->viewport()->repaint();
        }
    }
    if (auto* s = qobject_cast<IStaticText*>(w)) s->BImage = window;
    if (auto* s = qobject_cast<IScrollBox*>(w)) s->BImage = window;
    if (auto* b = qobject_cast<IButton*>(w)) b->BImage = set.button;
    if (auto* s = qobject_cast<IStatusBar*>(w)) s->BImage = window;
    if (auto* h = qobject_cast<IHeaderControl*>(w)) {
        h->BImage = window;
        h->CheckOwnerDraw();
    }
    if (auto* p = qobject_cast<IPanel*>(w)) p->BImage = window;
    if (auto* g = qobject_cast<IGroupBox*>(w)) g->BImage = window;
    if (auto* t = qobject_cast<ITabSheet*>(w)) t->BImage = window;
    if (auto* c = qobject_cast<ICheckBox*>(w)) c->BImage = window;
    if (auto* r = qobject_cast<IRadioButton*>(w)) r->BImage = window;
    w->update();
    // Child windows, such as dialogs owned by a form, are left out with all they hold; they need a
    // call of their own.
    for (QObject* o : w->children())
        if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow()) ApplyPictures(c, set);
}
}  // namespace

void ApplyTransparencyAndBackgroundImage(QWidget* control, BackgroundImageDataType& set) {
    CL_FN_HERE();
    if (!ColorSchemeInitialised() || !control) return;
    // Only the control passed in is tested by name; a child with one of these names is still
    // walked as part of its parent's tree.
    if (control->objectName() == "Main" || control->objectName() == "MessageFrom") return;
    ApplyPictures(control, set);
}

void ApplyTransparencyAndBackgroundImage(QWidget* control) { ApplyTransparencyAndBackgroundImage(control, live); }

// The pictures are deleted at once here, not through DeleteSoon, so no control may paint with them
// afterwards. With built false again, the next BackgroundImageDataInit builds even for the same
// settings.
void PicturesReset() {
    live = BackgroundImageDataType{};
    preview = BackgroundImageDataType{};
    ColorSchemeSetPictureShape(false, PictureShape{});
    ColorSchemeSetPictureShape(true, PictureShape{});
    SetTextAreaPictureColour(false, false, 0);
    SetTextAreaPictureColour(true, false, 0);
}

}  // namespace cl
