// Probe command of the options tree: the nodes a set of page captions make
// and, with --find, what a search shows in the search box.
#include "DComponents/DTreeTab.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IPageControl.h"
#include "forms/qtext.h"
#include "probe/probe.h"

#include <QApplication>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Depth(const QTreeWidgetItem* node) {
    int d = 0;
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent()) d++;
    return d;
}

// treetab CAPTION... [--find TEXT]: one "level|text" line per node, then
// the search box's caption after one search.
int probe_treetab(int argc, char** argv) {
    std::vector<std::string> captions;
    bool find = false;
    std::string text;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--find") == 0 && i + 1 < argc) {
            find = true;
            text = argv[++i];
        } else {
            captions.emplace_back(argv[i]);
        }
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qt_argc = 1;
    char name[] = "mivra-probe";
    char* qt_argv[] = {name, nullptr};
    QApplication app(qt_argc, qt_argv);
    cl::FlashPauseMs() = 0;  // nobody watches the flash here
    QWidget form;
    auto* tree = new QTreeWidget(&form);
    auto* pages = new cl::IPageControl(&form);
    auto* panel = new cl::IPanel(&form);
    for (const std::string& c : captions) {
        auto* sheet = new cl::ITabSheet;
        sheet->setWindowTitle(cl::QStr(c));
        pages->AddPage(sheet);
    }
    cl::DTreeTab tab(tree, panel, pages);
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        std::printf("%d|%s\n", Depth(*it), cl::StdStr((*it)->text(0)).c_str());
    if (find) {
        auto* box = new cl::IGroupBox(&form);
        box->setTitle("Find Preference");
        auto* edit = new cl::IEdit(box);
        tab.SetSearchFields(edit, box);
        edit->setText(cl::QStr(text));
        tab.DoSearch();
        std::printf("%s\n", cl::StdStr(box->title()).c_str());
    }
    return 0;
}
PROBE_COMMAND("treetab", "treetab CAPTION... [--find TEXT]", probe_treetab);

}  // namespace
