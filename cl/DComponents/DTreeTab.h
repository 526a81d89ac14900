// An options dialog navigated by a tree: the visible pages' captions become
// the tree's nodes (grouped by a dash), a heading over the tab row shows the
// current page's caption, and a search field finds captions and texts on the
// pages: each Enter shows the next match ("Result %d of %d" in the search
// box), brings its pages forward and flashes it.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <string>
#include <vector>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace cl {

class IPageControl;

class DTreeTab : public QObject {
    Q_OBJECT
public:
    // The controls belong to the owning form.
    DTreeTab(QTreeWidget* tree_view, QWidget* caption_panel, IPageControl* page_control);
    ~DTreeTab() override;

    QWidget* caption_panel;
    IPageControl* page_control;
    QTreeWidget* tree_view;
    int result_index = 0;
    std::string last_search;
    QLineEdit* search_edit = nullptr;
    QWidget* search_box = nullptr;
    std::vector<std::string> page_captions;
    std::string no_match_text = "No matching results";
    std::string result_format = "Result %d of %d";
    std::string search_box_caption;

    void SetSearchFields(QLineEdit* edit, QWidget* box);
    void SetSearchMessages(const std::string& format, const std::string& no_match);
    void Rebuild();
    void TreeTabBuild(IPageControl* pages, QTreeWidget* tree);
    void TreeTabChange();
    void UpdatePanel();
    void DoSearch();
    // The depth-first walk: counter below 0 counts matches, 0 or more picks
    // the match of that number (see core/tree_tab.h).
    QWidget* FindControl(QWidget* control, const std::string& t, int& counter);
    QWidget* IsMatch2(QWidget* control, const std::string& t, int& counter);
    bool CaptionCheck(QWidget* control, const std::string& t) const;
    void ControlMakeVisible(QWidget* control);
    void MyShowControl(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Hook();
    void Unhook();
    void TreeViewChange(QTreeWidgetItem* node, QTreeWidgetItem* previous);
    QMetaObject::Connection on_change_;
};

// Flashing, shared with other windows' searches. Each step repaints the
// control at once and then blocks for FlashPauseMs (150).
int& FlashPauseMs();
void FlashControl(QWidget* control);
void DoAll(QWidget* control);
void DoOne(QWidget* control, int phase);
void Pause(QWidget* control);
void Sleep(QWidget* control, int inset);

}  // namespace cl
