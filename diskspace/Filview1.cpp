/*
 * Shows a file as text or hex in a dialog with searching, go to line, printing and a window for
 * the strings in it. Viewer1 holds the file, the caret and the selection; the dialog passes
 * commands to it and writes its state into the header sections and menu items. FileToView must be
 * set before the window is shown, because the first show opens it. The three ways to open a file,
 * by showing, by the Open box or by a drop, all end in opened. While the viewer works, commands
 * return early and a close is kept in closeRequested_ until the work has ended.
 */
#include "diskspace/Filview1.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>
#include <array>
#include <climits>
#include <memory>

#include "diskspace/Filview3.h"
#include "diskspace/helpers.h"
#include "diskspace/strings.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/header.h"
#include "platform/winpath.h"

namespace {

// "Fixedsys" 9 and the font dialog's "System": the system's fixed-pitch font in 9 points.
QFont systemFixedFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(9);
    return f;
}

// The button is at least 75 wide and grows with its caption. Auto-default is off, as a dialog
// would otherwise let Enter press one of these buttons.
QPushButton* makeButton(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->resize(std::max(75, b->sizeHint().width()), 25);
    return b;
}

// Digits padded on the right with blanks to width characters.
QString padded(const QString& text, int width) { return text.leftJustified(width, QLatin1Char(' ')); }

// The four status texts: the caret's place, the line count (-1 while not
// counted), the top line and the file's size.
std::array<QString, 4> statusTexts(std::int64_t caretLine, std::int64_t caretCol, std::int64_t lines, std::int64_t topLine,
                                   std::int64_t bytes) {
    return {padded(QStringLiteral("%1:%2").arg(caretLine + 1).arg(caretCol + 1), 8),
            QStringLiteral("Total: ") + (lines >= 0 ? toQ(FormatThousands(lines)) : QStringLiteral("?")),
            QStringLiteral("Top: ") + padded(QString::number(topLine + 1), 5),
            QStringLiteral("Bytes: ") + toQ(FormatThousands(bytes))};
}

std::string utf8(const std::u32string& s) { return fromQ(QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()))); }

}  // namespace

// Viewer, panel, header and menus are built before the signals are connected, because
// Viewer1ShowStatus writes into Header1 and sets menu items.
TfrmView::TfrmView(QWidget* owner, plat::FileViewTuning tuning) : QDialog(owner) {
    setObjectName(QStringLiteral("frmView"));
    setWindowTitle(QStringLiteral("View file"));
    resize(600, 400);
    setSizeGripEnabled(true);

    Viewer1 = new TOvcFileViewer(this, tuning);
    Viewer1->setObjectName(QStringLiteral("Viewer1"));
    Viewer1->setFrameShape(QFrame::NoFrame);
    Viewer1->setFixedFont(systemFixedFont());
    // Named by the file it shows once one is open.
    Viewer1->setAccessibleName(windowTitle());

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(37);
    rbAscii = new QRadioButton(QStringLiteral("&ASCII"), Panel1);
    rbAscii->setObjectName(QStringLiteral("rbAscii"));
    // Checked before toggled is connected, so this first choice does not run rbAsciiClick.
    rbAscii->setChecked(true);
    rbAscii->move(10, 10);
    rbAscii->adjustSize();
    rbHex = new QRadioButton(QStringLiteral("&Hex"), Panel1);
    rbHex->setObjectName(QStringLiteral("rbHex"));
    rbHex->move(rbAscii->x() + rbAscii->width() + 12, 10);
    rbHex->adjustSize();
    btFont = makeButton(Panel1, "btFont", "Fo&nt");
    btPrint = makeButton(Panel1, "btPrint", "P&rint setup");
    BitBtn1 = makeButton(Panel1, "BitBtn1", "&Print");
    btStrings = makeButton(Panel1, "btStrings", "&View ASCII strings");
    btStrings->setToolTip(QStringLiteral("Peek inside file for ASCII strings"));
    btClose = makeButton(Panel1, "btClose", "Close");
    // Just the height is set here; FormResize gives the buttons their places from the right edge.
    for (QPushButton* b : {btFont, btPrint, BitBtn1, btStrings, btClose}) b->move(b->x(), 6);

    Header1 = new THeader(this);
    Header1->setObjectName(QStringLiteral("Header1"));
    // One section more than there are status texts; the fifth stays empty.
    Header1->setSectionCount(5);
    // Each status section holds the widest text the largest file can give, in either mode.
    std::array<QStringList, 4> widest;
    // Collects the sample texts by section, so the widths are fixed once and do not jump while the
    // caret moves or the line count becomes known.
    for (const ViewStatusSample& v : ViewStatusSamples()) {
        const std::array<QString, 4> texts = statusTexts(v.CaretLine, v.CaretCol, v.Lines, v.TopLine, v.Bytes);
        for (std::size_t i = 0; i < texts.size(); ++i) widest[i] << texts[i];
    }
    for (std::size_t i = 0; i < widest.size(); ++i) Header1->setSectionWidthFor(static_cast<int>(i), widest[i]);
    Header1->setFixedHeight(22);

    buildMenus();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(Viewer1, 1);
    layout->addWidget(Panel1);
    layout->addWidget(Header1);

    connect(Viewer1, &TOvcFileViewer::ShowStatus, this, &TfrmView::Viewer1ShowStatus);
    // The call is queued so that the viewer can return from sending its signal before the dialog
    // ends and its owner frees it.
    connect(Viewer1, &TOvcFileViewer::workDone, this, [this] {
        // Closed during the work: the window goes now that it has unwound.
        if (closeRequested_) QMetaObject::invokeMethod(this, [this] { done(mrCancel); }, Qt::QueuedConnection);
    });
    // On the state change, so that a toggle by keys or by a screen reader acts as a click does.
    connect(rbAscii, &QRadioButton::toggled, this, [this](bool on) {
        if (on) rbAsciiClick();
    });
    connect(rbHex, &QRadioButton::toggled, this, [this](bool on) {
        if (on) rbHexClick();
    });
    connect(btFont, &QPushButton::clicked, this, &TfrmView::Font1Click);
    connect(btPrint, &QPushButton::clicked, this, &TfrmView::PrintSetup1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmView::Print1Click);
    connect(btStrings, &QPushButton::clicked, this, &TfrmView::btStringsClick);
    connect(btClose, &QPushButton::clicked, this, &TfrmView::btCloseClick);

    // The dialog offers fixed-pitch fonts, as columns of text and hex line up in no others.
    FontDialog1.FixedPitchOnly = true;
    FontDialog1.Font = systemFixedFont();
    // Needs both the menus and the viewer, since it copies the viewer's tab setting into a menu
    // item.
    FormCreate();
    // Qt holds back the resize event of a window that is not yet shown, so the buttons are placed
    // here for the first time.
    FormResize();
    Viewer1ShowStatus();
}

TfrmView::~TfrmView() { FormDestroy(); }

void TfrmView::buildMenus() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // The menu and its action in the bar get the same object name, so either can be found by it.
    auto menu = [this](const char* name, const char* caption) {
        QMenu* m = MainMenu1->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    // Connected to triggered, which setChecked does not send, so code can set a check mark without
    // running the handler.
    auto item = [this](QMenu* m, const char* name, const char* caption, void (TfrmView::*handler)()) {
        QAction* a = m->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    File1 = menu("File1", "&File");
    Open1 = item(File1, "Open1", "&Open...", &TfrmView::Open1Click);
    File1->addSeparator();
    Print1 = item(File1, "Print1", "&Print...", &TfrmView::Print1Click);
    PrintSetup1 = item(File1, "PrintSetup1", "P&rint setup...", &TfrmView::PrintSetup1Click);
    File1->addSeparator();
    Exit1 = item(File1, "Exit1", "E&xit", &TfrmView::Exit1Click);
    Exit1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    Clipboard1 = menu("Clipboard1", "&Clipboard");
    Copy1 = item(Clipboard1, "Copy1", "&Copy", &TfrmView::Copy1Click);
    SelectAll1 = item(Clipboard1, "SelectAll1", "&Select all", &TfrmView::SelectAll1Click);
    Search1 = menu("Search1", "&Search");
    Find1 = item(Search1, "Find1", "&Find...", &TfrmView::Find1Click);
    FindNext1 = item(Search1, "FindNext1", "Find &next", &TfrmView::FindNext1Click);
    Search1->addSeparator();
    GotoLine1 = item(Search1, "GotoLine1", "&Go to line...", &TfrmView::GotoLine1Click);
    Options1 = menu("Options1", "&Options");
    HexMode1 = item(Options1, "HexMode1", "&Hex Mode", &TfrmView::HexMode1Click);
    HexMode1->setCheckable(true);
    HexMode1->setShortcut(QKeySequence(Qt::Key_F8));
    TabExpansion1 = item(Options1, "TabExpansion1", "&Tab expansion", &TfrmView::TabExpansion1Click);
    TabExpansion1->setCheckable(true);
    Options1->addSeparator();
    TabSize1 = item(Options1, "TabSize1", "Tab si&ze...", &TfrmView::TabSize1Click);
    Options1->addSeparator();
    Font1 = item(Options1, "Font1", "&Font...", &TfrmView::Font1Click);

    // No file is open yet. opened and the handlers that run before a menu drops down enable these
    // items when they make sense.
    for (QAction* a : {Print1, Copy1, SelectAll1, Find1, FindNext1, GotoLine1}) a->setEnabled(false);
    // These handlers run just before their menu appears, so the items show the state of that
    // moment.
    connect(File1, &QMenu::aboutToShow, this, &TfrmView::File1Click);
    connect(Clipboard1, &QMenu::aboutToShow, this, &TfrmView::Clipboard1Click);
    connect(Search1, &QMenu::aboutToShow, this, &TfrmView::Search1Click);

    // F3, F4 and Ctrl+Ins show in their menus (and act there while the menu
    // is open); in the window each runs its menu's state handler first.
    const struct {
        QAction* item;
        QKeySequence key;
        void (TfrmView::*menuHandler)();
        void (TfrmView::*itemHandler)();
    } keyed[] = {
        {Copy1, QKeySequence(Qt::CTRL | Qt::Key_Insert), &TfrmView::Clipboard1Click, &TfrmView::Copy1Click},
        {FindNext1, QKeySequence(Qt::Key_F3), &TfrmView::Search1Click, &TfrmView::FindNext1Click},
        {GotoLine1, QKeySequence(Qt::Key_F4), &TfrmView::Search1Click, &TfrmView::GotoLine1Click},
    };
    for (const auto& k : keyed) {
        k.item->setShortcut(k.key);
        // The narrow context keeps the item's own key from competing with the QShortcut below.
        // With two active shortcuts on one key Qt calls the press ambiguous and sends activated
        // for neither.
        k.item->setShortcutContext(Qt::WidgetShortcut);
        auto* sc = new QShortcut(k.key, this);
        sc->setObjectName(k.item->objectName() + QStringLiteral("Key"));
        // k is captured by copy because the table it comes from is gone when a key is pressed.
        connect(sc, &QShortcut::activated, this,
                [this, k] { shortcutItem(k.menuHandler, k.item, k.itemHandler); });
    }
}

// An item's enabled state may be out of date when its menu has not been opened for a while, so it
// is worked out anew before it decides whether the key acts.
void TfrmView::shortcutItem(void (TfrmView::*menuHandler)(), QAction* item, void (TfrmView::*itemHandler)()) {
    (this->*menuHandler)();
    if (item->isEnabled()) (this->*itemHandler)();
}

// --- opening ------------------------------------------------------------------------------

void TfrmView::FormCreate() {
    TabExpansion1->setChecked(Viewer1->ExpandTabs());
    setAcceptDrops(true);
}

void TfrmView::FormDestroy() { setAcceptDrops(false); }

// Spontaneous show events come from the window system, such as a restore after minimizing.
// Together with shown_ they are passed over, so the first file is not opened again over one chosen
// later.
void TfrmView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous() || shown_) return;
    shown_ = true;
    centerOnScreen(*this);
    FormShow();
}

void TfrmView::FormShow() {
    // The current folder is the program's: the name is taken against it once,
    // and the viewer and the strings window keep to that file.
    shownPath_ = ExpandFileName(FileToView);
    // If the name cannot be expanded, the viewer gets it as it was handed over.
    Viewer1->setFileName(shownPath_.empty() ? FileToView : shownPath_);
    Viewer1->setIsOpen(true);
    opened(FileToView);
}

// Must run after the viewer has opened the file, as the menu states are read from its lines and
// selection.
void TfrmView::opened(const std::string& caption) {
    setWindowTitle(QStringLiteral("View File : ") + toQ(caption));
    Viewer1->setAccessibleName(toQ(caption));
    Search1Click();
    Clipboard1Click();
    Viewer1->setFocus();
}

void TfrmView::Open1Click() {
    if (working()) return;
    FileDialogOptions o;
    o.title = QStringLiteral("Open");
    o.filter = QStringLiteral("All Files (*.*)|*.*");
    o.fileMustExist = true;
    const std::vector<std::string> chosen = dialogs().openFileDialog(o);
    // An empty list means that the box was cancelled, and the file on show stays.
    if (chosen.empty()) return;
    Viewer1->setFileName(chosen.front());
    Viewer1->setIsOpen(true);
    opened(chosen.front());
}

void TfrmView::dragEnterEvent(QDragEnterEvent* event) {
    // Any URL is welcome here; whether one of them is a local file is decided at the drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmView::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    AppMessage(event->mimeData());
}

// Takes the first local file among the dropped URLs and leaves the view as it is when there is
// none.
void TfrmView::AppMessage(const QMimeData* data) {
    if (working() || !data) return;
    const QList<QUrl> urls = data->urls();
    const auto first = std::find_if(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
    if (first == urls.end()) return;
    // The whole path, as a Windows path; further files are ignored.
    const auto path = plat::toWindows(fromQ(first->toLocalFile()));
    if (!path) {
        // The open file is closed before the error is raised, so it does not stay on show as if
        // the drop had succeeded.
        Viewer1->setIsOpen(false);
        throw plat::EViewerError("Path not found.");
    }
    Viewer1->setFileName(*path);
    Viewer1->setIsOpen(true);
    opened(*path);
    if (isMinimized()) showNormal();
    else {
        raise();
        activateWindow();
    }
}

// --- closing ------------------------------------------------------------------------------

void TfrmView::Exit1Click() { close(); }
void TfrmView::btCloseClick() { close(); }

// Esc, the close box and close() all arrive here, since QDialog's close event calls reject. When
// this returns with the window still visible, Qt ignores the close event and the dialog stays
// until workDone ends it.
void TfrmView::reject() {
    if (working()) {
        // The work stops first; the window closes once it has unwound.
        closeRequested_ = true;
        Viewer1->stopWork();
        return;
    }
    done(mrCancel);
}

// --- menu states and status -----------------------------------------------------------------

// A line count not yet known counts as above 0.
bool TfrmView::hasLines() const { return !Viewer1->lineCountKnown() || Viewer1->lineCount() > 0; }

void TfrmView::File1Click() { Print1->setEnabled(hasLines()); }

void TfrmView::Clipboard1Click() {
    SelectAll1->setEnabled(hasLines());
    Copy1->setEnabled(Viewer1->hasSelection());
}

// Find next also needs a search text, which the find dialog keeps after it was closed.
void TfrmView::Search1Click() {
    const bool lines = hasLines();
    Find1->setEnabled(lines);
    GotoLine1->setEnabled(lines);
    FindNext1->setEnabled(lines && FindDlg && !FindDlg->Edit1->text().isEmpty());
}

// A line count of -1 stands for not counted yet and is shown as a question mark. The clipboard
// items are refreshed too, because Copy depends on the selection.
void TfrmView::Viewer1ShowStatus() {
    const std::array<QString, 4> texts =
        statusTexts(Viewer1->caretLine(), Viewer1->caretCol(), Viewer1->lineCountKnown() ? Viewer1->lineCount() : -1,
                    Viewer1->topLine(), Viewer1->fileSize());
    for (std::size_t i = 0; i < texts.size(); ++i) Header1->setSection(static_cast<int>(i), texts[i]);
    Clipboard1Click();
}

void TfrmView::Copy1Click() {
    if (working()) return;
    Viewer1->copyToClipboard();
}

void TfrmView::SelectAll1Click() {
    if (working()) return;
    Viewer1->selectAll();
}

// --- search and go to ------------------------------------------------------------------------

void TfrmView::searchOnce(bool backward, bool matchCase, bool global) {
    const QString text = FindDlg->Edit1->text();
    // A search broken off by closing the window also returns false; the test of closeRequested_
    // keeps it from being reported as not found.
    if (!Viewer1->search(fromQ(text), backward, matchCase, global) && !closeRequested_)
        ShowInfo(QStringLiteral("Search string '") + text + QStringLiteral("' not found"));
}

// The direction, case and global choices are read after OK. The call of Search1Click at the end
// enables Find next now that there is a text.
void TfrmView::Find1Click() {
    if (working() || !FindDlg) return;
    if (dialogs().showModal(*FindDlg) != mrOk) return;
    searchOnce(FindDlg->RadioButton2->isChecked(), FindDlg->CheckBox1->isChecked(), FindDlg->CheckBox2->isChecked());
    Search1Click();
}

// Text, direction and case come from the find dialog as it was last left.
void TfrmView::FindNext1Click() {
    if (working() || !FindDlg) return;
    // From the caret, never global.
    searchOnce(FindDlg->RadioButton2->isChecked(), FindDlg->CheckBox1->isChecked(), false);
}

void TfrmView::GotoLine1Click() {
    if (working()) return;
    // While the lines are not counted the prompt shows the largest 32-bit number.
    const QString count = Viewer1->lineCountKnown() ? QString::number(Viewer1->lineCount()) : QString::number(INT32_MAX);
    const auto answer = dialogs().inputBox(QStringLiteral("Go to line number"),
                                           QStringLiteral("Enter line number (1 to ") + count + QStringLiteral(")"), QString());
    std::int64_t number = 0;
    if (!answer || !TryStrToInt64(fromQ(*answer), number)) return;
    // Below 1 goes to the first line, past the end to the last.
    Viewer1->setCaretPos(number > 1 ? number - 1 : 0, 0);
}

// --- settings ----------------------------------------------------------------------------------

void TfrmView::HexMode1Click() {
    // The check mark has already flipped when this runs, so during work it is set back to the mode
    // the viewer is really in.
    if (working()) {
        HexMode1->setChecked(Viewer1->InHexMode());
        return;
    }
    const bool hex = HexMode1->isChecked();
    Viewer1->setInHexMode(hex);
    // Checking a radio button runs its own handler, which sets the same mode and check mark once
    // more. That ends the chain, as setting an unchanged state sends no signal.
    rbHex->setChecked(hex);
    rbAscii->setChecked(!hex);
}

void TfrmView::rbAsciiClick() {
    // Puts the radio buttons back during work. In hex mode this checks rbHex, whose handler then
    // clears rbAscii, which is clear already, so the two handlers do not call each other without
    // end.
    if (working()) return rbHex->setChecked(Viewer1->InHexMode());
    HexMode1->setChecked(false);
    Viewer1->setInHexMode(false);
}

void TfrmView::rbHexClick() {
    if (working()) return rbAscii->setChecked(!Viewer1->InHexMode());
    HexMode1->setChecked(true);
    Viewer1->setInHexMode(true);
}

// As with the hex item, the check mark has flipped before the call and is set back when the viewer
// is busy.
void TfrmView::TabExpansion1Click() {
    if (working()) {
        TabExpansion1->setChecked(Viewer1->ExpandTabs());
        return;
    }
    Viewer1->setExpandTabs(TabExpansion1->isChecked());
}

void TfrmView::TabSize1Click() {
    if (working()) return;
    const auto answer = dialogs().inputBox(QStringLiteral("Tab Size"), QStringLiteral("Enter tab size"),
                                           QString::number(Viewer1->TabSize()));
    std::int64_t number = 0;
    if (!answer || !TryStrToInt64(fromQ(*answer), number)) return;
    // The size is one byte: its low byte; 0 keeps the size.
    Viewer1->setTabSize(static_cast<std::uint8_t>(static_cast<std::uint64_t>(number) & 0xFF));
}

void TfrmView::Font1Click() {
    if (working()) return;
    // Cancel leaves the viewer's font untouched, and the dialog starts next time from the font it
    // holds.
    if (FontDialog1.Execute()) Viewer1->setFixedFont(FontDialog1.Font);
}

void TfrmView::PrintSetup1Click() {
    if (working()) return;
    PrinterSetupDialog1.Execute();
}

// --- printing ------------------------------------------------------------------------------------

void TfrmView::Print1Click() {
    if (working()) return;
    PrintDialog1.OfferSelection = Viewer1->hasSelection();
    if (!PrintDialog1.Execute()) return;
    // The selection is tested again, so a range of Selection with nothing selected prints all
    // lines.
    const bool selection = PrintDialog1.Range == PrintRange::Selection && Viewer1->hasSelection();
    // Lives through both the counting and the printing, and its poll in the loop is where a close
    // is noticed.
    TOvcFileViewer::Work work(*Viewer1);
    // All lines: the file is read to its end first.
    if (!selection && !Viewer1->countAll()) return;
    std::unique_ptr<plat::ReportJob> job =
        plat::printers().openReport(plat::currentPrintTarget(), Viewer1->FileName(), {Viewer1->FixedFont()});
    const TOvcFileViewer::Pos from = selection ? Viewer1->selStart() : TOvcFileViewer::Pos{};
    // The column -1 is a filler, as columns are read just for a selection. An empty file gives a
    // last line of -1, so the loop does not run and the job closes without a line.
    const TOvcFileViewer::Pos to = selection ? Viewer1->selEnd() : TOvcFileViewer::Pos{Viewer1->lineCount() - 1, -1};
    try {
        // Line by line in order, each read when it is printed.
        for (std::int64_t line = from.line; line <= to.line; ++line) {
            // The text is UTF-32, one element to a code point, so it can be cut and blanked by
            // position.
            std::u32string text = Viewer1->printableLine(line);
            if (selection) {
                // The selected text keeps its columns: blanks before its start, cut after its end.
                if (line == to.line)
                    text.resize(std::min<std::size_t>(text.size(), static_cast<std::size_t>(Viewer1->printableColumn(line, to.col))));
                // Comes after the cut, so a selection within one line works too: columns 2 to 5 of
                // "abcdefgh" are cut to "abcde" and then blanked to "  cde". The minimum keeps the
                // fill inside a line shorter than the start column.
                if (line == from.line) {
                    const auto blanks = std::min<std::size_t>(text.size(), static_cast<std::size_t>(Viewer1->printableColumn(line, from.col)));
                    std::fill(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(blanks), U' ');
                }
            }
            job->writeLine(utf8(text));
            // A close stops the printing: what was written is dropped.
            if (!work.poll()) return;
        }
    } catch (...) {
        // The job ends also when writing failed.
        try {
            // An error from closing is swallowed here so that it does not take the place of the
            // one that broke the printing, which is thrown on below.
            job->close();
        } catch (...) {
        }
        throw;
    }
    // Stands outside the try block, so a failure here reaches the caller without a second close.
    job->close();
}

// --- strings ---------------------------------------------------------------------------------------

void TfrmView::btStringsClick() {
    if (working()) return;
    TfrmStrings strings(this);
    // The title shows the name as it was handed over, while the scan below uses the full path
    // worked out at the first show.
    strings.setWindowTitle(QStringLiteral("ASCII strings for : ") + toQ(FileToView));
    // Always the file handed over when the viewer opened, also after another was opened or dropped.
    strings.FileToScan = shownPath_.empty() ? ExpandFileName(FileToView) : shownPath_;
    strings.resize(size());
    dialogs().showModal(strings);
}

// --- layout ------------------------------------------------------------------------------------------

void TfrmView::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

// Places the buttons from right to left, 15 pixels from the edge and 5 apart. In a window 600 wide
// a Close button of 75 starts at 510, and a neighbour of 120 at 385. The window's own width is
// used, as the panel may not have its new size yet.
void TfrmView::FormResize() {
    btClose->move(width() - btClose->width() - 15, btClose->y());
    QPushButton* right = btClose;
    for (QPushButton* b : {btStrings, BitBtn1, btPrint, btFont}) {
        b->move(right->x() - b->width() - 5, b->y());
        right = b;
    }
}

void ShowFileViewer(QWidget* owner, const std::string& fileToView) {
    // FileToView is set between creation and showing because FormShow reads it. The pointer frees
    // the window once the modal call returns, also when that call throws.
    auto window = std::make_unique<TfrmView>(owner);
    window->FileToView = fileToView;
    dialogs().showModal(*window);
}
