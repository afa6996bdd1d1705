#include "platform/hints.h"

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
}  // namespace

namespace plat {
void setHint(QWidget* widget, const QString& hint) { widget->setProperty(kHintProperty, hint); }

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
