#include "diskspace/strings.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "diskspace/helpers.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/memo.h"

TfrmStrings::TfrmStrings(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmStrings"));
    setWindowTitle(QStringLiteral("Strings for file: "));
    resize(455, 328);
    setSizeGripEnabled(true);

    Memo1 = new TMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setWordWrap(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The strings are the window's: a screen reader names them by its title.
    Memo1->setAccessibleName(windowTitle());
    connect(this, &QWidget::windowTitleChanged, Memo1, &QWidget::setAccessibleName);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(37);
    Label1 = new QLabel(QStringLiteral("Number of ASCII lines found : "), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(10, 11);
    Label1->adjustSize();
    lblCount = new QLabel(Panel1);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->move(Label1->x() + Label1->width() + 4, 11);
    lblCount->resize(220, Label1->height());
    Label1->setBuddy(lblCount);  // a reader hears the count with its caption
    btClose = new QPushButton(QStringLiteral("Close"), Panel1);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setAutoDefault(false);
    btClose->setGeometry(0, 6, 75, 25);
    connect(btClose, &QPushButton::clicked, this, &TfrmStrings::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Memo1, 1);
    layout->addWidget(Panel1);
    FormResize();
}

void TfrmStrings::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous() || shown_) return;
    shown_ = true;
    // In the middle of the screen, in the size the viewer gave it.
    centerOnScreen(*this);
    // The scan runs once the window is up (and modal): a close or Escape
    // meanwhile comes to this window and stops it.
    QMetaObject::invokeMethod(this, &TfrmStrings::FormShow, Qt::QueuedConnection);
}

void TfrmStrings::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

void TfrmStrings::FormResize() { btClose->move(width() - btClose->width() - 10, btClose->y()); }

void TfrmStrings::FormShow() {
    TFoundStrings lines;
    lines.Capacity = capacity_;
    scanning_ = true;
    stopRequested_ = false;
    {
        BusyCursor hourglass;
        LoadFileStrings(FileToScan, lines, 5, 100, [this] {
            if (pollHook_) pollHook_();
            App::processMessages();
            return !stopRequested_;
        });
    }
    scanning_ = false;
    if (stopRequested_) {
        // Closed during the scan: the window goes now that the scan has unwound.
        done(mrCancel);
        return;
    }
    std::string text;
    for (const std::string& s : lines.Items) {
        if (!text.empty()) text += '\n';
        text += s;
    }
    Memo1->setPlainText(toQ(text));
    Memo1->caretToStart();
    QString count = QString::number(lines.Found);
    if (lines.Found > static_cast<std::int64_t>(lines.Items.size()))
        count += QStringLiteral(" (first %1 listed)").arg(lines.Capacity);
    lblCount->setText(count);
}

void TfrmStrings::reject() {
    if (scanning_) {
        stopRequested_ = true;
        return;
    }
    done(mrCancel);
}
