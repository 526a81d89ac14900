// The group search window: chat rooms and discussion groups of the main
// server found by words in their names and by category, listed in two
// lists whose column headers sort the search; a double click or Enter
// opens the group. One instance, made by TMain::DoGroupSearch
// (ui/friends/FriendWindows.h).
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IHeaderControl.h"
#include "DComponents/IListBox.h"
#include "DComponents/IStatusBar.h"
#include "core/group_search.h"
#include "ui/common/MivraBaseForm.h"

#include <QSplitter>
#include <string>
#include <vector>

namespace cl {

class TGroupSearch : public ui::TMivraForm {
    Q_OBJECT
public:
    explicit TGroupSearch(QWidget* parent = nullptr);
    ~TGroupSearch() override;

    IGroupBox* searchPanel;
    IEdit* search_text;
    ICheckBox* islocal;
    IGroupBox* CategoriesGroupBox;
    IPanel *ccp1, *ccp2;
    ICheckBox *cc1, *cc2, *cc3, *cc4, *cc5, *cc6;
    IButton *FindButton, *MoreButton;
    ICheckBox *ChatRoomsOnly, *DiscussionGroupsOnly;  // hidden; no request reads them
    IGroupBox* GroupBox2;
    QSplitter* Splitter1;
    IGroupBox *ChatPanel, *DiscussionPanel;
    IHeaderControl *ChatHeaders, *DiscussionHeaders;
    IListBox *chat_list, *discussion_list;
    IStatusBar* status;

    bool first_paint = true;
    std::vector<found_group> groups;
    std::vector<int> chat_index, discussion_index;
    bool searching = false;
    int sort_value = 0;
    // The number of the latest request; a reply to an earlier one is dropped (and counted).
    int search_generation = 0;
    int dropped_replies = 0;

    void DoLang(int flag = 1);
    void DoCaptions();
    void SaveWindowPositionPrefs();
    void CloseStuff(int& allow) override;
    void Search();
    void OldSearch();
    void ClearGroups();
    void UpdateResultCount();
    void HeaderSectionClick(bool chat, int section);
    void CheckArrows();
    void SelectChatRoom();
    void SelectDiscussion();
    // Whether the "Host" column is gone (a standalone server).
    bool HostRemoved() const { return ChatHeaders->Sections.size() == 3; }

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    static void GroupSearchCallback(void* context, const std::string& header, const std::string& body);
    void SearchDone(int generation, const std::string& header, const std::string& body);
    void MakeControls();
    void FormCreate();
    void FormShow();
    void FirstTime();
    void LocalOnlyCheck();
    void LayoutSearchPanel();
    void SetCategoryCaptions();
    void SelectGroup(const found_group& r);
    void DrawResultItem(QPainter& canvas, IListBox* list, int index, const QRect& r, bool selected, bool chat);
};

}  // namespace cl
