/*
 * Lets the user pick or type a wildcard pattern and describes it while it changes. Showing the
 * dialog refills the pattern list, and from then on each edit or pick runs cbWildCardClick, which
 * sets both labels from the current text. The result is only mrOk or mrCancel; the pattern stays
 * in the public cbWildCard.
 */
#include "diskspace/wild.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "diskspace/helpers.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/dialogs.h"

namespace {
QFont boldFont(QFont f) {
    f.setBold(true);
    return f;
}
}  // namespace

TfrmWildCard::TfrmWildCard(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmWildCard"));
    setWindowTitle(QStringLiteral("Wildcard pattern"));

    Label3 = new QLabel(QStringLiteral("Change the wildcard matching pattern:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(boldFont(Label3->font()));
    cbWildCard = new QComboBox(this);
    cbWildCard->setObjectName(QStringLiteral("cbWildCard"));
    cbWildCard->setEditable(true);
    // Enter in the edit field does not add the typed text to the list.
    cbWildCard->setInsertPolicy(QComboBox::NoInsert);
    cbWildCard->setToolTip(QStringLiteral("Wildcard pattern for matching file types"));
    cbWildCard->setMinimumWidth(140);
    Label3->setBuddy(cbWildCard);
    lblWild = new QLabel(QStringLiteral("All files"), this);
    lblWild->setObjectName(QStringLiteral("lblWild"));
    lblWild->setFont(boldFont(lblWild->font()));
    lblWild->setMinimumWidth(120);
    lblType = new QLabel(this);
    lblType->setObjectName(QStringLiteral("lblType"));
    lblType->setAlignment(Qt::AlignCenter);
    // The window always takes the size its layout asks for, so a fixed width keeps it from jumping
    // as type names of different lengths appear.
    lblType->setFixedWidth(320);
    BitBtn1 = OkButton(this, "BitBtn1");
    BitBtn2 = CancelButton(this, "BitBtn2");
    for (QPushButton* b : {BitBtn1, BitBtn2}) b->setMinimumWidth(85);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 12, 14, 12);
    outer->setSpacing(8);
    outer->addWidget(Label3);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(cbWildCard);
    row->addWidget(lblWild, 1);
    outer->addLayout(row);
    outer->addWidget(lblType, 0, Qt::AlignHCenter);
    outer->addSpacing(4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);  // a dialog border: no resizing

    connect(cbWildCard, &QComboBox::editTextChanged, this, &TfrmWildCard::cbWildCardClick);
    // Picking the entry already shown changes no text and sends no editTextChanged, but it still
    // sends activated.
    connect(cbWildCard, &QComboBox::activated, this, &TfrmWildCard::cbWildCardClick);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TfrmWildCard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A restore after minimising also arrives as a show event; it must not refill the list or move
    // the window.
    if (event->spontaneous()) return;
    FormShow();
    // Centred on the screen.
    centerOnScreen(*this);
}

void TfrmWildCard::FormShow() {
    RefillWildcardBox(cbWildCard, QString());
    // Called directly because a refill that leaves the text as it was need not send a change
    // signal, and the labels must match the text from the start.
    cbWildCardClick();
}

void TfrmWildCard::cbWildCardClick() {
    const QString text = cbWildCard->currentText();
    lblWild->setText(text == QLatin1String("*.*") ? QStringLiteral("All files") : QString());
    // Drops the first character, whatever it is, taking it for the star: "*.txt" looks up ".txt".
    // An empty text gives an empty extension.
    lblType->setText(toQ(GetFileTypeName(fromQ(text.mid(1)))));
}

// Qt sends Escape and the close box here, so they end with the same mrCancel as BitBtn2.
void TfrmWildCard::reject() { done(mrCancel); }
