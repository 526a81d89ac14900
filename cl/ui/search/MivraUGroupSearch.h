// The user-group search window: user groups of the main server found by
// words in their names, optionally only those the user belongs to, listed
// with whether each is public or personal. A double click adds the group to
// the user's list; the pop-up also shows its properties or writes to it.
// One instance, made by TMain::DoUGroupSearch (ui/friends/FriendWindows.h).
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "DComponents/IStatusBar.h"
#include "core/records.h"
#include "ui/common/MivraBaseForm.h"

#include <string>
#include <vector>

namespace cl {

class TUGroupSearch : public ui::TMivraForm {
    Q_OBJECT
public:
    explicit TUGroupSearch(QWidget* parent = nullptr);
    ~TUGroupSearch() override;

    IGroupBox* GroupBox2;
    IEdit* search_text;
    ICheckBox* MemberOnly;
    IButton *SearchButton, *MoreButton;
    IGroupBox* ResultsPanel;
    IListBox* results;
    IStatusBar* status;

    bool searching = false;
    bool has_more = false;
    int next_from = -1;
    std::vector<ugroup> ugroups;
    bool first_paint = true;
    // The number of the latest request; a reply to an earlier one is dropped.
    int search_generation = 0;

    void DoLang(int flag = 1);
    void DoCaptions();
    void EnableAll(bool on);
    void ClearResults();
    void Search();
    void OldSearch();
    void SelectUGroup(int line);
    void UGroupDo(bool send);
    void UGPopup();
    // The reply as the request's callback hands it over.
    void SearchDone(int generation, const std::string& header, const std::string& body);

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    static void SearchCallback(void* context, const std::string& header, const std::string& body);
    void MakeControls();
    void FormCreate();
    void FirstTime();
    void ResultsMouseDown(const QPoint& at, Qt::MouseButton button);
};

}  // namespace cl
