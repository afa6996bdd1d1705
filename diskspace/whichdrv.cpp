/*
 * Asks for a drive in a small modal-style dialog with one combo box. The buttons only end it with
 * mrOk or mrCancel; the choice itself stays in the public cbDrive, to be read from there while the
 * dialog object exists.
 */
#include "diskspace/whichdrv.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/filecontrols.h"

TfrmWhichDrive::TfrmWhichDrive(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmWhichDrive"));
    setWindowTitle(QStringLiteral("Which drive?"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 12);
    outer->setSpacing(10);
    Label1 = new QLabel(QStringLiteral("Collect statistics for which drive?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    outer->addWidget(Label1);
    // Starts on the current folder's drive and offers every drive.
    cbDrive = new TDriveComboBox(this);
    cbDrive->setObjectName(QStringLiteral("cbDrive"));
    cbDrive->setToolTip(QStringLiteral("The drive selected for statistics"));
    cbDrive->setMinimumWidth(260);
    outer->addWidget(cbDrive);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    // Enter presses OK, so the drive offered at the start can be taken with one key.
    btOK->setDefault(true);
    btOK->setMinimumWidth(85);
    btCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setMinimumWidth(85);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    connect(btOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // Comes last because the size hint counts only what the layout already holds; taken earlier,
    // it would fix the window too small for the widgets added after it.
    setFixedSize(sizeHint());
}

void TfrmWhichDrive::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centres only when the program shows the dialog. A show from the window system, such as a
    // restore after minimising, leaves it where the user moved it.
    if (event->spontaneous()) return;
    centerOnScreen(*this);
}
