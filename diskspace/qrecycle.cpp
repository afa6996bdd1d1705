/*
 * Builds a modal window that asks how one folder should go and hands back the answer; it removes
 * nothing itself. OpenDelDirectory writes the folder into a label before showing the window, and
 * showing it runs FormShow, which reads that label to decide whether the recycle bin can be
 * offered. Deleting and recycling both close with mrOk, so the Recycle flag alone tells them
 * apart.
 */
#include "diskspace/qrecycle.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "diskspace/really.h"
#include "platform/codec.h"
#include "platform/dialogs.h"

TfrmDelDirectory::TfrmDelDirectory(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmDelDirectory"));
    setWindowTitle(QStringLiteral("Delete directory, sub-directories and all files"));
    setModal(true);

    Label2 = new QLabel(QStringLiteral("Folder to delete:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    lblDirectory = new QLabel(this);
    lblDirectory->setObjectName(QStringLiteral("lblDirectory"));
    Label2->setBuddy(lblDirectory);  // a reader hears the folder with its caption
    lblDirectory->setAlignment(Qt::AlignHCenter);
    {
        QFont f = lblDirectory->font();
        f.setBold(true);
        lblDirectory->setFont(f);
    }

    btDelete = new QPushButton(QStringLiteral("&Delete folder"), this);
    btDelete->setObjectName(QStringLiteral("btDelete"));
    btDelete->setToolTip(QStringLiteral("Delete the files shown above.  Cannot be undeleted."));
    Label1 = new QLabel(QStringLiteral("All files and sub-folders are deleted.  Files cannot be recovered.  Hard disk "
                                       "space immediately freed up."),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));

    btRecycle = new QPushButton(QStringLiteral("&Send files to recycle bin"), this);
    btRecycle->setObjectName(QStringLiteral("btRecycle"));
    btRecycle->setToolTip(
        QStringLiteral("Send to recycle bin.  Recycle bin can be emptied later.  Files can be recovered."));
    Label3 = new QLabel(QStringLiteral("All files sent to the Windows 95 recycle bin which can be emptied later. Files "
                                       "may be recovered.  Hard disk space is not freed up until recycle bin is "
                                       "emptied.."),
                        this);
    Label3->setObjectName(QStringLiteral("Label3"));

    BitBtn3 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setToolTip(QStringLiteral("Cancel. Do not delete."));
    Label4 = new QLabel(QStringLiteral("Cancel delete operation."), this);
    Label4->setObjectName(QStringLiteral("Label4"));

    for (QLabel* l : {Label1, Label3, Label4}) {
        l->setWordWrap(true);
        l->setMinimumWidth(320);
    }
    // Left alone, QDialog treats its push buttons as auto-default and gives Enter one of them to
    // press, here possibly a deletion.
    for (QPushButton* b : {btDelete, btRecycle, BitBtn3}) b->setAutoDefault(false);

    auto* choices = new QGridLayout;
    choices->addWidget(btDelete, 0, 0);
    choices->addWidget(Label1, 0, 1);
    choices->addWidget(btRecycle, 1, 0);
    choices->addWidget(Label3, 1, 1);
    choices->addWidget(BitBtn3, 2, 0);
    choices->addWidget(Label4, 2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addWidget(lblDirectory);
    layout->addLayout(choices);
    // The window follows the layout's size hint and cannot be resized by hand, so a long folder
    // name, whose label does not wrap, widens it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btDelete, &QPushButton::clicked, this, &TfrmDelDirectory::btDeleteClick);
    connect(btRecycle, &QPushButton::clicked, this, &TfrmDelDirectory::btRecycleClick);
    connect(BitBtn3, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

// Spontaneous show events come from the window system, for example when a minimized window is
// restored. FormShow must not set the window up again for those.
void TfrmDelDirectory::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

// The inherited version would end the dialog with QDialog::Rejected instead of mrCancel.
void TfrmDelDirectory::reject() { done(mrCancel); }

// Needs the label filled first. Only the first letter counts: "a:\games" loses the recycle button,
// "C:\A" keeps it, and so does an empty label. Nothing here enables the button again, which suits
// a dialog built anew for each folder.
void TfrmDelDirectory::FormShow() {
    Recycle = false;
    // The label spans the window and centres its text.
    const QString folder = lblDirectory->text().toUpper();
    // Drives A and B stood for floppy drives, which have no recycle bin.
    if (!folder.isEmpty() && (folder[0] == QLatin1Char('A') || folder[0] == QLatin1Char('B')))
        btRecycle->setEnabled(false);
}

void TfrmDelDirectory::btDeleteClick() {
    Recycle = false;
    done(mrOk);
}

void TfrmDelDirectory::btRecycleClick() {
    if (dialogs().messageDlg(QString::fromLatin1(kRecycleNote), MsgDlgType::Confirmation, mbYesNo) == mrYes) {
        Recycle = true;
        done(mrOk);
    } else {
        // The dialog stays open: the user may still delete or cancel.
        Recycle = false;
    }
}

int OpenDelDirectory(QWidget* owner, const std::string& folder, bool& recycle) {
    TfrmDelDirectory dlg(owner);
    dlg.lblDirectory->setText(toQ(folder));
    int result = dialogs().showModal(dlg);
    // Cancelling sets recycle to false whatever the caller passed in, so the flag has a meaning
    // only together with mrOk.
    recycle = result == mrOk && dlg.Recycle;
    return result;
}
