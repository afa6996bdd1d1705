#pragma once
// THeader: a bar of sections side by side, each showing a text; a window's
// status line. The last section takes the width left over.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class QLabel;

class THeader : public QWidget {
    Q_OBJECT
public:
    explicit THeader(QWidget* parent = nullptr);

    void setSectionCount(int count);
    int sectionCount() const { return static_cast<int>(sections_.size()); }
    void setSectionWidth(int index, int width);
    // The section as wide as it must be to show each of the texts whole.
    void setSectionWidthFor(int index, const QStringList& texts);
    QString section(int index) const;
    void setSection(int index, const QString& text);

private:
    std::vector<QLabel*> sections_;
};
