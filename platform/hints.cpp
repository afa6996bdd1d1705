#include "platform/hints.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {
constexpr const char* kHintProperty = "platHint";

QString g_current;
std::function<void()> g_handler;

void updateHint(const QString& longText) {
    if (longText == g_current) return;
    g_current = longText;
    if (g_handler) g_handler();
}

// Follows the mouse: entering a widget shows its hint; leaving one shows its
// parent's until the next widget is entered; leaving a window blanks it.
class HintWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() != QEvent::Enter && ev->type() != QEvent::Leave) return false;
        auto* w = qobject_cast<QWidget*>(obj);
        if (!w) return false;
        if (ev->type() == QEvent::Enter) updateHint(plat::longHint(plat::hintFor(w)));
        else if (w->isWindow()) updateHint(QString());
        else updateHint(plat::longHint(plat::hintFor(w->parentWidget())));
        return false;
    }
};

QPointer<HintWatcher> g_watcher;

constexpr const char* kNamedProperty = "platHintName";

void nameWithEdit(QWidget* w);

// The text of the label tied to a control (its buddy), without its "&".
QString buddyText(const QWidget* control) {
    for (const QLabel* l : control->window()->findChildren<QLabel*>())
        if (l->buddy() == control) return QString(l->text()).remove(QLatin1Char('&')).trimmed();
    return {};
}

// Every widget is polished once, just before it is first shown: by then its
// window has, as a rule, tied its labels and set its hints. A hint or tool
// tip set later names it then.
class HintNamer : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (!obj->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(obj);
        // A combo box may be polished early (measured for its layout) before
        // its window ties its label: its edit is named again when it is shown.
        if (ev->type() == QEvent::Polish || (ev->type() == QEvent::ToolTipChange && w->testAttribute(Qt::WA_WState_Polished)) ||
            (ev->type() == QEvent::Show && qobject_cast<QComboBox*>(w)))
            nameWithEdit(w);
        // A button's caption may come or go after it was named: a caption
        // shown is what it reads; a glyph left alone is named again. Qt tells
        // the button of neither, but paints it afterwards.
        else if (ev->type() == QEvent::Paint || ev->type() == QEvent::Show)
            if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->text().isEmpty() == b->accessibleName().isEmpty())
                plat::nameByHint(w);
        return false;
    }
};

// A control named, and an editable combo box's edit with it, which is named
// after its box (the edit may be polished before the box has its hint).
void nameWithEdit(QWidget* w) {
    plat::nameByHint(w);
    if (auto* box = qobject_cast<QComboBox*>(w); box && box->lineEdit()) plat::nameByHint(box->lineEdit());
}

QPointer<HintNamer> g_namer;

// A widget that shows a text or a value rather than taking input: assistive
// technology reads what it shows.
bool isDisplay(QWidget* w) {
    if (qobject_cast<const QLabel*>(w)) return true;
    const QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (!iface) return false;
    switch (iface->role()) {
        case QAccessible::StaticText:
        case QAccessible::StatusBar:
        case QAccessible::ProgressBar:
        case QAccessible::Indicator:
        case QAccessible::Graphic:
        case QAccessible::Animation:
        case QAccessible::Clock:
        case QAccessible::Chart: return true;
        default: return false;
    }
}
}  // namespace

namespace plat {
void setHint(QWidget* widget, const QString& hint) {
    widget->setProperty(kHintProperty, hint);
    widget->setAccessibleDescription(longHint(hint));
    // A window sets its hints once its labels are tied; a control on a page
    // not shown yet is polished only when the page is.
    if (g_namer) nameWithEdit(widget);
}

QString hint(const QWidget* widget) { return widget ? widget->property(kHintProperty).toString() : QString(); }

QString hintFor(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        QString h = hint(w);
        if (!h.isEmpty()) return h;
    }
    return {};
}

QString longHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

QString shortHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

void nameByHint(QWidget* w) {
    // A name of its own (set in code) stays; one this gave follows the hint.
    const QString given = w->property(kNamedProperty).toString();
    if (!w->accessibleName().isEmpty() && w->accessibleName() != given) return;
    if (!given.isEmpty()) {
        w->setAccessibleName(QString());
        w->setProperty(kNamedProperty, QVariant());
    }
    // An editable combo box's edit is a text field of the accessibility tree
    // of its own: named as its box would be (the box itself is read by its
    // text, its label as a relation).
    const QWidget* named = w;
    if (auto* box = qobject_cast<const QComboBox*>(w->parentWidget()); box && box->lineEdit() == w) named = box;
    QString text = named == w ? QString() : named->accessibleName().trimmed();
    if (text.isEmpty() && named != w) text = buddyText(named);
    if (text.isEmpty()) text = shortHint(hint(named)).trimmed();
    if (text.isEmpty()) text = named->toolTip().trimmed();
    // A display (a label, a status text, a bar) is read by what it shows,
    // also when it shows nothing yet: its hint is its description only.
    if (text.isEmpty() || isDisplay(w)) return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (!iface || !iface->text(QAccessible::Name).trimmed().isEmpty()) return;
    w->setAccessibleName(text);
    w->setProperty(kNamedProperty, text);
}

void nameControlsByHints() {
    if (g_namer || !qApp) return;
    g_namer = new HintNamer(qApp);
    qApp->installEventFilter(g_namer);
}
}  // namespace plat

namespace App {
QString currentHint() { return g_current; }

void setOnHint(std::function<void()> handler) {
    g_handler = std::move(handler);
    g_current.clear();  // a new hint line starts blank
    if (!g_watcher && qApp) {
        g_watcher = new HintWatcher(qApp);
        qApp->installEventFilter(g_watcher);
    }
}
}  // namespace App
