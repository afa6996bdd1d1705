#pragma once
// TPickList: a list box whose selected items show by a check box with an X or
// by bold text instead of the usual highlight, whose texts are drawn with tab
// stops given as a text such as "16" (in average character widths, from the
// client area's left edge), and which reports a change of the current item.
#include <functional>
#include <string>
#include <vector>

#include "diskspace/TTablist.h"

enum TSelectedStyle : unsigned char { psStandard = 0, psCheckbox = 1, psBoldText = 2, psOwnerDraw = 3 };

class TPickList : public TListBoxBase {
    Q_OBJECT
public:
    explicit TPickList(QWidget* parent = nullptr);

    bool UseTabStops() const { return useTabStops_; }
    void setUseTabStops(bool on);
    TSelectedStyle SelectedStyle() const { return selectedStyle_; }
    void setSelectedStyle(TSelectedStyle style);
    // The stops as typed, joined by ";". Writing parses the text: a piece
    // that is no whole number raises EConvertError (piece + " is an invalid
    // tab stop"), keeping the pieces before it.
    std::string TabStops() const;
    void setTabStops(const std::string& text);
    // The stops in pixels: each value times the average character width.
    std::vector<int> tabStopPixels() const;

    // Both come from the user's mouse and keys only: OnClick on each click on
    // an item and each selection change by a key; OnChange when that left
    // another item current than the last change did.
    std::function<void()> OnClick;
    std::function<void()> OnChange;
    // psOwnerDraw: draws an item; without it the item's text is drawn plainly.
    std::function<void(QPainter& painter, int index, const QRect& rect, QStyle::State state)> OnDrawItem;

    // The current item noted, then OnChange.
    virtual void Change();

    void drawItem(QPainter& painter, int index, const QRect& rect, QStyle::State state) const override;

protected:
    // The list box's click notification: OnClick, then Change when the
    // current item is another than at the last change.
    virtual void Click();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void drawCheckboxItem(QPainter& painter, int index, const QRect& rect, QStyle::State state) const;
    void drawBoldItem(QPainter& painter, int index, const QRect& rect, QStyle::State state) const;
    void drawText(QPainter& painter, int x, const QRect& rect, int index) const;

    bool useTabStops_ = true;
    TSelectedStyle selectedStyle_ = psCheckbox;
    int lastIndex_ = -1;
    std::vector<std::string> tabStops_;
    bool pressedOnItem_ = false;
    bool keyMoved_ = false;
};
