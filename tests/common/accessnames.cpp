#include "common/accessnames.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextDocument>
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

// A label's text as it shows: rich text as its plain text, a mnemonic's "&"
// left out ("&&" shows one).
QString shownText(const QLabel& label) {
    QString text = label.text();
    if (label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument doc;
        doc.setHtml(text);
        return doc.toPlainText();
    }
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

}  // namespace

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

std::vector<std::string> AccessibleLabelsOf(QWidget* widget) {
    std::vector<std::string> out;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface) return out;
    for (const auto& [other, relation] : iface->relations(QAccessible::Label))
        out.push_back(other->text(QAccessible::Name).toStdString());
    return out;
}

std::vector<std::string> LabelsNotReadAsShown(QWidget& window) {
    std::vector<std::string> out;
    for (QLabel* l : window.findChildren<QLabel*>()) {
        if (l->window() != &window || !shownInItsPage(l, window)) continue;
        const QString shown = shownText(*l);
        if (shown.trimmed().isEmpty()) continue;
        const QString name = AccessibleName(l);
        if (name == shown) continue;
        out.push_back((l->objectName() + QStringLiteral(" reads '") + name + QStringLiteral("', shows '") + shown +
                       QLatin1Char('\'')).toStdString());
    }
    return out;
}

void FillEmptyLabels(QWidget& window) {
    for (QLabel* l : window.findChildren<QLabel*>())
        if (l->text().isEmpty() && l->pixmap().isNull()) l->setText(QStringLiteral("1,234"));
}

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
