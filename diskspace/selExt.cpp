/*
 * Runs a dialog in which the user types or picks a file pattern. Each program-made showing refills
 * the box and resets its text, and each text change updates the label beside it. OK and Cancel
 * both end through done(), leaving the answer in Pattern and Description; after Cancel both are
 * empty.
 */
#include "diskspace/selExt.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "diskspace/helpers.h"
#include "diskspace/temppatterns.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/dialogs.h"

TfrmSelectExtension::TfrmSelectExtension(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmSelectExtension"));
    setWindowTitle(QStringLiteral("Select a temporary file extension"));

    Label1 = new QLabel(QStringLiteral("Type in a new file extension or select one from the list below:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    cbWildCard = new QComboBox(this);
    cbWildCard->setObjectName(QStringLiteral("cbWildCard"));
    cbWildCard->setEditable(true);
    // Without this, pressing Enter would add the typed text to the drop-down list.
    cbWildCard->setInsertPolicy(QComboBox::NoInsert);
    cbWildCard->setMaxVisibleItems(14);
    cbWildCard->setMinimumWidth(140);
    cbWildCard->setEditText(QStringLiteral("*.*"));
    Label1->setBuddy(cbWildCard);
    lblWild = new QLabel(QStringLiteral("All files"), this);
    lblWild->setObjectName(QStringLiteral("lblWild"));
    lblWild->setMinimumWidth(180);
    BitBtn1 = OkButton(this, "BitBtn1");
    BitBtn2 = CancelButton(this, "BitBtn2");
    for (QPushButton* b : {BitBtn1, BitBtn2}) b->setMinimumWidth(85);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 12, 14, 12);
    outer->setSpacing(8);
    outer->addWidget(Label1);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(cbWildCard);
    row->addWidget(lblWild, 1);
    outer->addLayout(row);
    outer->addSpacing(4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);  // a dialog border: no resizing

    // Connected after the first text is set, so the constructor does not run the handler; that is
    // why lblWild gets its first text directly.
    connect(cbWildCard, &QComboBox::editTextChanged, this, &TfrmSelectExtension::cbWildCardChange);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSelectExtension::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmSelectExtension::reject);
}

void TfrmSelectExtension::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimized window is restored;
    // resetting then would wipe what the user has typed.
    if (event->spontaneous()) return;
    FormShow();
    centerOnScreen(*this);
}

void TfrmSelectExtension::FormShow() {
    RefillWildcardBox(cbWildCard, QStringLiteral("*.*"));
    // Typing replaces the text, as in a dialog's first field.
    cbWildCard->setFocus();
    cbWildCard->lineEdit()->selectAll();
}

// Runs for typing and for list choices alike, since both change the edit text.
void TfrmSelectExtension::cbWildCardChange() {
    lblWild->setText(toQ(WildcardDescription(fromQ(cbWildCard->currentText()))));
}

void TfrmSelectExtension::BitBtn1Click() {
    Pattern = temppatterns::PatternFromTyped(fromQ(cbWildCard->currentText()));
    // Cleared first, so an empty Pattern does not keep the description of an earlier OK.
    Description.clear();
    if (!Pattern.empty()) Description = GetFileTypeName(std::string(temppatterns::ExtensionOf(Pattern)));
    done(mrOk);
}

// Esc and the title bar's close button also arrive here through QDialog, so they too discard a
// pattern left from an earlier OK.
void TfrmSelectExtension::reject() {
    Pattern.clear();
    Description.clear();
    done(mrCancel);
}
