// A horizontal up-down control without wrap, as the class library's: a
// click asks OnChanging first (which may refuse), then moves the position
// by one within the range and calls OnClick. Setting the position or the
// range from code calls neither.
#pragma once

#include <QWidget>
#include <functional>

class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);
    int Position() const { return position_; }
    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetRange(int min, int max);
    void SetPosition(int position);
    // A click on the left (-1) or right (+1) arrow.
    void Step(int by);
    std::function<void(bool& allow)> OnChanging;
    std::function<void()> OnClick;

private:
    int min_ = 1, max_ = 1, position_ = 1;
};
