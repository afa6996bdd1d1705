/*
 * Lets the user edit the list of temporary-file patterns kept in the settings file. Showing the
 * window loads the list; the buttons then change only PickList1, and done() writes the whole list
 * back before the window closes. There is no path that drops the edits: btCloseClick passes
 * mrCancel, yet done() saves whatever the result is. An item is a pattern, a TAB and a
 * description, and temppatterns compares and stores these items.
 */
#include "diskspace/templist.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <memory>

#include "diskspace/Picklist.h"
#include "diskspace/helpers.h"
#include "diskspace/selExt.h"
#include "diskspace/temppatterns.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/inifile.h"

namespace {
QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(hint));
    // A push button in a QDialog is auto-default unless told otherwise, and Enter could then press
    // one, such as Clear all, while the list has the focus.
    b->setAutoDefault(false);
    b->setMinimumWidth(85);
    return b;
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* caption) {
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    return l;
}
}  // namespace

// Builds the widgets only; PickList1 stays empty until showEvent loads it. CustomizeWindowHint
// drops the default title-bar set, so the bar asks for just the parts named here, without minimise
// or maximise. Qt parents own the widgets and layouts.
TfrmTempFiles::TfrmTempFiles(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmTempFiles"));
    setWindowTitle(QStringLiteral("Temporary file extensions"));

    Label1 = makeLabel(this, "Label1", "Temporary extensions and file types");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    PickList1 = new TPickList(this);
    PickList1->setObjectName(QStringLiteral("PickList1"));
    Label1->setBuddy(PickList1);
    PickList1->setToolTip(QStringLiteral("List of temporary file extensions and types"));
    PickList1->setMultiSelect(false);
    PickList1->setSorted(true);
    PickList1->setSelectedStyle(psStandard);
    PickList1->setTabStops("16");
    // One more than the font needs, but at least 13: a font height of 17 gives 18, one of 10 gives
    // 13.
    PickList1->setItemHeight(std::max(13, PickList1->fontMetrics().height() + 1));
    PickList1->setMinimumSize(300, 180);
    // Texts past the right edge are cut, as in a list box without a horizontal extent.
    PickList1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    btAdd = makeButton(this, "btAdd", "&Add", "Add a file extension to this list");
    btDelete = makeButton(this, "btDelete", "&Delete", "Delete a file extension");
    btClear = makeButton(this, "btClear", "&Clear all", "Clear all extensions");
    btDefaults = makeButton(this, "btDefaults", "D&efaults", "Inserts some default temporary file extensions");
    btClose = makeButton(this, "btClose", "Close", "Close window");

    Label2 = makeLabel(this, "Label2",
                       "Some common temporary file extensions are .TMP, .TEMP, .$$$, .OLD and .BAK.  It is your "
                       "responsibility to ensure that you have selected the proper extensions for file deletion.");
    Label3 = makeLabel(this, "Label3",
                       ".FTS files may deleted if you're really short of space.  They are Windows help file "
                       "searching add-ons.  They can be re-generated as needed.");

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 12);
    outer->setSpacing(8);
    outer->addWidget(Label1);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(10);
    middle->addWidget(PickList1, 1);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    for (QPushButton* b : {btAdd, btDelete, btClear, btDefaults}) column->addWidget(b);
    column->addStretch(1);
    column->addWidget(btClose);
    middle->addLayout(column);
    outer->addLayout(middle, 1);
    // The text wraps, so its height depends on its width; a fixed width lets the fixed-size layout
    // settle both.
    Label2->setFixedWidth(420);
    Label3->setFixedWidth(420);
    outer->addWidget(Label2);
    outer->addWidget(Label3);
    outer->setSizeConstraint(QLayout::SetFixedSize);  // a dialog border: no resizing

    connect(btAdd, &QPushButton::clicked, this, &TfrmTempFiles::btAddClick);
    connect(btDelete, &QPushButton::clicked, this, &TfrmTempFiles::btDeleteClick);
    connect(btClear, &QPushButton::clicked, this, &TfrmTempFiles::btClearClick);
    connect(btDefaults, &QPushButton::clicked, this, &TfrmTempFiles::btDefaultsClick);
    connect(btClose, &QPushButton::clicked, this, &TfrmTempFiles::btCloseClick);
}

void TfrmTempFiles::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising. Loading
    // again then would throw away edits not yet written.
    if (event->spontaneous()) return;
    FormShow();
    centerOnScreen(*this);
}

void TfrmTempFiles::FormShow() { ReadInFromDisk(); }

void TfrmTempFiles::ReadInFromDisk() {
    const TIniFile ini(temppatterns::kSettingsFile);
    PickList1->Clear();
    for (const std::string& item : temppatterns::ReadItems(ini)) PickList1->Add(item);
}

void TfrmTempFiles::WriteOutToDisk() {
    std::vector<std::string> items;
    items.reserve(static_cast<std::size_t>(PickList1->Count()));
    for (int i = 0; i < PickList1->Count(); ++i) items.push_back(PickList1->Items(i));
    TIniFile ini(temppatterns::kSettingsFile);
    temppatterns::WriteItems(ini, items);
}

// The exception ends here, so that done() still reaches QDialog::done and a failed write cannot
// keep the window open.
void TfrmTempFiles::FormClose() {
    try {
        WriteOutToDisk();
    } catch (const std::exception& ex) {
        App::showException(toQ(ex.what()));
    }
}

// Saves first, so that the file is already up to date when the modal call returns to its caller.
void TfrmTempFiles::done(int result) {
    FormClose();
    QDialog::done(result);
}

// Whole items are compared, description included: a listed pattern with another description is
// added as a second item.
void TfrmTempFiles::addItem(const std::string& item) {
    for (int i = 0; i < PickList1->Count(); ++i)
        if (temppatterns::SameItem(PickList1->Items(i), item)) return;
    PickList1->Add(item);
}

void TfrmTempFiles::btAddClick() {
    auto dialog = std::make_unique<TfrmSelectExtension>(this);
    // Cancel or an empty pattern adds nothing. The description shows only until the next load,
    // since WriteItems stores just the pattern and ReadItems looks the type name up again.
    if (dialogs().showModal(*dialog) == mrOk && !dialog->Pattern.empty())
        addItem(dialog->Pattern + '\t' + dialog->Description);
}

void TfrmTempFiles::btDeleteClick() {
    const int index = PickList1->ItemIndex();
    // The current item need not be a selected one, so both the index and its selection are checked
    // before anything is deleted.
    if (index < 0 || index >= PickList1->Count() || !PickList1->Selected(index)) return;
    PickList1->Delete(index);
    // The item that moved into its place; none after the last.
    PickList1->clearSelection();
    PickList1->setItemIndex(index);
}

void TfrmTempFiles::btClearClick() {
    if (MessageDlg(QStringLiteral("Really clear out all extensions?"), MsgDlgType::Confirmation, mbYesNoCancel) ==
        mrYes)
        PickList1->Clear();
}

void TfrmTempFiles::btDefaultsClick() {
    // Adds to the list instead of replacing it; addItem skips the defaults that are already there.
    for (const std::string& pattern : temppatterns::DefaultPatterns()) addItem(temppatterns::PatternItem(pattern));
}

void TfrmTempFiles::btCloseClick() { done(mrCancel); }
