// The controls of the Process, Source Files, Destination Path, Replacement List
// and Options pages: their layout, captions, start texts and hints.
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "multireplace/ZQMain.h"
#include "platform/filecontrols.h"
#include "platform/hints.h"
#include "platform/linememo.h"
#include "platform/memo.h"
#include "platform/tabset.h"

namespace {

// Fills five page widgets, one build method for each, and leaves the controls that the window
// needs later in its own fields. Each method creates its controls as children of the page, so Qt
// deletes them with it, places them in layouts, and gives out hints last, once the field pointers
// are set. The source and destination methods also chain drive, folder and file pickers, so one
// choice feeds the next control. No handler is connected here. One helper object stays active
// after the build: it watches the Process page and hides the memo when the page gets too low.
template <typename W>
W* named(W* w, const char* name) {
    // The object name makes the control findable through findChild and usable in style sheets.
    // Each call repeats the field's name, so a renamed field needs its string changed too. The
    // pointer comes back with its own type, which lets creation, naming and assignment stand in
    // one statement.
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The hint texts in this file have two parts parted by a bar, a short title and a full sentence,
// as in "Lines|Lines displays the total ...". A new hint should keep that form.
void hint(QWidget* w, const char* text) { plat::setHint(w, QString::fromUtf8(text)); }

QFont courierNew() {
    QFont f(QStringLiteral("Courier New"));
    // If Courier New is not installed, the style hint and the fixed-pitch request steer Qt to
    // another typewriter face, so columns in the memos still line up.
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    return f;
}

// Takes the font by value and changes only that copy. A caller must hand the result back with
// setFont, as a widget's font() does not give access to the font in use.
QFont bold(QFont f) {
    f.setBold(true);
    return f;
}

// For captions that nothing needs to reach later: they get no field and no object name, and the
// parent owns them.
QLabel* captionLabel(const char* text, QWidget* parent) { return new QLabel(QString::fromLatin1(text), parent); }

// A page whose top panel is always shown whole: the other widgets of the
// page's column give way to it, each hidden while the room the panel leaves
// is below the least height it can be used at (a line of text and its
// scroll bars), and shown again once there is room. The window shrunk for a
// run shows the panel alone so.
class PanelFirst : public QObject {
public:
    // As a child of the page, the filter lives exactly as long as the page, so the caller may drop
    // the pointer that new returns. The panel is kept as a plain pointer and must live as long as
    // the page does.
    PanelFirst(QWidget* page, QWidget* panel) : QObject(page), page_(page), panel_(panel) {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Before the page's layout takes the new size, so it lays out what stays.
        if (watched == page_ && event->type() == QEvent::Resize) apply();
        // False lets the event go on to the page in the normal way; true would swallow it, and
        // this filter sees every event the page gets, not just resizes.
        return false;
    }

private:
    // Room is what remains of the page's height after the margins, the panel's preferred height
    // and one spacing. On the Process page margins and spacing are 0, so a page 300 high with a
    // panel of 60 leaves 240, and a memo that needs 80 stays. At a page height of 100 only 40 is
    // left, and the memo is hidden. Each widget is compared with the whole room by itself, not
    // with a share of it.
    void apply() {
        QLayout* layout = page_->layout();
        if (!layout) return;
        const QMargins m = layout->contentsMargins();
        const int room = page_->height() - m.top() - m.bottom() - panel_->sizeHint().height() - layout->spacing();
        // A hidden widget keeps its item in the layout, so later passes still meet it here and can
        // bring it back.
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* w = layout->itemAt(i)->widget();
            // Stretches and nested layouts have no widget and are passed over, and the panel
            // itself is never hidden.
            if (!w || w == panel_) continue;
            const bool fits = room >= leastHeight(*w);
            // isHidden() tells whether the widget itself was hidden, whereas isVisible() is also
            // false when just a parent is not shown, as on a page that is not in front. The test
            // also keeps a widget from being listed twice when several small sizes follow each
            // other, and leaves out one that other code has hidden.
            if (!fits && !w->isHidden()) {
                w->hide();
                hidden_.append(w);
            } else if (fits && hidden_.removeAll(w) > 0) {
                // Reached only when the widget was on the list and has just been taken off it. A
                // widget hidden by other code is not on the list and stays hidden, however much
                // room there is.
                w->show();
            }
        }
        // A QPointer turns null when its widget is deleted, so this clears out entries that can no
        // longer come back.
        hidden_.removeAll(nullptr);
    }
    // The largest of three measures counts, because each of the first two may say nothing: a
    // widget without a minimum size hint reports -1, and an unset minimum height is 0. With -1, 0
    // and a line of 15 the answer is 15, so at least one line of text must fit.
    static int leastHeight(const QWidget& w) {
        return std::max({w.minimumSizeHint().height(), w.minimumHeight(), w.fontMetrics().lineSpacing()});
    }

    QWidget* page_;
    QWidget* panel_;
    QList<QPointer<QWidget>> hidden_;  // what this rule hid, and only that, comes back
};

}  // namespace

// The panel holds a grid of three rows by five columns: buttons at the left, then file count and
// name above two bars, then the two totals. The page must come without a layout, since Qt does not
// replace one that is already set; the same goes for the other build methods.
void TFormZQ::buildProcessPage(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    PanelPRCS = named(new QFrame(page), "PanelPRCS");
    PanelPRCS->setFrameShape(QFrame::Panel);
    PanelPRCS->setFrameShadow(QFrame::Raised);
    auto* g = new QGridLayout(PanelPRCS);
    g->setContentsMargins(6, 4, 6, 4);
    g->setVerticalSpacing(2);

    ButtonPRCSStart = named(new QPushButton(QStringLiteral("&Start"), PanelPRCS), "ButtonPRCSStart");
    ButtonPRCSReset = named(new QPushButton(QStringLiteral("&Reset"), PanelPRCS), "ButtonPRCSReset");
    for (QPushButton* b : {ButtonPRCSStart, ButtonPRCSReset}) {
        b->setFont(bold(b->font()));
        // Keeps the button from becoming a default button that Enter presses while the focus is
        // elsewhere.
        b->setAutoDefault(false);
    }
    // The captions with nines and the "mmmmmmmm.mmm" are sample texts that stand in until real
    // values are set; they also count in the first size hints of the panel.
    LabelPRCSNumFiles = named(new QLabel(QStringLiteral("999 of 999:"), PanelPRCS), "LabelPRCSNumFiles");
    LabelPRCSfn = named(new QLabel(QStringLiteral("mmmmmmmm.mmm"), PanelPRCS), "LabelPRCSfn");
    LabelPRCSLines = named(new QLabel(QStringLiteral("Lines:"), PanelPRCS), "LabelPRCSLines");
    LabelPRCSNumLines = named(new QLabel(QStringLiteral("9999999"), PanelPRCS), "LabelPRCSNumLines");
    LabelPRCSTot = named(new QLabel(QStringLiteral("Changes:"), PanelPRCS), "LabelPRCSTot");
    LabelPRCSTotNum = named(new QLabel(QStringLiteral("9999999"), PanelPRCS), "LabelPRCSTotNum");
    // With its width ignored, a long file name is cut off instead of widening the panel and with
    // it the window. The name gets whatever column 2 has to spare.
    LabelPRCSfn->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (QLabel* l : {LabelPRCSLines, LabelPRCSTot}) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A reader hears each count, and the file in hand, with its caption.
    LabelPRCSLines->setBuddy(LabelPRCSNumLines);
    LabelPRCSTot->setBuddy(LabelPRCSTotNum);
    LabelPRCSNumFiles->setBuddy(LabelPRCSfn);
    // Room for eight digits, measured in each label's own font, keeps the columns still while the
    // counts grow. A count up to 99999999 fits; a longer one widens its column.
    for (QLabel* l : {LabelPRCSNumLines, LabelPRCSTotNum}) l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("99999999")));
    ProgBarPRCSFile = named(new QProgressBar(PanelPRCS), "ProgBarPRCSFile");
    ProgBarPRCSTotal = named(new QProgressBar(PanelPRCS), "ProgBarPRCSTotal");
    for (QProgressBar* b : {ProgBarPRCSFile, ProgBarPRCSTotal}) {
        // A starting range only, so that the bars are valid before a run; setProgressMax is the
        // host call that takes a new maximum.
        b->setRange(0, 100);
        b->setTextVisible(false);
        b->setMaximumHeight(12);
        // A hidden bar keeps its place, so the labels do not jump.
        QSizePolicy sp = b->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        // sizePolicy() returns a copy, so the changed policy has to be written back to take
        // effect.
        b->setSizePolicy(sp);
    }
    g->addWidget(ButtonPRCSStart, 0, 0);
    // Reset spans rows 1 and 2, level with the two thin bars. Together those take about the height
    // of one button, so the panel stays low.
    g->addWidget(ButtonPRCSReset, 1, 0, 2, 1);
    g->addWidget(LabelPRCSNumFiles, 0, 1);
    g->addWidget(LabelPRCSfn, 0, 2);
    g->addWidget(LabelPRCSLines, 0, 3);
    g->addWidget(LabelPRCSNumLines, 0, 4);
    g->addWidget(ProgBarPRCSFile, 1, 1, 1, 2);
    g->addWidget(LabelPRCSTot, 1, 3);
    g->addWidget(LabelPRCSTotNum, 1, 4);
    g->addWidget(ProgBarPRCSTotal, 2, 1, 1, 2);
    // Only column 2 stretches, so extra width goes to the file name and the bars, while buttons
    // and counts keep their size.
    g->setColumnStretch(2, 1);

    // Read-only, no word wrap; it may show millions of results lines.
    MemoPRCS = named(new TLineMemo(page), "MemoPRCS");
    MemoPRCS->setFont(courierNew());
    // Bars that are always there keep the text area the same size while lines come in, whatever
    // their number or length.
    MemoPRCS->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoPRCS->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    v->addWidget(PanelPRCS);
    v->addWidget(MemoPRCS, 1);

    // Caption and number carry the same hint, so pointing at either one shows it. Change both
    // together.
    hint(LabelPRCSLines, "Lines|Lines displays the total number of lines processed.");
    hint(LabelPRCSNumLines, "Lines|Lines displays the total number of lines processed.");
    hint(LabelPRCSTot, "Changes|Changes displays the total number of changes made in all the files being processed.");
    hint(LabelPRCSTotNum, "Changes|Changes displays the total number of changes made in all the files being processed.");
    hint(LabelPRCSNumFiles, "Files Processed|Files Processed displays the number of files processed out of the total number to be processed.");
    hint(LabelPRCSfn, "Process FileName|The Process FileName displays the file name and size of the current file being processed.");
    hint(ButtonPRCSStart, "Start/Canel Process|The Process Start/Cancel button is used to start and stop the search and replace or find process.");
    hint(ButtonPRCSReset, "Process Reset|The Process Reset button clears all processing settings.");
    hint(MemoPRCS, "Process Viewer|The Process Viewer monitors the progress of a processing session and displays process statistics.");

    // The window shrunk for a run shows the whole top panel; the memo gives way.
    new PanelFirst(page, PanelPRCS);
}

// Three columns follow the way of a file: pickers at the left, the transfer button in the middle,
// the chosen Source Files at the right.
void TFormZQ::buildSourcePage(QWidget* page) {
    auto* h = new QHBoxLayout(page);
    h->setContentsMargins(4, 4, 4, 4);

    // Left: the source path and the file pickers.
    auto* left = new QVBoxLayout;
    GroupBoxSRCPath = named(new QGroupBox(QStringLiteral("Select Source Path:"), page), "GroupBoxSRCPath");
    {
        auto* v = new QVBoxLayout(GroupBoxSRCPath);
        v->setContentsMargins(4, 2, 4, 4);
        v->setSpacing(2);
        LabelSRCPath = named(new QLabel(GroupBoxSRCPath), "LabelSRCPath");
        LabelSRCPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        DirectoryListBoxSRC = named(new TDirectoryListBox(GroupBoxSRCPath), "DirectoryListBoxSRC");
        DriveComboBoxSRC = named(new TDriveComboBox(GroupBoxSRCPath), "DriveComboBoxSRC");
        v->addWidget(LabelSRCPath);
        v->addWidget(DirectoryListBoxSRC, 1);
        v->addWidget(DriveComboBoxSRC);
    }
    GroupBoxSRC = named(new QGroupBox(QStringLiteral("Select Source Files:"), page), "GroupBoxSRC");
    {
        auto* v = new QVBoxLayout(GroupBoxSRC);
        v->setContentsMargins(4, 2, 4, 4);
        v->setSpacing(0);
        NotebookSRC = named(new TNotebook(GroupBoxSRC), "NotebookSRC");
        TabSetSRC = named(new TTabSet(GroupBoxSRC), "TabSetSRC");
        // One row describes one picker page. The double pointers hold the addresses of the
        // window's fields, so the loop below both builds the controls and fills the fields. The
        // filter text is a chain of name and mask pairs parted by bars, and the first pair's mask
        // equals the row's start mask, so edit, list and filter agree at the start: "*.DPR" goes
        // with "Delphi (*.DPR)|*.DPR".
        struct PickerPage {
            const char* name;
            QLineEdit** edit;
            const char* editName;
            const char* mask;
            TFileListBox** list;
            const char* listName;
            // Only the plain file list takes several files at once; the project and ZQ lists take
            // a single one.
            bool multi;
            TFilterComboBox** filter;
            const char* filterName;
            const char* filterText;
        } pages[] = {
            {"From File List", &EditSRC, "EditSRC", "*.PAS;*.DPR;*.DFM;*.INC", &FileListBoxSRC, "FileListBoxSRC", true,
             &FilterComboBoxSRC, "FilterComboBoxSRC",
             "Pascal (*.PAS)|*.PAS;*.DPR;*.DFM;*.INC|PowerBuilder (*.SR*)|*.SR*|C (*.C)|*.C;*.H|C++ (*.CPP)|*.CPP;*.H|"
             "SQL (*.SQL)|*.SQL;*.DDL|Text (*.TXT)|*.TXT|INI (*.INI)|*.INI|All files (*.*)|*.*"},
            {"From Project File", &EditPF, "EditPF", "*.DPR", &FileListBoxPF, "FileListBoxPF", false, &FilterComboBoxPF,
             "FilterComboBoxPF", "Delphi (*.DPR)|*.DPR"},
            {"From ZQ File", &EditZQF, "EditZQF", "*.ZQ", &FileListBoxZQF, "FileListBoxZQF", false, &FilterComboBoxZQF,
             "FilterComboBoxZQF", "Travinex! (*.ZQ)|*.ZQ|All files (*.*)|*.*"},
        };
        // The rows run in order and each adds a page, so their order is the order of the
        // notebook's pages. Inside a pass the edit and the list must exist before they are linked
        // to each other and to the filter.
        for (const PickerPage& p : pages) {
            QWidget* pg = NotebookSRC->addPage(QString::fromLatin1(p.name));
            auto* pv = new QVBoxLayout(pg);
            pv->setContentsMargins(0, 2, 0, 2);
            pv->setSpacing(2);
            *p.edit = named(new QLineEdit(QString::fromLatin1(p.mask), pg), p.editName);
            *p.list = named(new TFileListBox(pg), p.listName);
            *p.filter = named(new TFilterComboBox(pg), p.filterName);
            (*p.list)->setMultiSelect(p.multi);
            (*p.list)->setMask(p.mask);
            (*p.list)->setFileEdit(*p.edit);
            (*p.filter)->setFilter(QString::fromLatin1(p.filterText));
            (*p.filter)->setFileList(*p.list);
            // Works because the field was assigned a few lines above; it holds for the first row
            // only. That page gets a "File Mask:" caption beside the edit, the other two show the
            // edit alone.
            if (*p.edit == EditSRC) {
                auto* row = new QHBoxLayout;
                QLabel* mask = captionLabel("File Mask:", pg);
                mask->setBuddy(*p.edit);
                row->addWidget(mask);
                row->addWidget(*p.edit, 1);
                pv->addLayout(row);
            } else {
                pv->addWidget(*p.edit);
            }
            pv->addWidget(*p.list, 1);
            pv->addWidget(*p.filter);
            hint(*p.edit, "Source File Edit|Enter your own file filter criteria and press <Enter>.  ");
        }
        v->addWidget(NotebookSRC, 1);
        v->addWidget(TabSetSRC);
    }
    left->addWidget(GroupBoxSRCPath, 2);
    left->addWidget(GroupBoxSRC, 3);

    // The file lists start on the folder list's folder with their own masks.
    const std::string start = DirectoryListBoxSRC->directory();
    // The try stands inside the loop, so a folder that fails for one list does not keep the others
    // from being set. An empty start folder is skipped.
    for (TFileListBox* list : {FileListBoxSRC, FileListBoxPF, FileListBoxZQF}) {
        try {
            if (!start.empty()) list->setDirectory(start);
        } catch (const std::exception&) {
            // An unreadable folder leaves the list empty.
        }
    }
    DirectoryListBoxSRC->setDirLabel(LabelSRCPath);
    // Only FileListBoxSRC is tied to the folder list here; the project and ZQ lists just received
    // the start folder above. With the next line the chain is drive, then folder, then path label
    // and file list.
    DirectoryListBoxSRC->setFileList(FileListBoxSRC);
    DriveComboBoxSRC->setDirList(DirectoryListBoxSRC);

    // Middle: the transfer button.
    auto* middle = new QVBoxLayout;
    SpeedButtonSRCMove = named(new QToolButton(page), "SpeedButtonSRCMove");
    SpeedButtonSRCMove->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    middle->addStretch(1);
    middle->addWidget(SpeedButtonSRCMove);
    middle->addStretch(1);

    // Right: the source path and the Source Files list with its buttons.
    auto* right = new QGridLayout;
    LabelSRCEditPath = named(new QLabel(QStringLiteral("Source Path:"), page), "LabelSRCEditPath");
    EditSRCPath = named(new QLineEdit(page), "EditSRCPath");
    // The path can be selected and copied here, but not typed.
    EditSRCPath->setReadOnly(true);
    LabelSCRSourceFiles = named(new QLabel(QStringLiteral("Source Files:"), page), "LabelSCRSourceFiles");
    ListBoxSRCSourceFiles = named(new QListWidget(page), "ListBoxSRCSourceFiles");
    // Ctrl and Shift select several files, so code that works on the selection must expect more
    // than one row, or none.
    ListBoxSRCSourceFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    {
        // palette() gives a copy with the text colour changed to dark red; setPalette puts it into
        // use for this list alone.
        QPalette p = ListBoxSRCSourceFiles->palette();
        p.setColor(QPalette::Text, QColor(128, 0, 0));
        ListBoxSRCSourceFiles->setPalette(p);
        ListBoxSRCSourceFiles->setFont(bold(ListBoxSRCSourceFiles->font()));
    }
    SpeedButtonSRCUp = named(new QToolButton(page), "SpeedButtonSRCUp");
    SpeedButtonSRCUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    SpeedButtonSRCDn = named(new QToolButton(page), "SpeedButtonSRCDn");
    SpeedButtonSRCDn->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    SpeedButtonSRCClear = named(new QToolButton(page), "SpeedButtonSRCClear");
    SpeedButtonSRCClear->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(SpeedButtonSRCUp);
    buttons->addWidget(SpeedButtonSRCDn);
    // The gap sets the delete button apart from the two move buttons, so it is less easily hit by
    // mistake.
    buttons->addSpacing(12);
    buttons->addWidget(SpeedButtonSRCClear);
    buttons->addStretch(1);
    LabelSRCEditPath->setBuddy(EditSRCPath);
    LabelSCRSourceFiles->setBuddy(ListBoxSRCSourceFiles);
    right->addWidget(LabelSRCEditPath, 0, 0, 1, 2);
    right->addWidget(EditSRCPath, 1, 0, 1, 2);
    right->addWidget(LabelSCRSourceFiles, 2, 0, 1, 2);
    right->addWidget(ListBoxSRCSourceFiles, 3, 0);
    right->addLayout(buttons, 3, 1);
    // Row 3 holds the file list and its buttons and takes all spare height; the captions and the
    // path keep theirs.
    right->setRowStretch(3, 1);

    // Spare width is shared 3 to 2 between pickers and chosen files; the button column has no
    // stretch and stays as narrow as its button.
    h->addLayout(left, 3);
    h->addLayout(middle);
    h->addLayout(right, 2);

    hint(SpeedButtonSRCMove, "Source File Transfer|Moves selected files from the \"Select Source Files\" list to the \"Source Files\" list.");
    hint(SpeedButtonSRCUp, "Update Files Move Up|Moves the selected file in \"Source Files\" up one position.");
    hint(SpeedButtonSRCDn, "Update Files Move Down|Moves the selected file in \"Source Files\" down one position.");
    hint(SpeedButtonSRCClear, "Update File Delete|Deletes selected files from \"Source Files\" list.");
    hint(FileListBoxSRC, "Select Source Files|Select files for update and move to \"Source Files\" list.  Drag and drop or press \"Transfer\" button.   Use Ctrl key for multiple selection.");
    hint(FilterComboBoxSRC, "Source File Filter|Pick one of several popular file filters.");
    hint(FilterComboBoxPF, "Project File Filter|Pick one of several popular file filters.");
    hint(FileListBoxPF, "Project File List Box|Select a project file and drag and drop it on \"Source Files\" list.");
    hint(FileListBoxZQF, "ZQ File List Box|Select an ZQ file and drag to Source Files list.");
    hint(FilterComboBoxZQF, "ZQ File Filter|Select a file filter.");
    hint(ListBoxSRCSourceFiles, "Files to Upgrade|Get files from the \"Select Source Files\" list using drag and drop, double click or transfer button.");
    hint(EditSRCPath, "Source Path|Displays the currently selected path for the \"Source Files\".");
    hint(DirectoryListBoxSRC, "Source File Directroy|Change the default directory.");
    hint(DriveComboBoxSRC, "Source File Drive|Change the default drive");
}

// The left half repeats the drive and folder pickers of the source page, but with no file list, as
// only a folder is chosen here.
void TFormZQ::buildDestinationPage(QWidget* page) {
    auto* h = new QHBoxLayout(page);
    h->setContentsMargins(4, 4, 4, 4);
    GroupBoxDESTPick = named(new QGroupBox(QStringLiteral("Select Destination Path:"), page), "GroupBoxDESTPick");
    {
        auto* v = new QVBoxLayout(GroupBoxDESTPick);
        LabelDESTPath = named(new QLabel(GroupBoxDESTPick), "LabelDESTPath");
        LabelDESTPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        DirectoryListBoxDEST = named(new TDirectoryListBox(GroupBoxDESTPick), "DirectoryListBoxDEST");
        DriveComboBoxDEST = named(new TDriveComboBox(GroupBoxDESTPick), "DriveComboBoxDEST");
        v->addWidget(LabelDESTPath);
        v->addWidget(DirectoryListBoxDEST, 1);
        v->addWidget(DriveComboBoxDEST);
    }
    // A folder change shows in the label above the list, and a drive change goes to the folder
    // list first.
    DirectoryListBoxDEST->setDirLabel(LabelDESTPath);
    DriveComboBoxDEST->setDirList(DirectoryListBoxDEST);

    auto* right = new QVBoxLayout;
    GroupBoxDESTPath = named(new QGroupBox(QStringLiteral("Destination Path:"), page), "GroupBoxDESTPath");
    {
        auto* v = new QVBoxLayout(GroupBoxDESTPath);
        EditDESTPath = named(new QLineEdit(GroupBoxDESTPath), "EditDESTPath");
        EditDESTPath->setReadOnly(true);
        EditDESTPath->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
        v->addWidget(EditDESTPath);
    }
    GroupBoxDESTAppendDir = named(new QGroupBox(QStringLiteral("Append Directory:"), page), "GroupBoxDESTAppendDir");
    {
        auto* r = new QHBoxLayout(GroupBoxDESTAppendDir);
        EditDESTAppendDir = named(new QLineEdit(GroupBoxDESTAppendDir), "EditDESTAppendDir");
        // Qt cuts typed or pasted text at eight characters, which matches the 1-8 in the hint:
        // "newfiles1" becomes "newfiles". An empty edit is still possible, so the Append handler
        // has to expect it.
        EditDESTAppendDir->setMaxLength(8);
        ButtonDESTAppendDir = named(new QPushButton(QStringLiteral(" Append"), GroupBoxDESTAppendDir), "ButtonDESTAppendDir");
        ButtonDESTAppendDir->setAutoDefault(false);
        r->addWidget(EditDESTAppendDir, 1);
        r->addWidget(ButtonDESTAppendDir);
    }
    right->addWidget(GroupBoxDESTPath);
    right->addWidget(GroupBoxDESTAppendDir);
    right->addStretch(1);
    h->addWidget(GroupBoxDESTPick, 1);
    h->addLayout(right, 1);

    hint(EditDESTAppendDir, "Append Destination Directory|Enter 1-8 character directroy name to be appended to current directory.  Then press Append button.");
    hint(ButtonDESTAppendDir, "Append Directory|Appends the name entered in the Append Directory edit box to the currently selected Destination Path.");
    hint(LabelDESTPath, "Destination Path|Current Destination Path.");
    hint(DirectoryListBoxDEST, "Destination Path Directroy|Change the default Destination Path.");
    hint(DriveComboBoxDEST, "Destination Path Drive|Change the default Destination Drive.");
}

void TFormZQ::buildReplacementListPage(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    PanelRL = named(new QFrame(page), "PanelRL");
    PanelRL->setFrameShape(QFrame::Panel);
    PanelRL->setFrameShadow(QFrame::Raised);
    auto* h = new QHBoxLayout(PanelRL);
    h->setContentsMargins(6, 4, 6, 4);
    ButtonRLClear = named(new QPushButton(QStringLiteral("&Clear"), PanelRL), "ButtonRLClear");
    ButtonRLVerifyAll = named(new QPushButton(QStringLiteral("&Verify all"), PanelRL), "ButtonRLVerifyAll");
    for (QPushButton* b : {ButtonRLClear, ButtonRLVerifyAll}) {
        b->setFocusPolicy(Qt::ClickFocus);  // not tab stops
        b->setAutoDefault(false);
    }
    ComboBoxRLPredefined = named(new QComboBox(PanelRL), "ComboBoxRLPredefined");
    ComboBoxRLPredefined->setEditable(false);
    ComboBoxRLPredefined->addItems({QStringLiteral("Pascal Upper Case"), QStringLiteral("Pascal Lower Case"),
                                    QStringLiteral("Pascal Word Cap"), QStringLiteral("PowerBuilder Upper Case"),
                                    QStringLiteral("PowerBuilder Lower Case"), QStringLiteral("PowerBuilder Word Cap"),
                                    QStringLiteral("SQL Upper Case"), QStringLiteral("SQL Lower Case"),
                                    QStringLiteral("SQL Word Cap"), QStringLiteral("Delphi to InfoPower")});
    // Must come after addItems, because Qt selects the first entry when an empty box is filled.
    // With -1 nothing is chosen at the start, and picking even the first list counts as a change.
    ComboBoxRLPredefined->setCurrentIndex(-1);
    ComboBoxRLPredefined->setMinimumContentsLength(22);
    h->addWidget(ButtonRLClear);
    h->addWidget(ButtonRLVerifyAll);
    h->addStretch(1);
    QLabel* predefined = captionLabel("Predefined:", PanelRL);
    predefined->setBuddy(ComboBoxRLPredefined);
    h->addWidget(predefined);
    h->addWidget(ComboBoxRLPredefined);

    MemoRL = named(new TMemo(page), "MemoRL");
    // The Tab key puts a tab into the text instead of moving the focus, since tabs may part the
    // words of a rule.
    MemoRL->setWantTabs(true);
    MemoRL->setFont(courierNew());
    // Without wrapping, one rule stays one row on the screen, however long it is.
    MemoRL->setWordWrap(false);
    MemoRL->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoRL->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->addWidget(PanelRL);
    v->addWidget(MemoRL, 1);

    hint(ButtonRLClear, "Replacement List Clear|Clears the Replacement List.");
    hint(ButtonRLVerifyAll, "Verify All/None|Adds or removes /V (verify) to/from all valid replacement list lines.");
    hint(ComboBoxRLPredefined, "Predefined Replacement Lists|Predefined Replacement Lists allows you to select a predefined list.");
    hint(MemoRL, "Replacement List|Replacement List.  Multiple rows of: <old word>  <new word>  <options>  (use spc or tab between words and options)");
}

// The group boxes have no fields in the window, so their object names are the only handle for
// finding them later.
void TFormZQ::buildOptionsPage(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(8, 8, 8, 8);
    auto* options = new QGroupBox(QStringLiteral("Options:"), page);
    options->setObjectName(QStringLiteral("GroupBoxOPT"));
    outer->addWidget(options);
    auto* h = new QHBoxLayout(options);

    auto* general = new QGroupBox(QStringLiteral("General:"), options);
    general->setObjectName(QStringLiteral("GroupBoxOPTGeneral"));
    auto* gv = new QVBoxLayout(general);
    CheckBoxOPTFindOnly = named(new QCheckBox(QStringLiteral("&Find only"), general), "CheckBoxOPTFindOnly");
    CheckBoxOPTVerbose = named(new QCheckBox(QStringLiteral("&Verbose"), general), "CheckBoxOPTVerbose");
    CheckBoxOPTNoResults = named(new QCheckBox(QStringLiteral("no &Results output"), general), "CheckBoxOPTNoResults");
    CheckBoxOPTSameDir = named(new QCheckBox(QStringLiteral("&Same directory update"), general), "CheckBoxOPTSameDir");
    CheckBoxOPTSubDirs = named(new QCheckBox(QStringLiteral("&All sub-directories"), general), "CheckBoxOPTSubDirs");
    CheckBoxOPTHexDump = named(new QCheckBox(QStringLiteral("&Hex dump binary files"), general), "CheckBoxOPTHexDump");
    gv->addWidget(CheckBoxOPTFindOnly);
    gv->addWidget(CheckBoxOPTVerbose);
    gv->addWidget(CheckBoxOPTNoResults);
    gv->addWidget(CheckBoxOPTSameDir);
    {
        // The indent of 20 pixels shows the sub-directories option as a part of the same-directory
        // option above it. It is layout only and enforces nothing.
        auto* indent = new QHBoxLayout;
        indent->addSpacing(20);
        indent->addWidget(CheckBoxOPTSubDirs);
        gv->addLayout(indent);
    }
    gv->addWidget(CheckBoxOPTHexDump);
    gv->addStretch(1);

    auto* comments = new QGroupBox(QStringLiteral("Comments:"), options);
    comments->setObjectName(QStringLiteral("GroupBoxOPTComments"));
    auto* cv = new QVBoxLayout(comments);
    CheckBoxOPTExComments = named(new QCheckBox(QStringLiteral("&Exclude all replacement within comments"), comments),
                                  "CheckBoxOPTExComments");
    ComboBoxOPTInTextCmnts = named(new QComboBox(comments), "ComboBoxOPTInTextCmnts");
    ComboBoxOPTLineCmnts = named(new QComboBox(comments), "ComboBoxOPTLineCmnts");
    // Entries follow the form given in this box's hint: a name, a colon, then pairs of left and
    // right marks, with a space inside a pair and a semicolon between pairs. "Pascal:{ };(* *)" is
    // thus the name Pascal with the pairs { } and (* *). Entries of the line box have single
    // marks, as in "MS Batch:REM" with the mark REM.
    ComboBoxOPTInTextCmnts->addItems({QStringLiteral("Pascal:{ };(* *)"), QStringLiteral("PowerBuilder:/* */"),
                                      QStringLiteral("C, C++:/* */"), QStringLiteral("Sybase:/* */")});
    ComboBoxOPTLineCmnts->addItems({QStringLiteral("Delphi v2.0://"), QStringLiteral("PowerBuilder://"),
                                    QStringLiteral("C++://"), QStringLiteral("MS Batch:REM")});
    for (QComboBox* c : {ComboBoxOPTInTextCmnts, ComboBoxOPTLineCmnts}) {
        c->setEditable(true);
        // The user may type marks of his own; without NoInsert, pressing Enter would add each
        // typed text to the list.
        c->setInsertPolicy(QComboBox::NoInsert);
        // Filling the box had selected its first entry, so the choice and the edit text are both
        // cleared. The page then starts with no comment marks set.
        c->setCurrentIndex(-1);
        c->setEditText(QString());
        c->setFont(courierNew());
    }
    cv->addWidget(CheckBoxOPTExComments);
    cv->addWidget(captionLabel("(must set one or more comment indicators below)", comments));
    cv->addSpacing(6);
    QLabel* inText = captionLabel("In Text Comment Indicators:", comments);
    inText->setBuddy(ComboBoxOPTInTextCmnts);
    QLabel* toEnd = captionLabel("To End of Line Comment Indicators: ", comments);
    toEnd->setBuddy(ComboBoxOPTLineCmnts);
    cv->addWidget(inText);
    cv->addWidget(ComboBoxOPTInTextCmnts);
    cv->addWidget(toEnd);
    cv->addWidget(ComboBoxOPTLineCmnts);
    cv->addStretch(1);

    h->addWidget(general, 1);
    h->addWidget(comments, 1);
    // The stretch below keeps the options at the top of a tall page.
    outer->addStretch(1);

    hint(CheckBoxOPTFindOnly, "Find Only Option|The Find Only Option causes Travinex! to search but not replace.  No destination files are produced.");
    hint(CheckBoxOPTVerbose, "Verbose Option|The Verbose Option causes additional processing information to display while processing.");
    hint(CheckBoxOPTNoResults, "No Results Output Option|The No Results Output Option stops the creation of all processing results information.  Speeds up processing.");
    hint(CheckBoxOPTSameDir, "Same Directory Update Option|Same Directory Update Option allows the Source Files to be updated directly.");
    hint(CheckBoxOPTSubDirs, "All Sub-Directories Option|The All Sub-Directories Option updates all matching files in all sub-directories including and under Source Path.");
    hint(CheckBoxOPTHexDump, "Hex Dump Option|The Hex Dump Option creates Hex Dump text files of any binary files and puts them in the destination directory.  Extension is .HEX.");
    hint(CheckBoxOPTExComments, "Exclude All Replacement within Comments|Excludes replacements within commented sections of text");
    hint(ComboBoxOPTInTextCmnts, "In Text Comment Indicators|<Name>:<LeftInd1><Spc><RightInd1>;<LeftInd2><Spc><RightInd2>;...");
    hint(ComboBoxOPTLineCmnts, "Start of Line Comment Indicators|<Name>:<Ind1>;<Ind2>;...");
}
