/*
 * Keeps page names in step with stacked pages, and rebuilds a tab bar from a caption list.
 */
#include "platform/tabset.h"

TNotebook::TNotebook(QWidget* parent) : QStackedWidget(parent) {}

QWidget* TNotebook::addPage(const QString& name) {
    auto* page = new QWidget(this);
    // Named first, because adding the first page fires currentChanged.
    names_ << name;
    addWidget(page);
    return page;
}

TTabSet::TTabSet(QWidget* parent) : QTabBar(parent) {
    setShape(QTabBar::RoundedSouth);
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(true);
}

void TTabSet::setTabs(const QStringList& captions) {
    const bool was = blockSignals(true);
    while (count() > 0) removeTab(count() - 1);
    // Unblocked before adding, so the first new tab fires currentChanged(0), even if tab 0 was
    // current before.
    blockSignals(was);
    for (const QString& c : captions) addTab(c);
}

QStringList TTabSet::tabCaptions() const {
    QStringList out;
    for (int i = 0; i < count(); ++i) out << tabText(i);
    return out;
}
