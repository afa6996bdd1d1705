#include "common/accessnames.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QStackedWidget>
#include <QWidget>

namespace {

// Inside a control whose inner widgets are its own: an editable combo box's
// edit, a spin box's edit, a scroll area's viewport and bars.
bool innerPart(const QWidget* w, const QWidget& window) {
    for (const QWidget* p = w->parentWidget(); p && p != &window; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p)) return true;
        // A scroll area's viewport and bars; what it scrolls is a control of its own.
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p))
            if (w == area->viewport() || !area->viewport()->isAncestorOf(w)) return true;
    }
    return false;
}

// Shown, or on a page of a notebook that another page covers now.
bool shownInItsPage(const QWidget* w, const QWidget& window) {
    for (const QWidget* p = w; p && p != &window; p = p->parentWidget())
        if (p->isHidden() && !qobject_cast<const QStackedWidget*>(p->parentWidget())) return false;
    return true;
}

// Reached by the keyboard, or by the accessibility tree's press action.
bool usable(const QWidget* w) { return w->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton*>(w); }

}  // namespace

std::vector<std::string> ControlsWithoutName(QWidget& window) {
    std::vector<std::string> out;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isWindow() || !usable(w) || innerPart(w, window) || !shownInItsPage(w, window)) continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (iface && !iface->text(QAccessible::Name).trimmed().isEmpty()) continue;
        out.push_back(w->objectName().toStdString() + " (" + w->metaObject()->className() + ")");
    }
    return out;
}

std::vector<QAbstractButton*> CheckableButtons(QWidget& window) {
    std::vector<QAbstractButton*> out;
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) out.push_back(b);
    return out;
}

bool ToggleAccessibly(QAbstractButton* button) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::toggleAction())) return false;
    actions->doAction(QAccessibleActionInterface::toggleAction());
    return true;
}
