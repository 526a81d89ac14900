#include "DComponents/DAttachmentsBox.h"

#include "DComponents/IContainers.h"
#include "DComponents/IListBox.h"
#include "core/attachments_box.h"
#include "core/colors.h"
#include "core/controller.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/text.h"
#include "forms/appearance.h"
#include "forms/dialogs.h"
#include "forms/linkopen.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/wutil.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTabWidget>

namespace cl {

namespace {

std::vector<std::string> Items(const IListBox* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); i++) out.push_back(StdStr(list->item(i)->text()));
    return out;
}

// The tab's caption: the page's tab text when it is a page, and its title.
void SetTabCaption(QWidget* sheet, const std::string& caption) {
    sheet->setWindowTitle(QStr(caption));
    if (QTabWidget* tabs = TabWidgetOf(sheet))
        if (int i = tabs->indexOf(sheet); i >= 0) tabs->setTabText(i, QStr(caption));
}

}  // namespace

DAttachmentsBox::DAttachmentsBox(QWidget* owner, StatusBar* bar, QWidget* sheet, IListBox* list, QLineEdit* edit,
                                 QAbstractButton* button)
    : QObject(owner), list_box(list), name_edit(edit), browse_button(button), tab_sheet(sheet), status(bar),
      form(owner), list_viewport_(list->viewport()), list_alive_(list) {
    connect(name_edit, &QLineEdit::textChanged, this, [this] {
        SetChangesMade(true);
        UpdateAttachCaption();
    });
    name_edit->installEventFilter(this);
    if (browse_button) {
        browse_button->installEventFilter(this);
        connect(browse_button, &QAbstractButton::clicked, this, &DAttachmentsBox::attach_browseClick);
    }
    list_box->installEventFilter(this);
    list_viewport_->installEventFilter(this);
    list_box->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(list_box, &QListWidget::itemDoubleClicked, this, &DAttachmentsBox::AttachmentsDoubleClick);
    list_box->OnDrawItem = [this](QPainter& canvas, int index, const QRect& r, bool selected) {
        ListBoxColorFix(canvas, selected, list_box, r);
        if (index < 0 || index >= list_box->count()) return;
        const QString path = list_box->item(index)->text();
        const QFontMetrics m(list_box->font());
        canvas.setFont(list_box->font());
        const QRect text_at = r.adjusted(2, 0, 0, 0);
        canvas.drawText(text_at, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, path);
        const std::string size = AttachSizeSuffix(StdStr(path));
        if (size.empty()) return;
        canvas.setPen(QColorOf(ColorUnimportantText(), list_box));
        canvas.drawText(text_at.adjusted(m.horizontalAdvance(path), 0, 0, 0),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStr(size));
    };
}

DAttachmentsBox::~DAttachmentsBox() {
    if (list_alive_) list_alive_->OnDrawItem = nullptr;
}

int DAttachmentsBox::MaxAttachments() { return Controller().ser.max_attachments; }

std::vector<std::string> DAttachmentsBox::Files() const { return Items(list_box); }

void DAttachmentsBox::SetChangesMade(bool flag) {
    if (OnChangesMade) OnChangesMade(flag);
}

bool DAttachmentsBox::AddSingleAttachment(const std::string& name) {
    const attach_check c = AttachSingleCheck(Items(list_box), name, MaxAttachments());
    if (!c.ok) {
        StatusText2(status, c.message, true);
        return false;
    }
    if (c.clear_status) StatusClear(status);
    if (c.append) list_box->addItem(QStr(name));
    return true;
}

bool DAttachmentsBox::AddAttachment() {
    const std::string text = StdStr(name_edit->text());
    if (text.empty()) return true;
    bool ok = true;
    if (IsAttachPattern(text)) {
        const std::vector<std::string> files = AttachPatternFiles(text);
        if (files.empty()) {
            StatusText2(status, alang_get("No matching file names"), true);
            return false;
        }
        for (const std::string& f : files)
            if (!AddSingleAttachment(f)) ok = false;
        name_edit->clear();
    } else {
        ok = AddSingleAttachment(text);
    }
    if (ok) name_edit->clear();  // its change handler updates the caption
    return ok;
}

std::string DAttachmentsBox::SetAttachments(const std::vector<std::string>& names) {
    std::string failed;
    bool failed_once = false;
    for (const std::string& name : names)
        if (!AddSingleAttachment(name) && !failed_once) {
            failed = GetStatus2Text(status);
            failed_once = true;
        }
    if (QTabWidget* pages = TabWidgetOf(tab_sheet); pages && pages->currentWidget() == tab_sheet) MySetFocus(name_edit);
    UpdateAttachCaption();
    SetChangesMade(false);
    return failed;
}

void DAttachmentsBox::WMDropFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) AddSingleAttachment(name);
    UpdateAttachCaption();
}

void DAttachmentsBox::DeleteAttachments() {
    {
        QSignalBlocker quiet(list_box);
        int current = list_box->currentRow();
        for (int i = list_box->count() - 1; i >= 0; i--)
            if (list_box->item(i)->isSelected()) delete list_box->takeItem(i);
        if (current >= list_box->count()) current = list_box->count() - 1;
        if (current >= 0) {
            list_box->setCurrentRow(current);
            list_box->item(current)->setSelected(true);
        }
    }
    list_box->viewport()->update();
    UpdateAttachCaption();
    SetChangesMade(true);
}

void DAttachmentsBox::UpdateAttachCaption() {
    SetTabCaption(tab_sheet, alang_get("Attach &File") + AttachCaptionSuffix(StdStr(name_edit->text()), Items(list_box)));
}

void DAttachmentsBox::attach_browseClick() {
    std::vector<std::string> files = MyOpenDialog3(form, StdStr(name_edit->text()), false, false, true);
    if (files.empty()) return;
    {
        QSignalBlocker quiet(name_edit);  // the emptying is part of the browse
        name_edit->clear();
    }
    SetAttachments(files);
    SetChangesMade(true);
}

void DAttachmentsBox::AttachmentsDoubleClick() {
    const int i = list_box->currentRow();
    if (i >= 0 && i < list_box->count()) dolink(StdStr(list_box->item(i)->text()));
}

void DAttachmentsBox::AttachmentsMouseDown(const QPoint& at) {
    QListWidgetItem* under = list_box->itemAt(at);
    if (under && !under->isSelected()) {
        list_box->clearSelection();
        list_box->setCurrentItem(under);
        under->setSelected(true);
    }
    const int selected = static_cast<int>(list_box->selectedItems().size());
    if (selected == 0) return;
    PopupClear();
    PopupAddOption(alang_get(selected == 1 ? "Remove attachment" : "Remove attachments"),
                   [this](MMenuItem*) { DeleteAttachments(); });
    PopupShow2();
}

bool DAttachmentsBox::attach_nameKeyDown(int key, bool ctrl) {
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!enter) return false;
    if (ctrl && ctrl_enter_flag && *ctrl_enter_flag) {
        if (OnSend) OnSend();
        return true;
    }
    if (!name_edit->text().isEmpty()) {
        AddAttachment();
        return true;
    }
    if (OnEmptyEnter) OnEmptyEnter();
    return false;
}

bool DAttachmentsBox::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (watched == name_edit || watched == browse_button) {
            if (attach_nameKeyDown(k->key(), k->modifiers() & Qt::ControlModifier)) return true;
            // The Enter character never reaches the field.
            if (watched == name_edit && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) return true;
        }
        if (watched == list_box && k->key() == Qt::Key_Delete) {
            DeleteAttachments();
            return true;
        }
    }
    if (watched == list_viewport_ && e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::RightButton) {
            AttachmentsMouseDown(m->position().toPoint());
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

}  // namespace cl
