/*
 * Lays out a row of framed labels, one per section, and keeps them in a vector whose order matches
 * the layout's. Sections have to be created by count before texts or widths are set, since an
 * index out of range is ignored.
 */
#include "platform/header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

THeader::THeader(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void THeader::setSectionCount(int count) {
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    while (static_cast<int>(sections_.size()) > count) {
        // Deleting the label also takes it out of the layout. A count of zero or less removes them
        // all.
        delete sections_.back();
        sections_.pop_back();
    }
    while (static_cast<int>(sections_.size()) < count) {
        auto* label = new QLabel(this);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Raised);
        label->setContentsMargins(3, 0, 3, 0);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("section%1").arg(sections_.size() + 1));
        sections_.push_back(label);
        layout->addWidget(label);
    }
    // Set again for every section, because the one that was last before may now have a neighbour
    // to its right.
    for (std::size_t i = 0; i < sections_.size(); ++i) layout->setStretch(static_cast<int>(i), i + 1 == sections_.size() ? 1 : 0);
}

void THeader::setSectionWidth(int index, int width) {
    if (index >= 0 && index < sectionCount()) sections_[static_cast<std::size_t>(index)]->setFixedWidth(width);
}

void THeader::setSectionWidthFor(int index, const QStringList& texts) {
    if (index < 0 || index >= sectionCount()) return;
    // Measured by the section itself: its frame, margins and indent count too.
    QLabel* label = sections_[static_cast<std::size_t>(index)];
    const QString shown = label->text();
    int width = 0;
    // Each text is put into the label in turn and the widest size hint wins; the text shown before
    // is then restored. An empty list gives width 0.
    for (const QString& text : texts) {
        label->setText(text);
        width = std::max(width, label->sizeHint().width());
    }
    label->setText(shown);
    label->setFixedWidth(width);
}

QString THeader::section(int index) const {
    return index >= 0 && index < sectionCount() ? sections_[static_cast<std::size_t>(index)]->text() : QString();
}

void THeader::setSection(int index, const QString& text) {
    if (index >= 0 && index < sectionCount()) sections_[static_cast<std::size_t>(index)]->setText(text);
}
