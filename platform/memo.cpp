/*
 * Maps the text blocks of a QPlainTextEdit to lines that each end in a line break. The writers
 * leave a break after the last line, and the readers leave out the empty block that follows it, so
 * what is set reads back the same. The byte versions only convert with toQ() and fromQ() around
 * the QString ones.
 */
#include "platform/memo.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/codec.h"

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setWantTabs(false);
    setWordWrap(true);
}

std::int64_t TMemo::lineCount() const {
    const QTextDocument* doc = document();
    std::int64_t n = doc->blockCount();
    // A block's length counts its separator, so an empty block has length 1. "a\n" has two blocks
    // and gives 1; an empty document has one and gives 0.
    if (doc->lastBlock().length() <= 1) --n;  // an empty last block is no line
    return n;
}

QStringList TMemo::lines() const {
    QStringList out;
    const QTextDocument* doc = document();
    // Block texts keep every character as typed (no-break spaces included).
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) out << b.text();
    if (!out.isEmpty() && out.back().isEmpty()) out.removeLast();
    return out;
}

QString TMemo::line(std::int64_t index) const {
    if (index < 0 || index >= lineCount()) return {};
    return document()->findBlockByNumber(static_cast<int>(index)).text();
}

void TMemo::setLines(const QStringList& lines) {
    if (lines.isEmpty()) {
        clear();
        return;
    }
    // The final break keeps a last empty line: {"a", ""} becomes "a\n\n", three blocks, and counts
    // as two lines.
    setPlainText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void TMemo::addLine(const QString& line) {
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    QString add;
    // Text that does not end in a break has its last line closed first; otherwise the new line
    // would be joined to it.
    if (!document()->isEmpty() && document()->lastBlock().length() > 1) add += QLatin1Char('\n');
    add += line;
    add += QLatin1Char('\n');
    c.insertText(add);
}

std::vector<std::string> TMemo::linesBytes() const {
    std::vector<std::string> out;
    for (const QString& l : lines()) out.push_back(fromQ(l));
    return out;
}

void TMemo::setLinesBytes(const std::vector<std::string>& lines) {
    QStringList q;
    q.reserve(static_cast<qsizetype>(lines.size()));
    for (const auto& l : lines) q << toQ(l);
    setLines(q);
}

void TMemo::addLineBytes(const std::string& line) { addLine(toQ(line)); }

void TMemo::setWordWrap(bool on) { setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap); }

void TMemo::caretToStart() {
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::Start);
    setTextCursor(c);
}
