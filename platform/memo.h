#pragma once
// A multi-line text box that counts its lines as the programs expect: an empty
// memo has no line, and a final line break adds none ("a\n" is one line, "\n"
// one empty line). Adding a line leaves a line break after it. Lines are read
// and written as QString or, through the codec, as bytes.
#include <QPlainTextEdit>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    std::int64_t lineCount() const;
    QStringList lines() const;
    QString line(std::int64_t index) const;  // empty past the end
    void setLines(const QStringList& lines);
    void addLine(const QString& line);
    void clearLines() { clear(); }

    std::vector<std::string> linesBytes() const;
    void setLinesBytes(const std::vector<std::string>& lines);
    void addLineBytes(const std::string& line);

    // Tab types a tab character when set; otherwise it moves the focus on.
    void setWantTabs(bool on) { setTabChangesFocus(!on); }
    bool wantTabs() const { return !tabChangesFocus(); }
    void setWordWrap(bool on);
    // Caret to the start, nothing selected.
    void caretToStart();
};
