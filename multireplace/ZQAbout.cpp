// The Help About page of the main window: the help notebook, the About text,
// the enlarging About memo and the title animation with its two timers.
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "multireplace/ZQHelp.h"
#include "multireplace/ZQMain.h"
#include "multireplace/qzLbl3D.h"
#include "platform/codec.h"
#include "platform/memo.h"
#include "platform/tabset.h"

namespace {
// The About memo's small place on its page. It ends at y = 81 + 86 = 167, just above the button
// and the label at y = 176. buildAboutPage starts the memo here and placeAboutMemo brings it back
// here.
const QRect kAboutMemoPlace(16, 81, 545, 86);

// The picture beside the title: a magnifier over a page of text.
QPixmap titlePicture() {
    QPixmap pm(33, 33);
    // A new QPixmap holds undefined pixels, so it is cleared before anything is painted on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(2, 1, 20, 26);
    p.setPen(QPen(QColor(128, 128, 128), 1));
    // Five text lines, at y = 6, 10, 14, 18 and 22, all inside the page drawn above.
    for (int y = 6; y < 24; y += 4) p.drawLine(5, y, 19, y);
    p.setPen(QPen(QColor(128, 0, 0), 3));
    // Alpha 160 of 255 lets the text lines show through the lens, which is why the page is drawn
    // first.
    p.setBrush(QColor(255, 255, 224, 160));
    p.drawEllipse(QPointF(19, 18), 7, 7);
    // The handle starts on the lens rim: (24, 23) lies 5 right of and 5 below the centre, about 7
    // away, which is the radius.
    p.drawLine(QPointF(24, 23), QPointF(31, 31));
    return pm;
}
}  // namespace

// Fills the help page with a notebook over its tab set. The About page is built by its own method;
// the other pages differ only in name, memo and text, so one loop makes them from a table.
void TFormZQ::buildHelpPages(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    NotebookHLP = new TNotebook(page);
    NotebookHLP->setObjectName(QStringLiteral("NotebookHLP"));
    TabSetHLP = new TTabSet(page);
    TabSetHLP->setObjectName(QStringLiteral("TabSetHLP"));
    v->addWidget(NotebookHLP, 1);
    v->addWidget(TabSetHLP);

    // Added before the other pages: NotebookHLPPageChanged takes page index 0 to be the About
    // page.
    buildAboutPage(NotebookHLP->addPage(QStringLiteral("Help About")));
    struct HelpPage {
        const char* name;
        // Points at the form's own member, so the loop can store the memo it creates there.
        TMemo** memo;
        const char* memoName;
        ZQHelpPage text;
    } pages[] = {
        {"Process Help", &MemoHLPProcess, "MemoHLPProcess", ZQHelpPage::Process},
        {"Source Files Help", &MemoHLPSourceFiles, "MemoHLPSourceFiles", ZQHelpPage::SourceFiles},
        {"Destination Path Help", &MemoHLPDestination, "MemoHLPDestination", ZQHelpPage::Destination},
        {"Replacement List Help", &MemoHLPRL, "MemoHLPRL", ZQHelpPage::ReplacementList},
        {"Options Help", &MemoHLPOptions, "MemoHLPOptions", ZQHelpPage::Options},
    };
    for (const HelpPage& h : pages) {
        QWidget* pg = NotebookHLP->addPage(QString::fromLatin1(h.name));
        auto* pv = new QVBoxLayout(pg);
        pv->setContentsMargins(0, 0, 0, 0);
        auto* panel = new QFrame(pg);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Raised);
        auto* inner = new QVBoxLayout(panel);
        inner->setContentsMargins(12, 12, 12, 12);
        *h.memo = new TMemo(panel);
        (*h.memo)->setObjectName(QString::fromLatin1(h.memoName));
        (*h.memo)->setReadOnly(true);
        (*h.memo)->setFrameShape(QFrame::NoFrame);
        (*h.memo)->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        (*h.memo)->setPlainText(ZQHelpText(h.text));
        (*h.memo)->setAccessibleName(QString::fromLatin1(h.name));  // read by its page's name
        inner->addWidget(*h.memo);
        pv->addWidget(panel);
    }
}

// Places everything at fixed coordinates without a layout, because a layout would undo the
// geometry that placeAboutMemo gives the memo. The memo gets no text here; FillAboutText writes
// it.
void TFormZQ::buildAboutPage(QWidget* page) {
    PageHLP_HA = page;
    page->setObjectName(QStringLiteral("PageHLP_HA"));

    qzLabel3DHLP_HATravinex = new TqzLabel3D(page);
    qzLabel3DHLP_HATravinex->setObjectName(QStringLiteral("qzLabel3DHLP_HATravinex"));
    // The caption is also the animation's working state: TimerHLP_HA1Timer reads it back to work
    // out the next one.
    qzLabel3DHLP_HATravinex->setCaption(QString::fromLatin1(kTitle));
    {
        QFont f(QStringLiteral("Arial"));
        f.setBold(true);
        // A size in pixels rather than points keeps the text in step with the label's fixed 400 by
        // 76 pixels at any screen resolution.
        f.setPixelSize(64);
        qzLabel3DHLP_HATravinex->setFont(f);
    }
    qzLabel3DHLP_HATravinex->setFontColor(QColor(128, 0, 0));
    qzLabel3DHLP_HATravinex->setLabelStyle(TLabelStyle::lsLowered);
    qzLabel3DHLP_HATravinex->setOffset(-1);
    qzLabel3DHLP_HATravinex->setAsButton(false);
    qzLabel3DHLP_HATravinex->setGeometry(16, 2, 400, 76);

    Image1 = new QLabel(page);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(titlePicture());
    Image1->setGeometry(528, 24, 33, 33);

    MemoHLP_HA = new TMemo(page);
    MemoHLP_HA->setObjectName(QStringLiteral("MemoHLP_HA"));
    MemoHLP_HA->setReadOnly(true);
    MemoHLP_HA->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
    MemoHLP_HA->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    {
        QPalette p = MemoHLP_HA->palette();
        p.setColor(QPalette::Base, Qt::white);
        MemoHLP_HA->setPalette(p);
    }
    MemoHLP_HA->setGeometry(kAboutMemoPlace);
    MemoHLP_HA->setAccessibleName(QStringLiteral("Help About"));  // read by its page's name

    SpeedButtonHLP = new QToolButton(page);
    SpeedButtonHLP->setObjectName(QStringLiteral("SpeedButtonHLP"));
    SpeedButtonHLP->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    SpeedButtonHLP->setGeometry(16, 176, 24, 24);
    SpeedButtonHLP->setAccessibleName(QStringLiteral("Enlarge"));  // a glyph with no hint: what it does to the memo

    qzLabel3DHLP_HA_QZ = new TqzLabel3D(page);
    qzLabel3DHLP_HA_QZ->setObjectName(QStringLiteral("qzLabel3DHLP_HA_QZ"));
    // The maker's name, a bullet and the location.
    qzLabel3DHLP_HA_QZ->setCaption(QStringLiteral("Ostrel Works ") + QChar(0x2022) + QStringLiteral(" Harbour Lane, Lindenport"));
    {
        QFont f(QStringLiteral("Arial"));
        f.setBold(true);
        f.setPixelSize(19);
        qzLabel3DHLP_HA_QZ->setFont(f);
    }
    qzLabel3DHLP_HA_QZ->setFontColor(QColor(0, 0, 128));
    qzLabel3DHLP_HA_QZ->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    qzLabel3DHLP_HA_QZ->setLabelStyle(TLabelStyle::lsLowered);
    qzLabel3DHLP_HA_QZ->setOffset(-1);
    qzLabel3DHLP_HA_QZ->setAsButton(false);
    qzLabel3DHLP_HA_QZ->setGeometry(48, 176, 513, 26);

    MemoHLP_HAClientServer = new TMemo(page);
    MemoHLP_HAClientServer->setObjectName(QStringLiteral("MemoHLP_HAClientServer"));
    MemoHLP_HAClientServer->setReadOnly(true);
    MemoHLP_HAClientServer->setWordWrap(false);
    MemoHLP_HAClientServer->setFocusPolicy(Qt::NoFocus);
    MemoHLP_HAClientServer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoHLP_HAClientServer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoHLP_HAClientServer->setFrameShape(QFrame::NoFrame);
    MemoHLP_HAClientServer->setBackgroundRole(QPalette::Button);
    {
        QPalette p = MemoHLP_HAClientServer->palette();
        // The text area takes the button colour, so that the frameless memo looks like a plain
        // label on the page.
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        MemoHLP_HAClientServer->setPalette(p);
    }
    MemoHLP_HAClientServer->setPlainText(QStringLiteral("Custom tools and client/server development on request."));
    {
        // The option is fetched, changed and put back, so that only the alignment changes and its
        // other settings stay.
        QTextOption o = MemoHLP_HAClientServer->document()->defaultTextOption();
        o.setAlignment(Qt::AlignHCenter);
        MemoHLP_HAClientServer->document()->setDefaultTextOption(o);
    }
    MemoHLP_HAClientServer->setGeometry(16, 206, 545, 24);

    // The form owns both timers. They have to exist before applyTitleTimers, which uses both
    // without a test for null.
    TimerHLP_HA1 = new QTimer(this);
    TimerHLP_HA1->setObjectName(QStringLiteral("TimerHLP_HA1"));
    TimerHLP_HA2 = new QTimer(this);
    TimerHLP_HA2->setObjectName(QStringLiteral("TimerHLP_HA2"));
    applyTitleTimers();
}

// Replaces whatever the memo holds with the About text, then moves the caret to the start so that
// the text shows from its top.
void TFormZQ::FillAboutText(TMemo* memo) {
    static const char* const lines[] = {
        "\t\tTravinex! v2.0",
        " ",
        "Searches for and replaces multiple text strings in multiple files.  Great for updating entire projects in one pass for ",
        "any programming language which uses ASCII text files to store the code. ",
        " ",
        " ",
        "TRAVINEX! USES: ",
        "     1. Rename - change object, function, procedure and variable names ",
        "     2. Find       - find only mode produces a detailed listing of all occurances found by filename, line and position ",
        "     3. Delete   - delete rather than replace specified strings ",
        "     4. Beautify - change language reserved words to all upper or lower case ",
        "     5. Component Swap - in Delphi to change a component to an enhansed descendant component.  This ",
        "\teliminates having to physically remove the ancestor, replace it with the descendant and set the ",
        "\tproperties all over again.  This is by far the greatest time saving feature of Travinex! ",
        " ",
        "Travinex! is a valuable tool for serious Delphi developers.  Even if you are not a Delphi programmer ",
        "Travinex! will pay for itself many times over, often after the first use.  Try converting a multi form generic ",
        "Delphi database project over to one using InfoPower database components.  It could take all day by hand but ",
        "by using Travinex! the whole process takes less than 15 minutes because Travinex! also searches ",
        "and replaces strings in Delphi .DFM binary files! ",
        " ",
        " ",
        "Ostrel Works ",
    };
    QStringList all;
    for (const char* l : lines) all << QString::fromLatin1(l);
    memo->clear();
    memo->setLines(all);
    memo->caretToStart();
}

// --- the About memo ---------------------------------------------------------------

void TFormZQ::MemoHLP_HAClick() { MemoHLP_HAEnter(); }

// Enlarges only: a second press does not shrink the memo, which is left to MemoHLP_HAExit.
void TFormZQ::SpeedButtonHLPClick() { MemoHLP_HAEnter(); }

// Enlarges the About memo over its whole page, maximizes the window and gives the memo the focus.
// It does nothing during a run, and calling it again while the memo is large just repeats the
// placing and moves the caret back to the start.
void TFormZQ::MemoHLP_HAEnter() {
    if (FRunning) return;
    // Set before placeAboutMemo, which chooses the geometry by this flag.
    aboutMemoFilled_ = true;
    placeAboutMemo();
    // The button and the labels created after the memo lie above it in Qt's stacking order and
    // would otherwise show through the enlarged memo.
    MemoHLP_HA->raise();
    MemoHLP_HA->caretToStart();
    // Adds the maximized bit and keeps the other state bits of the window.
    setWindowState(windowState() | Qt::WindowMaximized);
    // The test avoids asking for a focus the memo already has, as when a click has just given it.
    if (!MemoHLP_HA->hasFocus()) MemoHLP_HA->setFocus(Qt::OtherFocusReason);
}

// Puts the memo back in its small place. The window stays maximized, and during a run the memo
// keeps the size it has.
void TFormZQ::MemoHLP_HAExit() {
    if (FRunning) return;
    aboutMemoFilled_ = false;
    placeAboutMemo();
    MemoHLP_HA->caretToStart();
}

void TFormZQ::placeAboutMemo() {
    // The page's rectangle is read at the moment of the call, so after the page changes size an
    // enlarged memo fits again only once this has run.
    MemoHLP_HA->setGeometry(aboutMemoFilled_ ? PageHLP_HA->rect() : kAboutMemoPlace);
}

// --- the title animation --------------------------------------------------------------

void TFormZQ::applyTitleTimers() {
    // Brings one timer in line with the wanted state and touches only what differs. Setting the
    // interval of a running QTimer, or starting it again, begins its countdown anew, so without
    // these tests each tick of one timer would hold back the other.
    auto apply = [](QTimer* t, const TitleAnimation::TimerState& s) {
        if (t->interval() != s.interval) t->setInterval(s.interval);
        if (s.enabled && !t->isActive()) t->start();
        if (!s.enabled && t->isActive()) t->stop();
    };
    apply(TimerHLP_HA1, FTitle.step);
    apply(TimerHLP_HA2, FTitle.restart);
}

// One animation step: the shown caption goes into FTitle, the caption it returns is shown, and the
// timers then follow the state FTitle is in after the step.
void TFormZQ::TimerHLP_HA1Timer() {
    // The tick is dropped but the timer is not stopped, so the animation carries on by itself
    // after the run.
    if (FRunning) return;
    const std::string next = FTitle.stepTick(fromQ(qzLabel3DHLP_HATravinex->caption()));
    qzLabel3DHLP_HATravinex->setCaption(toQ(next));
    applyTitleTimers();
}

// Changes FTitle alone and leaves the caption as it is; applyTitleTimers then carries the new
// state over to the timers.
void TFormZQ::TimerHLP_HA2Timer() {
    if (FRunning) return;
    FTitle.restartTick();
    applyTitleTimers();
}

void TFormZQ::NotebookHLPPageChanged() {
    if (FRunning) return;
    // Taken before pageChanged is handed the counter, so the decision rests on the count as it
    // stood on entry. With 2 the caption is left alone; with 3 or more it is set to the text from
    // FTitle.written().
    const bool stops = FPageChanges >= 3;
    FTitle.pageChanged(FPageChanges, NotebookHLP->pageIndex() == 0);
    if (stops) qzLabel3DHLP_HATravinex->setCaption(toQ(FTitle.written()));
    applyTitleTimers();
}

// A page change of the main notebook also counts as one for the title animation, so the help
// handler runs first, whichever page is now open.
void TFormZQ::NotebookZQPageChanged() {
    if (FRunning) return;
    NotebookHLPPageChanged();
    // Indexes count from 0, so this is the fourth page; the replacement list gets the focus there,
    // ready for typing.
    if (NotebookZQ->pageIndex() == 3) MemoRL->setFocus(Qt::OtherFocusReason);
}
