// The tips window: one usage tip at a time ("Tip #%d (out of %d)"), Previous
// and Next wrapping round, and the list of when tips show by themselves.
// The position and the choice are stored when the window closes, so the
// next window starts with the tip after the last one shown.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/TIForm.h"

#include <string>
#include <vector>

namespace cl {

class ZRichEdit;

class TTips : public TIForm {
    Q_OBJECT
public:
    explicit TTips(QWidget* parent = nullptr);
    ~TTips() override;

    IPanel *ButtonPanel, *Panel1;
    IButton *PreviousButton, *NextButton, *CloseButton;
    IComboBox* TipsCombo;
    ZRichEdit* TipText;

    std::vector<std::string> tips;
    int tip_index = 0;

    // Reads the tips (rewriting the tips file when needed) and shows the one due.
    void PrepareShow();
    void SelectTip();
    void NextTip();
    void PreviousTip();
    void AddTip(const std::string& text) { tips.push_back(text); }
    void ClearTips() { tips.clear(); }
    void SavePrefs();
    // The controller's call when the window closes.
    void ClosingNow();
    void CloseNow();
    void DoCaptions();
    void DoLang(bool first_time = false);
    // The text the view shows.
    std::string ShownText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    int lang_window_ = -1;
};

}  // namespace cl
