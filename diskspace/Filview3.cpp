/*
 * Builds the find dialog and reports the user's choice as a modal result: mrOk from the OK button,
 * mrCancel from the Cancel button or from reject. The search text and options are not copied
 * anywhere on closing; they stay in the public controls, to be read there. Nothing here resets
 * those controls, so each new showing starts from the last entries, centred again and with the old
 * text selected.
 */
#include "diskspace/Filview3.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/dialogs.h"

TFindDlg* FindDlg = nullptr;

TFindDlg::TFindDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FindDlg"));
    setWindowTitle(QStringLiteral("Find"));
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);

    GroupBox1 = new QGroupBox(QStringLiteral("&Search Text"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(280);
    auto* textBox = new QVBoxLayout(GroupBox1);
    textBox->addWidget(Edit1);

    GroupBox2 = new QGroupBox(QStringLiteral("Search &Options"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    // Both radio buttons have GroupBox2 as parent, which makes them exclude each other. Forward is
    // checked only here, at construction, so a later choice of backward survives closing.
    RadioButton1 = new QRadioButton(QStringLiteral("Search &Forward"), GroupBox2);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Search &Backward"), GroupBox2);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    CheckBox1 = new QCheckBox(QStringLiteral("&Match Case"), GroupBox2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("&Global Search"), GroupBox2);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    auto* options = new QGridLayout(GroupBox2);
    options->addWidget(RadioButton1, 0, 0);
    options->addWidget(RadioButton2, 1, 0);
    options->addWidget(CheckBox1, 0, 1);
    options->addWidget(CheckBox2, 1, 1);

    // The platform's standard OK and Cancel buttons.
    BitBtn1 = OkButton(this, "BitBtn1");
    BitBtn2 = CancelButton(this, "BitBtn2");
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrCancel); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    layout->addLayout(buttons);
    // The window always takes the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFindDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. They must not move the dialog or take the focus from another field.
    if (event->spontaneous()) return;
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        // The screen's own origin is added so that this also works on a second monitor. A 400 by
        // 200 dialog on a 1920 by 1080 screen at 0,0 goes to 760,440.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    Edit1->setFocus();
    // With the old text selected, typing replaces it, while Enter can search for it again.
    Edit1->selectAll();
}

// Escape and the title bar's close button arrive here through QDialog, so they give the same
// result as the Cancel button.
void TFindDlg::reject() { done(mrCancel); }
