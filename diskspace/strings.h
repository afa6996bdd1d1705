#pragma once
// The strings window: every run of 6 to 101 letters, digits and blanks that
// lies within one 2048-byte block of a file and ends inside it, one per line,
// with their number.
#include <QDialog>
#include <cstddef>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class TMemo;

class TfrmStrings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmStrings(QWidget* owner = nullptr);

    // The file to scan, set by the viewer before the window is shown.
    std::string FileToScan;

    void FormShow();
    void FormResize();

    // Tests: how many strings the list keeps, and a hook run wherever the
    // scan lets messages run.
    void setListCapacity(std::size_t capacity) { capacity_ = capacity; }
    void setPollHook(std::function<void()> hook) { pollHook_ = std::move(hook); }
    bool scanning() const { return scanning_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;

private:
    TMemo* Memo1 = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* btClose = nullptr;

    std::size_t capacity_ = 100000;
    std::function<void()> pollHook_;
    bool shown_ = false;
    bool scanning_ = false;
    bool stopRequested_ = false;
};
