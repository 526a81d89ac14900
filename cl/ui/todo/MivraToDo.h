// The to-do window: the user's own to-do text as the server keeps it, who
// may see it, and a reminder at a time of day that repeats. The text and its
// versions are held in core/todo.h, so they outlive the window. A new window
// stays disabled until the text is there (held, from the disk copy or from
// the server); editing enables the two saves.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IStatusBar.h"
#include "ui/common/MivraBaseForm.h"

#include <QAction>
#include <string>
#include <vector>

namespace cl {

class TToDo : public ui::TMivraForm {
    Q_OBJECT
public:
    explicit TToDo(QWidget* parent = nullptr);
    ~TToDo() override;

    IStatusBar* status;
    IPanel *Panel1, *ButtonPanel, *CheckboxPanel;
    IGroupBox* ToDoBox;
    IMemo* ToDo;
    IButton *SaveButton, *SaveAndCloseButton;
    ILabel* VisibleLabel;
    IComboBox *ToDoVisible, *ShowCombo;
    ICheckBox* ShowCheckbox;
    IEdit* ShowEdit;

    int caption_depth = 0;
    bool close_after_save = false;
    bool changes_made = false;
    std::vector<int> visibility_values;

    // The File menu's own items (enabled with changes_made).
    QAction *SaveItem = nullptr, *SaveAndCloseItem = nullptr;

    void LoadToDo();
    void FillForm();
    void ChangesMade(bool flag);
    void EnableAll(bool flag);
    void FileMenuItems();
    bool CanClose();
    void SavePrefs();
    void DoLang(bool first_time = false);
    void DoCaptions();
    void LastModifedCaption();
    void FitCaptions();
    bool FetchFromForm();
    void Save();
    void SaveButtonClick();
    void SaveAndCloseButtonClick();
    static void LoadCallback(void* context, const std::string& header, const std::string& body);
    static void SaveCallback(void* context, const std::string& header, const std::string& body);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void FormActivate();
    int CaptionRoom() const;
    int VisibleBelowTop() const;
    void PlaceRows();
    // The visibility list stands below the buttons where the row cannot hold both.
    bool visible_below_ = false;
    int lang_window_ = -1;
};

}  // namespace cl
