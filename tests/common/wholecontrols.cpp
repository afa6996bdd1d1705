/*
 * Collects one text line for each visible control that is cut, too small for its text or laid over
 * a neighbour. The walk starts at the window, descends through plain containers and stops at
 * composite controls, while one output vector is passed down by reference. Each control is
 * measured against its ancestors first, then against its caption or font; overlaps are tested once
 * a parent's children are gathered. The window has to be shown and laid out beforehand, because
 * hidden widgets are skipped and the geometry is read as it stands.
 */
#include "common/wholecontrols.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>

namespace {

// The object name wins; without one the class name stands in, with the text of a label or button
// in quotes, such as QLabel "Size".
std::string nameOf(const QWidget* w) {
    QString n = w->objectName();
    if (n.isEmpty()) {
        n = QString::fromLatin1(w->metaObject()->className());
        if (auto* l = qobject_cast<const QLabel*>(w)) n += QStringLiteral(" \"") + l->text() + QLatin1Char('"');
        if (auto* b = qobject_cast<const QAbstractButton*>(w)) n += QStringLiteral(" \"") + b->text() + QLatin1Char('"');
    }
    return n.toStdString();
}

// A control whose inner widgets are its own.
bool composite(const QWidget* w) {
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTabBar*>(w);
}

// Composites count as controls too, so a combo box is itself checked although walk does not enter
// it.
bool control(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QProgressBar*>(w) || composite(w);
}

// The width a button's caption takes, with its check or radio mark or icon.
int captionRoom(const QAbstractButton* b, int& needed) {
    QString text = b->text();
    // The ampersand that marks a shortcut letter is not drawn, so it must not add to the width.
    text.remove(QLatin1Char('&'));
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = text;
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(b)) contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(b)) contents = QStyle::SE_RadioButtonContents;
    const QRect room = b->style()->subElementRect(contents, &opt, b);
    needed = b->fontMetrics().horizontalAdvance(text);
    // A 40 pixel caption with a 16 pixel icon needs 60.
    if (!b->icon().isNull()) needed += b->iconSize().width() + 4;
    return room.width();
}

void check(QWidget& window, QWidget* w, std::vector<std::string>& out) {
    const std::string name = nameOf(w);
    // Inside every parent up to the window.
    const QRect own(w->mapTo(&window, QPoint(0, 0)), w->size());
    // Both rectangles are in window coordinates, so any ancestor can be compared directly. Only
    // the nearest one that cuts is reported.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const QRect area = p == &window ? window.rect() : QRect(p->mapTo(&window, QPoint(0, 0)), p->size());
        if (!area.contains(own)) {
            const auto rect = [](const QRect& r) {
                return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                       std::to_string(r.height());
            };
            out.push_back(name + ": " + rect(own) + " cut by " + nameOf(p) + " " + rect(area));
            break;
        }
        if (p == &window) break;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
        int needed = 0;
        const int room = captionRoom(b, needed);
        if (room < needed)
            out.push_back(name + ": caption cut (" + std::to_string(room) + " < " + std::to_string(needed) + ")");
    }
    if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
        const QSize hint = l->sizeHint();
        if (l->wordWrap()) {
            // A wrapped label can trade width for height, so only the height it needs at its
            // present width counts.
            const int h = l->heightForWidth(l->width());
            if (h > l->height())
                out.push_back(name + ": text cut (" + std::to_string(l->height()) + " < " + std::to_string(h) + " high)");
        } else if (l->width() < hint.width() || l->height() < l->fontMetrics().height()) {
            out.push_back(name + ": text cut (" + std::to_string(l->width()) + "x" + std::to_string(l->height()) + " < " +
                          std::to_string(hint.width()) + "x" + std::to_string(l->fontMetrics().height()) + ")");
        }
    }
    // These can scroll their text sideways, so only the height is tested.
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
        if (w->height() < w->fontMetrics().height() + 2)
            out.push_back(name + ": too low for its text (" + std::to_string(w->height()) + ")");
    }
}

void walk(QWidget& window, QWidget* parent, std::vector<std::string>& out) {
    std::vector<QWidget*> shown;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !w->isVisible() || w->isWindow()) continue;
        if (control(w)) {
            check(window, w, out);
            shown.push_back(w);
        }
        if (!composite(w)) walk(window, w, out);
    }
    // Geometry is relative to the parent, so only siblings are compared. Starting j after i
    // reports a pair once; edges that merely touch share no pixel and pass.
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                out.push_back(nameOf(shown[i]) + " overlaps " + nameOf(shown[j]));
}

}  // namespace

std::vector<std::string> ControlsNotWhole(QWidget& window) {
    std::vector<std::string> out;
    walk(window, &window, out);
    return out;
}
