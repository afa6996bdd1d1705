#include "common/accessnames.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QWidget>

namespace {

// Inside a control whose inner widgets are its own: a spin box's edit, a
// scroll area's viewport and bars, a combo box's parts but its edit (which
// the accessibility tree offers as a text field of its own).
bool innerPart(const QWidget* w, const QWidget& window) {
    for (const QWidget* p = w->parentWidget(); p && p != &window; p = p->parentWidget()) {
        if (auto* box = qobject_cast<const QComboBox*>(p)) return w != box->lineEdit();
        if (qobject_cast<const QAbstractSpinBox*>(p)) return true;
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
        const QString name = w->objectName().isEmpty() && w->parentWidget()
                                 ? w->parentWidget()->objectName() + QStringLiteral("'s part")
                                 : w->objectName();
        out.push_back(name.toStdString() + " (" + w->metaObject()->className() + ")");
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
