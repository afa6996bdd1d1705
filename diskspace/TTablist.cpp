/*
 * Places and draws text with TABs and implements the list boxes built on that. The delegate set by
 * the base constructor hands each row to be painted to the virtual drawItem; for TTabListBox that
 * leads through drawStandardItem to DrawTabbedText, which cuts the text at its TABs, measures the
 * pieces and asks TabbedPiecePositions where they go. The items live in the QListWidget and are
 * converted to bytes when read. A sorted list stays sorted because Add looks for the place by
 * binary search, which relies on the order already being right.
 */
#include "diskspace/TTablist.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <algorithm>
#include <stdexcept>

#include "diskspace/dupscan.h"
#include "platform/codec.h"

// --- tabbed text -------------------------------------------------------------

std::vector<int> TabbedPiecePositions(const std::vector<int>& pieceWidths, int x, int tabOrigin,
                                      const std::vector<int>& stops, int avgCharWidth) {
    // At least 1, as the fallback below divides by it and a font may report an average width of 0.
    const int every = std::max(1, 8 * avgCharWidth);
    std::vector<int> positions;
    positions.reserve(pieceWidths.size());
    int at = x;
    for (std::size_t i = 0; i < pieceWidths.size(); ++i) {
        if (i > 0) {
            // The next stop right of where the text stands, from the origin.
            const int rel = at - tabOrigin;
            // Stays -1 while no given stop applies, which sends the piece to the fallback.
            int next = -1;
            if (stops.size() == 1 && stops[0] > 0) {
                // The next multiple strictly to the right: with a stop of 40, text standing at 39
                // goes to 40, and text standing at 40 goes to 80.
                next = (rel / stops[0] + 1) * stops[0];
            } else if (stops.size() > 1) {
                // The first hit ends the search, so the stops must be in ascending order: with 50
                // listed before 30, text at 10 would go to 50.
                for (int s : stops)
                    if (s > rel) {
                        next = s;
                        break;
                    }
            }
            // Reached with no stops, with a single one of 0 or less, or past the last of several.
            // At an average width of 6 it steps by 48 pixels, so text at 100 moves to 144.
            if (next < 0) next = (rel / every + 1) * every;
            at = tabOrigin + next;
        }
        positions.push_back(at);
        at += pieceWidths[i];
    }
    return positions;
}

void DrawTabbedText(QPainter& painter, int x, int top, int height, std::string_view text, int tabOrigin,
                    const std::vector<int>& stops, int avgCharWidth) {
    std::vector<QString> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = text.find('\t', start);
        // Two TABs in a row, or one at the end, give an empty piece. It has to stay in the list,
        // since each piece after the first stands for one TAB.
        pieces.push_back(toQ(text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start)));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    // Measured with the painter's font and not the list box's, so that a bold item is placed by
    // its bold widths.
    const QFontMetrics fm(painter.font());
    std::vector<int> widths;
    widths.reserve(pieces.size());
    for (const QString& p : pieces) widths.push_back(fm.horizontalAdvance(p));
    const std::vector<int> xs = TabbedPiecePositions(widths, x, tabOrigin, stops, avgCharWidth);
    // Even an empty piece gets a valid rectangle, and TextDontClip shows glyphs that reach past
    // their advance width.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        painter.drawText(QRect(xs[i], top, std::max(widths[i], 1) + 1, height),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, pieces[i]);
}

// --- the shared list box -----------------------------------------------------

namespace {

// Hands every item to its list box's drawItem, at the list box's item height.
class ItemDelegate : public QStyledItemDelegate {
public:
    explicit ItemDelegate(TListBoxBase* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The drawItem overrides change pen, brush, font and render hints; restoring keeps one
        // item's settings from reaching the next.
        painter->save();
        painter->setFont(list_->font());
        list_->drawItem(*painter, index.row(), option.rect, option.state);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), list_->ItemHeight()};
    }

private:
    TListBoxBase* list_;
};

// Items in order: a to z ignoring case, then by bytes.
bool itemBefore(std::string_view a, std::string_view b) {
    const int c = dupscan::CompareIgnoringCase(a, b);
    // Texts that differ only in case compare equal above and go by their bytes, so "ABC" comes
    // before "abc".
    return c != 0 ? c < 0 : a < b;
}

}  // namespace

TListBoxBase::TListBoxBase(QWidget* parent) : QListWidget(parent) {
    // A view does not own its delegate; the list box deletes this one as its parent.
    setItemDelegate(new ItemDelegate(this));
    // Holds because sizeHint gives each row the same height; the view may then measure one item
    // for all.
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    itemHeight_ = fontMetrics().height() + 2;
    applySelectionMode();
}

// An index without an item raises, and so does the -1 that ItemIndex gives when nothing is
// current; callers must test for it first.
std::string TListBoxBase::Items(int index) const {
    const QListWidgetItem* it = item(index);
    if (!it) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return fromQ(it->text());
}

int TListBoxBase::Add(std::string_view text) {
    int at = count();
    if (sorted_) {
        // After the items that do not come after it.
        int lo = 0, hi = count();
        // Ends at the first item that sorts after the text. Adding "b" to a, b, c: mid 1 is not
        // after it, so lo becomes 2; mid 2 is, so hi becomes 2, and the new "b" goes behind the
        // old one.
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (itemBefore(text, Items(mid))) hi = mid;
            else lo = mid + 1;
        }
        at = lo;
    }
    insertItem(at, toQ(text));
    return at;
}

void TListBoxBase::Delete(int index) {
    if (index < 0 || index >= count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete takeItem(index);
}

void TListBoxBase::Clear() { clear(); }

void TListBoxBase::setSorted(bool on) {
    if (on == sorted_) return;
    sorted_ = on;
    // Switching off leaves the items in the order they have.
    if (!on || count() < 2) return;
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(count()));
    for (int i = 0; i < count(); ++i) texts.push_back(Items(i));
    std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) { return itemBefore(a, b); });
    // The items are made anew from their texts, so the selection and the current row are lost.
    clear();
    for (const std::string& t : texts) addItem(toQ(t));
}

void TListBoxBase::setItemIndex(int index) {
    if (index < 0 || index >= count()) {
        setCurrentRow(-1);
        return;
    }
    setCurrentRow(index);
}

bool TListBoxBase::Selected(int index) const {
    const QListWidgetItem* it = item(index);
    if (!it) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return it->isSelected();
}

void TListBoxBase::setSelected(int index, bool on) {
    QListWidgetItem* it = item(index);
    if (!it) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    it->setSelected(on);
}

int TListBoxBase::SelCount() const { return static_cast<int>(selectedItems().size()); }

void TListBoxBase::setMultiSelect(bool on) {
    multiSelect_ = on;
    applySelectionMode();
}

void TListBoxBase::setExtendedSelect(bool on) {
    extendedSelect_ = on;
    applySelectionMode();
}

// Both flags are stored and evaluated together here, so their setters may be called in either
// order; extended selection has no effect until several items are selectable.
void TListBoxBase::applySelectionMode() {
    if (!multiSelect_) setSelectionMode(QAbstractItemView::SingleSelection);
    else setSelectionMode(extendedSelect_ ? QAbstractItemView::ExtendedSelection : QAbstractItemView::MultiSelection);
}

void TListBoxBase::setItemHeight(int height) {
    itemHeight_ = std::max(1, height);
    // The delegate's size hint changed: lay the items out again.
    doItemsLayout();
}

int TListBoxBase::averageCharWidth() const { return fontMetrics().averageCharWidth(); }

void TListBoxBase::drawFocus(QPainter& painter, const QRect& rect, QStyle::State state) const {
    if (!(state & QStyle::State_HasFocus)) return;
    QStyleOptionFocusRect focus;
    // initFrom fills in the whole widget's rectangle and state, so the item's own values must be
    // set after it.
    focus.initFrom(this);
    focus.rect = rect;
    // Some styles leave the focus frame out without this flag, for instance after a mouse click.
    focus.state |= QStyle::State_KeyboardFocusChange;
    focus.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

void TListBoxBase::drawStandardItem(QPainter& painter, int index, const QRect& rect, QStyle::State state,
                                    const std::vector<int>& stops, bool expandTabs) const {
    const bool selected = state & QStyle::State_Selected;
    painter.fillRect(rect, palette().color(selected ? QPalette::Highlight : QPalette::Base));
    painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    std::string text = Items(index);
    if (!expandTabs) std::replace(text.begin(), text.end(), '\t', ' ');
    DrawTabbedText(painter, rect.left() + 2, rect.top(), rect.height(), text, 0, stops, averageCharWidth());
    drawFocus(painter, rect, state);
}

// --- TTabListBox -------------------------------------------------------------

TTabListBox::TTabListBox(QWidget* parent) : TListBoxBase(parent) {}

void TTabListBox::SetTabStops(const std::vector<int>& stops) {
    // Tested before the assignment, so a refused call keeps the old stops.
    if (stops.empty()) throw std::invalid_argument("SetTabStops needs at least one tab stop");
    tabStops_ = stops;
    viewport()->update();
}

std::vector<int> TTabListBox::tabStopPixels() const {
    const int avg = averageCharWidth();
    std::vector<int> pixels;
    pixels.reserve(tabStops_.size());
    // Multiplied before dividing, so that quarters are not lost early: stop 10 at an average width
    // of 6 gives 60 / 4 = 15 pixels.
    for (int s : tabStops_) pixels.push_back(s * avg / 4);
    return pixels;
}

void TTabListBox::drawItem(QPainter& painter, int index, const QRect& rect, QStyle::State state) const {
    drawStandardItem(painter, index, rect, state, tabStopPixels(), true);
}
