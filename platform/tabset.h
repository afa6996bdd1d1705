#pragma once
// A notebook (stacked pages, each with a name) and a tab set that takes its
// tab captions from a notebook's page names, so that tab n always names page n.
// Both fire their change signals for a user's click and for a change made by
// code alike; a change to the index already current fires nothing.
#include <QStackedWidget>
#include <QStringList>
#include <QTabBar>

class TNotebook : public QStackedWidget {
    Q_OBJECT
public:
    explicit TNotebook(QWidget* parent = nullptr);
    // Appends a page; the returned widget is the page to put controls on.
    QWidget* addPage(const QString& name);
    QStringList pageNames() const { return names_; }
    int pageIndex() const { return currentIndex(); }
    void setPageIndex(int index) { setCurrentIndex(index); }
    QWidget* page(int index) const { return widget(index); }
    // pageChanged() is QStackedWidget::currentChanged.
private:
    QStringList names_;
};

class TTabSet : public QTabBar {
    Q_OBJECT
public:
    explicit TTabSet(QWidget* parent = nullptr);
    // Replaces every tab by one per caption.
    void setTabs(const QStringList& captions);
    QStringList tabCaptions() const;
    int tabIndex() const { return currentIndex(); }
    void setTabIndex(int index) { setCurrentIndex(index); }
};
