#include "platform/hints.h"

#include <QAccessible>
#include <QApplication>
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

// Every widget is polished once, just before it is first shown: by then its
// window has, as a rule, tied its labels and set its hints. A hint or tool
// tip set later names it then.
class HintNamer : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (!obj->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(obj);
        if (ev->type() == QEvent::Polish || (ev->type() == QEvent::ToolTipChange && w->testAttribute(Qt::WA_WState_Polished)))
            plat::nameByHint(w);
        return false;
    }
};

QPointer<HintNamer> g_namer;
}  // namespace

namespace plat {
void setHint(QWidget* widget, const QString& hint) {
    widget->setProperty(kHintProperty, hint);
    widget->setAccessibleDescription(longHint(hint));
    // A window sets its hints once its labels are tied; a control on a page
    // not shown yet is polished only when the page is.
    if (g_namer) nameByHint(widget);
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
    QString text = shortHint(hint(w)).trimmed();
    if (text.isEmpty()) text = w->toolTip().trimmed();
    if (text.isEmpty()) return;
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
