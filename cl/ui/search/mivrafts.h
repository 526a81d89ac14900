// The full-text search window "Full Text Search": searches the main server's
// discussion articles with the words and options given, lists the results
// page by page ("More Results" appends the next page) and opens a result's
// article (or, from its Group or Date column, its group). The controller
// opens one per group text (TMain::FTSWindow in ui/main/MivraMain.h).
#pragma once

#include "DComponents/DHeader.h"
#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IHeaderControl.h"
#include "DComponents/IListBox.h"
#include "DComponents/IStatusBar.h"
#include "core/fts.h"
#include "ui/common/MivraBaseForm.h"

#include <QComboBox>
#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace cl {

// The list's first twelve entries become the language's month names.
void MonthOptions(QComboBox* list);

class TFTS : public ui::TMivraForm {
    Q_OBJECT
public:
    explicit TFTS(QWidget* owner = nullptr);
    ~TFTS() override;

    // ---- Controls, by their names in the form.
    IScrollBox* OptionsScroll;
    IGroupBox *TopBox, *ResultsBox;
    IEdit *search_for, *match_groups;
    IButton *SearchButton, *MoreButton, *AdvancedButton;
    ILabel *MatchGroupsLabel, *andlabel;
    ICheckBox *MatchGroupsExact, *MatchAll, *MatchPartial;
    IPanel* Panel1;
    IRadioButton *sw0, *sw1, *sw2, *sw3, *radio1, *radio2;
    IComboBox *sort_by, *date1, *f_date, *f_mon, *f_year, *t_date, *t_mon, *t_year;
    IPanel* ArticleHeaderPanel;
    IHeaderControl* ArticleHeaderControl;
    TUpDown* ArticleHeaderArrows;
    IListBox* result_list;
    IStatusBar* status;

    // ---- State.
    std::vector<FTSResult> results;
    std::unique_ptr<DHeader> header;
    bool advanced = true;
    bool appending = false;
    bool first_group = true;
    bool first_activate = false;
    std::string start_group;

    void SetGroup(const std::string& group);
    void DoLang(bool flag = false);
    void DoSearch(bool first_page);
    void SearchCallback(const std::string& header_text, const std::string& body);
    static void SearchCallbackFn(void* self, const std::string& header_text, const std::string& body);
    void SavePrefs();
    void SetAdvanced(bool on);
    void EnableAll(bool on);
    // The options as the controls hold them.
    fts_options Options() const;

    // ---- Event handlers.
    void SearchButtonClick();
    void MoreButtonClick();
    void AdvancedButtonClick();
    void match_groupsChange();
    void date1Change();
    void f_dateChange();
    void result_listDrawItem(QPainter& canvas, int index, const QRect& r, bool selected);
    void result_listDblClick();
    // The row's article in the viewer, or its group's discussion window.
    void ShowResult(int index);
    void ShowGroup(int index);
    void FormCreate();
    void FormActivate();
    void FormResize();
    void FormDestroy();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void MakeControls();
    void FitWidth();
    void Layout();
    // The options placed at that width; returns the height they take.
    int PlaceOptions(int w);
    void FillYears();
    // "More Results" as it was before the pending request.
    bool more_before_ = false;
};

}  // namespace cl
