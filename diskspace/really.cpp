/*
 * Confirms the removal of a list of files and then carries it out. The list widget is also the
 * store: setFiles puts the exact paths into it and files() reads them back when a button is
 * pressed. Both buttons ask first, work through the paths with a progress bar, book only what
 * succeeded, empty the list and close with mrOk. They differ on failure: deleting reports the file
 * and goes on, while recycling stops at the first file that fails.
 */
#include "diskspace/really.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>

#include "diskspace/helpers.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/errors.h"

// A const object at namespace scope is private to its source file by default. The extern
// declaration in really.h, included above, is what lets the folder dialog link to this text.
const char* const kRecycleNote =
    "Note that the recycle bin may be full or that you may have the \"Immediately Remove Files On Delete\" option "
    "turned on in the recycle bin. If either is true, then you will not be able to recover the deleted files from "
    "the recycle bin. \r\rSend to the recycle bin anyway?";

namespace {
// The item data slot that holds a path's raw bytes beside the shown text. setFiles writes it and
// files() reads it, so both must use the same role.
constexpr int kPathRole = Qt::UserRole;

// Books the totals; the files are already gone, so a settings file that
// cannot be written is reported and the window still closes.
void bookTotals(std::int64_t nDel, std::int64_t szDel, std::int64_t nWaste, std::int64_t szWaste) {
    // An exception let out here would leave the button's handler before it clears the list and
    // calls done.
    try {
        AddDeletionTotals(nDel, szDel, nWaste, szWaste);
    } catch (const std::exception& ex) {
        ShowError(ex.what());
    }
}
}  // namespace

TfrmReallyDelete::TfrmReallyDelete(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmReallyDelete"));
    setWindowTitle(QStringLiteral("Delete/rename the following files:"));
    setModal(true);

    lblDelete = new QLabel(QStringLiteral("The following files will be deleted:"), this);
    lblDelete->setObjectName(QStringLiteral("lblDelete"));

    lb1 = new QListWidget(this);
    lb1->setObjectName(QStringLiteral("lb1"));
    // The list is there to be read, so Tab passes over it and goes on to the buttons.
    lb1->setFocusPolicy(Qt::NoFocus);
    lb1->setMinimumSize(480, 160);

    Label3 = new QLabel(QStringLiteral("Potential savings of "), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    lblSavings = new QLabel(this);
    lblSavings->setObjectName(QStringLiteral("lblSavings"));
    Label3->setBuddy(lblSavings);  // a reader hears the savings with their caption

    Label2 = new QLabel(
        QStringLiteral("WARNING: The file(s) that you selected to delete may belong to working applications.  "
                       "Tarnwick cannot determine if they are needed for proper operation of other applications.  "
                       "If in doubt do not delete these files. "),
        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    {
        QFont f = Label2->font();
        f.setBold(true);
        Label2->setFont(f);
        QPalette p = Label2->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        Label2->setPalette(p);
    }

    bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setToolTip(QStringLiteral("Progress bar"));

    btDelete = new QPushButton(QStringLiteral("&Delete all files"), this);
    btDelete->setObjectName(QStringLiteral("btDelete"));
    btDelete->setToolTip(QStringLiteral("Delete the files shown above permanently.  Cannot be undeleted."));
    btRecycle = new QPushButton(QStringLiteral("&Send to recycle bin"), this);
    btRecycle->setObjectName(QStringLiteral("btRecycle"));
    btRecycle->setToolTip(QStringLiteral("Send to recycle bin.  Recycle bin can be emptied later."));
    btClose = new QPushButton(QStringLiteral("Cancel"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setToolTip(QStringLiteral("Cancel and close.  Do not rename or delete "));
    for (QPushButton* b : {btDelete, btRecycle, btClose}) b->setAutoDefault(false);

    auto* savings = new QHBoxLayout;
    savings->addWidget(Label3);
    savings->addWidget(lblSavings);
    savings->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btDelete);
    buttons->addWidget(btRecycle);
    buttons->addStretch();
    buttons->addWidget(btClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblDelete);
    layout->addWidget(lb1);
    layout->addLayout(savings);
    layout->addWidget(Label2);
    layout->addWidget(bar);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btDelete, &QPushButton::clicked, this, &TfrmReallyDelete::btDeleteAllClick);
    connect(btRecycle, &QPushButton::clicked, this, &TfrmReallyDelete::btRecycleClick);
    connect(btClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TfrmReallyDelete::setFiles(const std::vector<std::string>& paths) {
    // The list is shown sorted ignoring case; each item keeps its exact path,
    // which is what goes, whatever the text shows.
    std::vector<std::pair<QString, std::string>> items;
    items.reserve(paths.size());
    // Each path is converted once here, so the sort compares ready-made text instead of converting
    // again at each comparison.
    for (const auto& p : paths) items.emplace_back(toQ(p), p);
    // Stable, so paths that differ only in case keep their incoming order: "C:\b", "C:\A", "C:\a"
    // becomes "C:\A", "C:\a", "C:\b".
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    lb1->clear();
    for (auto& [text, path] : items) {
        // The item is created without an owner; addItem hands it to the list, which deletes it on
        // clear().
        auto* item = new QListWidgetItem(text);
        // The bytes are copied with their length and never pass through QString, so a name that
        // does not survive the conversion to text still reaches the file system unchanged.
        item->setData(kPathRole, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
        lb1->addItem(item);
    }
}

std::vector<std::string> TfrmReallyDelete::files() const {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(lb1->count()));
    for (int i = 0; i < lb1->count(); ++i) {
        QByteArray b = lb1->item(i)->data(kPathRole).toByteArray();
        out.emplace_back(b.constData(), static_cast<std::size_t>(b.size()));
    }
    return out;
}

// Only a show asked for by the program sets up the texts; a restore by the window system does not.
void TfrmReallyDelete::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TfrmReallyDelete::reject() { done(mrCancel); }

// Reads Savings and the list as they stand now, so the opener has to fill both before showing the
// window. The savings are not recomputed from the files.
void TfrmReallyDelete::FormShow() {
    lblSavings->setText(toQ(FormatThousands(Savings) + " bytes"));
    UpdateHeaders();
}

void TfrmReallyDelete::UpdateHeaders() {
    lblDelete->setText(QStringLiteral("The following %1 files will be deleted.").arg(lb1->count()));
}

void TfrmReallyDelete::btDeleteAllClick() {
    if (lb1->count() == 0) {
        ShowWarning("There are no files to delete");
        return;
    }
    if (dialogs().messageDlg(QStringLiteral("Really delete?"), MsgDlgType::Confirmation, mbYesNo) != mrYes) {
        ShowInfo("Files not deleted");
        return;
    }
    // A separate copy of the paths, so the loop does not depend on the widget while message boxes
    // may be open.
    const std::vector<std::string> paths = files();
    std::int64_t deleted = 0;
    std::int64_t bytes = 0;
    {
        // The block ends the busy cursor's life before the totals are booked, which may bring up
        // an error box.
        BusyCursor busy;
        // Positions count from 0, so 5 files give a range of 0 to 4 and the last file fills the
        // bar. A single file gives 0 to 0, which QProgressBar shows as a busy indicator.
        bar->setRange(0, lb1->count() - 1);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            bar->setValue(static_cast<int>(i));
            std::int64_t size = 0;
            // Zero means the file went; another value is the error that DeleteFailureReason puts
            // into words. The size is added only on success.
            if (int err = DeleteFileExact(paths[i], size); err == 0) {
                ++deleted;
                bytes += size;
            } else {
                // Which file and why, as for the recycle bin.
                ShowError("Couldn't delete file - " + paths[i] + "\n" + DeleteFailureReason(err));
            }
        }
    }
    // Only what went is booked, not the savings of the whole list.
    bookTotals(deleted, bytes, 0, 0);
    lb1->clear();
    UpdateHeaders();
    // mrOk says that the loop ran, not that each file went.
    done(mrOk);
}

// Both output pointers are optional. On failure the size is reported as 0, so a caller that adds
// it up regardless stays correct.
bool TfrmReallyDelete::sendToRecycleBin(const std::string& path, std::int64_t* size, plat::TrashResult* result) {
    plat::TrashResult r = RecycleFile(path);
    if (size) *size = r.ok ? r.size : 0;
    // Taken before the move below, so the return value does not rest on a moved-from object.
    const bool ok = r.ok;
    if (result) *result = std::move(r);
    return ok;
}

void TfrmReallyDelete::btRecycleClick() {
    if (dialogs().messageDlg(QString::fromLatin1(kRecycleNote), MsgDlgType::Confirmation, mbYesNo) != mrYes) {
        ShowInfo("Files not deleted");
        return;
    }
    const std::vector<std::string> paths = files();
    std::int64_t sent = 0;
    std::int64_t bytes = 0;
    {
        BusyCursor busy;
        bar->setRange(0, lb1->count() - 1);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            bar->setValue(static_cast<int>(i));
            std::int64_t size = 0;
            plat::TrashResult r;
            if (!sendToRecycleBin(paths[i], &size, &r)) {
                // Which file and why; a file whose drive has no recycle bin
                // that can take it, or one that changed meanwhile, is no sign
                // of a full bin.
                std::string text = "Couldn't delete file - " + paths[i] + "\n" + RecycleFailureReason(r);
                if (r.error != EXDEV && !r.changed)
                    text = "An error occurred sending files to the recycle bin.  The bin may be full.\n" + text;
                ShowError(text);
                // The remaining files are not tried. If the third of five fails, two are booked
                // with their bytes and the last three stay where they are.
                break;
            }
            ++sent;
            bytes += size;
        }
    }
    // Only what reached the bin is booked, also when the loop ended early;
    // a loop that ended before anything went books nothing.
    if (sent > 0 || sent == static_cast<std::int64_t>(paths.size())) bookTotals(0, 0, sent, bytes);
    lb1->clear();
    UpdateHeaders();
    done(mrOk);
}

int OpenReallyDelete(QWidget* owner, const MarkedList& marked) {
    TfrmReallyDelete dlg(owner);
    dlg.setFiles(marked.paths);
    // Has to be set before showModal, since FormShow formats it when the window appears.
    dlg.Savings = marked.bytes;
    return dialogs().showModal(dlg);
}
