#pragma once
// List boxes whose items expand TAB characters: TTabListBox (tab stops set
// by SetTabStops, in quarters of the average character width) and, in
// Picklist.h, TPickList. Both keep their items as byte texts, have a fixed
// item height and are drawn by a delegate through one routine that places
// tabbed text the way the system's tabbed text output does.
#include <QListWidget>
#include <QStyle>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

// Where the pieces of a line cut at its TABs start. The first piece starts at
// x; each TAB moves to the next tab stop right of where the text stands.
// Stops are pixels from tabOrigin: none, every 8 average character widths;
// one, every that many pixels; several, each in turn and past the last the
// next multiple of 8 average widths.
std::vector<int> TabbedPiecePositions(const std::vector<int>& pieceWidths, int x, int tabOrigin,
                                      const std::vector<int>& stops, int avgCharWidth);

// Draws text at (x, top) with its TABs expanded as above, every piece whole.
void DrawTabbedText(QPainter& painter, int x, int top, int height, std::string_view text, int tabOrigin,
                    const std::vector<int>& stops, int avgCharWidth);

// What the two list boxes share: items as bytes, sorted a to z ignoring case
// (then by bytes) when Sorted, a fixed item height, selection as the list box
// has it. Items, ItemIndex and Selected set from code notify nobody.
class TListBoxBase : public QListWidget {
    Q_OBJECT
public:
    explicit TListBoxBase(QWidget* parent = nullptr);

    // The index the item went to.
    int Add(std::string_view text);
    void Delete(int index);
    void Clear();
    int Count() const { return count(); }
    std::string Items(int index) const;

    bool Sorted() const { return sorted_; }
    void setSorted(bool on);

    int ItemIndex() const { return currentRow(); }
    void setItemIndex(int index);
    bool Selected(int index) const;
    void setSelected(int index, bool on);
    int SelCount() const;
    // Several items selectable; with extended selection through Shift and Ctrl.
    void setMultiSelect(bool on);
    void setExtendedSelect(bool on);

    int ItemHeight() const { return itemHeight_; }
    void setItemHeight(int height);
    int averageCharWidth() const;

    // Draws one item into rect; the delegate calls it for every visible item.
    virtual void drawItem(QPainter& painter, int index, const QRect& rect, QStyle::State state) const = 0;

protected:
    // The standard look: the system's selection colours, the text at
    // rect.left + 2 with TABs expanded to stops (pixels from the client
    // area's left edge), or plainly when expandTabs is false.
    void drawStandardItem(QPainter& painter, int index, const QRect& rect, QStyle::State state,
                          const std::vector<int>& stops, bool expandTabs) const;
    void drawFocus(QPainter& painter, const QRect& rect, QStyle::State state) const;

private:
    void applySelectionMode();

    bool sorted_ = false;
    bool multiSelect_ = false;
    bool extendedSelect_ = true;
    int itemHeight_ = 16;
};

class TTabListBox : public TListBoxBase {
    Q_OBJECT
public:
    explicit TTabListBox(QWidget* parent = nullptr);

    // Tab stops in quarters of the average character width, in order; a
    // single value repeats. Needs at least one.
    void SetTabStops(const std::vector<int>& stops);
    const std::vector<int>& TabStops() const { return tabStops_; }
    // The stops in pixels from the client area's left edge.
    std::vector<int> tabStopPixels() const;

    void drawItem(QPainter& painter, int index, const QRect& rect, QStyle::State state) const override;

private:
    std::vector<int> tabStops_;
};
