// The real service's file dialogs, shown offscreen and worked as a user
// would: the filters they list, the name they propose, the name they answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/fixture.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/winpath.h"

namespace {

// Runs `work` on the file dialog once it is open, then closes it: accepted
// when `work` answers true.
void whenOpen(std::function<bool(QFileDialog&)> work) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QElapsedTimer since;
    since.start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, work, since] {
        QFileDialog* open = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(top); d && d->isVisible()) open = d;
        if (!open && !since.hasExpired(5000)) return;
        timer->stop();
        timer->deleteLater();
        if (!open) return;
        QDialog* d = open;  // accept() is the dialog's public slot
        if (work(*open)) d->accept();
        else d->reject();
    });
    timer->start();
}

QStringList comboItems(QFileDialog& d) {
    QStringList out;
    if (auto* c = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

QLineEdit* nameEdit(QFileDialog& d) { return d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

// The user types a name into the file name box.
void type(QFileDialog& d, const QString& name) {
    QLineEdit* edit = nameEdit(d);
    ASSERT_NE(edit, nullptr);
    d.activateWindow();
    edit->setFocus();
    edit->setText(name);
}

// The user picks another filter in the list, as a click in it does.
void chooseFilter(QFileDialog& d, int index) {
    auto* c = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(c, nullptr);
    c->setCurrentIndex(index);
    emit c->activated(index);
    emit c->textActivated(c->itemText(index));
}

class FileDialogTest : public ::testing::Test {
protected:
    TempTree tree;
    ScopedDrives drives{{{'C', tree.path("drive")}}};
    ScriptedDialogService messages;  // the boxes the real dialogs show
    ScopedDialogService scope{messages};
    QtDialogService real;

    void SetUp() override { tree.mkdir("drive"); }
};

}  // namespace

TEST_F(FileDialogTest, SaveDialogKeepsTheNameAsProposedOrTyped) {
    FileDialogOptions o;
    o.title = QStringLiteral("Save Process Statistics");
    o.filter = QStringLiteral("Text (*.TXT)|*.TXT|All Files (*.*)|*.*");
    o.defaultExt = QStringLiteral("TXT");
    o.fileName = "zqstats.txt";
    o.initialDir = "C:\\";
    struct Case {
        const char* what;
        QString typed;           // empty: the proposal is accepted
        std::vector<int> filters;  // filters chosen before accepting
        std::string answer;
    } cases[] = {
        {"proposal", {}, {}, "C:\\zqstats.txt"},
        {"proposal, other filter and back", {}, {1, 0}, "C:\\zqstats.txt"},
        {"typed", QStringLiteral("Mine.Txt"), {1, 0}, "C:\\Mine.Txt"},
        {"typed without extension", QStringLiteral("stats"), {}, "C:\\stats.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList shownFilters;
        QString proposed, title;
        whenOpen([&](QFileDialog& d) {
            title = d.windowTitle();
            shownFilters = comboItems(d);
            QLineEdit* edit = nameEdit(d);
            if (!edit) return false;
            proposed = edit->text();
            if (!c.typed.isEmpty()) type(d, c.typed);
            for (int f : c.filters) chooseFilter(d, f);
            return true;
        });
        EXPECT_EQ(real.saveFileDialog(o), c.answer);
        EXPECT_EQ(title, "Save Process Statistics");
        EXPECT_EQ(shownFilters, QStringList({"Text (*.TXT)", "All Files (*.*)"}));
        EXPECT_EQ(proposed, "zqstats.txt");
        EXPECT_TRUE(messages.messages().isEmpty());
    }
}

TEST_F(FileDialogTest, FileOnNoDriveIsSaidAndNotChosen) {
    tree.write("drive/set.ZQ", "[SourceDir]\r\n");
    tree.write("outside.ZQ", "[SourceDir]\r\n");
    FileDialogOptions o;
    o.title = QStringLiteral("Open Travinex! Configuration File");
    o.filter = QStringLiteral("Travinex! (*.ZQ)|*.ZQ|All Files (*.*)|*.*");
    o.defaultExt = QStringLiteral("ZQ");
    o.initialDir = "C:\\";
    auto pick = [&](const std::string& host) {
        QStringList shown;
        whenOpen([&](QFileDialog& d) {
            shown = comboItems(d);
            type(d, toQ(host));
            return true;
        });
        std::vector<std::string> chosen = real.openFileDialog(o);
        EXPECT_EQ(shown, QStringList({"Travinex! (*.ZQ)", "All Files (*.*)"}));
        return chosen;
    };
    EXPECT_EQ(pick(tree.path("drive/set.ZQ")), std::vector<std::string>{"C:\\set.ZQ"});
    EXPECT_TRUE(messages.messages().isEmpty());

    EXPECT_TRUE(pick(tree.path("outside.ZQ")).empty());
    EXPECT_EQ(messages.messages(), QStringList{"The file " + toQ(tree.path("outside.ZQ")) + " lies on no drive."});
    EXPECT_EQ(messages.calls.back().type, MsgDlgType::Error);

    // Saving there is refused the same way.
    messages.calls.clear();
    whenOpen([&](QFileDialog& d) {
        type(d, toQ(tree.path("new.ZQ")));
        return true;
    });
    EXPECT_EQ(real.saveFileDialog(o), std::nullopt);
    EXPECT_EQ(messages.messages(), QStringList{"The file " + toQ(tree.path("new.ZQ")) + " lies on no drive."});
}

// The print dialog proposes a PDF file the user may write: in the current
// folder, or at the first drive's root when neither the current folder nor
// the home folder lies on one; confirmed as proposed, it is the file printed
// to. Where no drive holds a folder the user may write, the temporary folder
// is shown by its host path, and a file there stays refused as on no drive.
TEST_F(FileDialogTest, PrintDialogProposesAPdfFileTheUserMayWrite) {
    tree.mkdir("drive/reports");
    tree.mkdir("elsewhere");
    ScopedEnv home("HOME", tree.path("elsewhere"));
    ScopedEnv temp("TMPDIR", tree.path("elsewhere"));
    struct Case {
        const char* what;
        std::string drive;    // C:'s host folder
        std::string current;  // host folder made current
        std::string proposed;
    };
    const Case cases[] = {
        {"the current folder", tree.path("drive"), tree.path("drive/reports"), "C:\\reports\\print.pdf"},
        {"no drive holds it", tree.path("drive"), tree.path("elsewhere"), "C:\\print.pdf"},
        {"no drive the user may write", tree.path("gone"), tree.path("elsewhere"), tree.path("elsewhere/print.pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::setDrives({{'C', c.drive}});
        ASSERT_EQ(::chdir(c.current.c_str()), 0);
        EXPECT_EQ(proposedPdfFile(), c.proposed);

        QString shown;
        auto* timer = new QTimer(qApp);
        timer->setInterval(10);
        QElapsedTimer since;
        since.start();
        QObject::connect(timer, &QTimer::timeout, timer, [&, timer, since] {
            QDialog* open = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QPrintDialog*>(top); d && d->isVisible()) open = d;
            if (!open && !since.hasExpired(5000)) return;
            timer->stop();
            timer->deleteLater();
            if (!open) return;
            if (auto* name = open->findChild<QLineEdit*>(QStringLiteral("filename"))) shown = name->text();
            open->accept();
        });
        timer->start();
        messages.calls.clear();
        const std::optional<PrintTarget> chosen = real.printDialog(PrintTarget{});
        const bool onDrive = c.proposed.front() != '/';
        EXPECT_EQ(shown, toQ(onDrive ? *plat::toHost(c.proposed) : c.proposed));
        if (onDrive) {
            ASSERT_TRUE(chosen.has_value());
            // Without a printer of the system the dialog prints to its file.
            if (chosen->printerName.isEmpty()) EXPECT_EQ(chosen->pdfFile, c.proposed);
            EXPECT_TRUE(messages.messages().isEmpty());
        } else if (chosen) {
            EXPECT_FALSE(chosen->printerName.isEmpty()) << "a file on no drive: " << chosen->pdfFile;
        } else {
            EXPECT_EQ(messages.messages(), QStringList{"The file " + toQ(c.proposed) + " lies on no drive."});
        }
    }
}

namespace {
// What proposedPdfFile answers to an ordinary user (nobody) in a host folder:
// a forked child drops root's rights and reports through a pipe. nullopt, with
// the reason in skip, where this process cannot become that user.
std::optional<std::string> proposedAsNobody(const std::string& cwd, std::string& skip) {
    const struct passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0) skip = "becoming another user needs root";
    else if (!nobody) skip = "no user nobody";
    if (!skip.empty()) return std::nullopt;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const std::string answer = AnswerFromChild([&](int&) -> std::string {
        if (::chdir(cwd.c_str()) != 0) return std::string("!chdir: ") + std::strerror(errno);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            return std::string("!cannot become nobody: ") + std::strerror(errno);
        return proposedPdfFile();
    });
    if (answer.rfind("!cannot become nobody", 0) == 0) {
        skip = answer.substr(1);
        return std::nullopt;
    }
    return answer;
}
}  // namespace

// An ordinary user is proposed a PDF file they can write: in the current
// folder where they may make or replace print.pdf there, else in their home
// folder, else at the root of the first drive they may write, each where a
// drive holds it; else in the temporary folder, as its drive path or, on no
// drive, as its host path.
TEST(ProposedPdfFile, WhereAnOrdinaryUserCanWriteIt) {
    TempTree tree;
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    const struct passwd* nobody = ::getpwnam("nobody");
    for (const char* folder : {"drive/home", "drive/shared", "drive/taken", "drive/clash", "drive/locked", "elsewhere",
                               "open", "open2", "closed"})
        tree.mkdir(folder);
    if (nobody) ASSERT_EQ(::chown(tree.path("drive/home").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    for (const char* open : {"drive/shared", "drive/taken", "drive/clash", "elsewhere", "open", "open2"})
        ASSERT_EQ(::chmod(tree.path(open).c_str(), 0777), 0);
    tree.write("drive/taken/print.pdf", "root's");  // 0644, root's own
    tree.mkdir("drive/clash/print.pdf");

    using Drives = std::vector<std::pair<char, const char*>>;
    const Drives one{{'C', "drive"}};
    const Drives more{{'C', "drive"}, {'D', "closed"}, {'E', "open"}, {'F', "open2"}};
    struct Case {
        const char* what;
        const char* cwd;
        const char* home;
        std::optional<std::string> temp;  // TMPDIR; none: unset
        Drives drives;
        std::string proposed;
    };
    const std::string elsewhere = tree.path("elsewhere");
    const Case cases[] = {
        {"a drive's root after a scan", "drive", "drive/home", elsewhere, one, "C:\\home\\print.pdf"},
        {"a folder the user may write", "drive/shared", "drive/home", elsewhere, one, "C:\\shared\\print.pdf"},
        {"a print.pdf the user may not replace", "drive/taken", "drive/home", elsewhere, one, "C:\\home\\print.pdf"},
        {"a folder named print.pdf", "drive/clash", "drive/home", elsewhere, one, "C:\\home\\print.pdf"},
        {"a current folder on no drive", "elsewhere", "drive/home", elsewhere, one, "C:\\home\\print.pdf"},
        {"a home the user may not write", "drive", "drive/locked", elsewhere, more, "E:\\print.pdf"},
        {"a home on no drive", "drive", "elsewhere", elsewhere, more, "E:\\print.pdf"},
        {"neither on a drive", "elsewhere", "elsewhere", elsewhere, more, "E:\\print.pdf"},
        {"no drive the user may write", "drive", "drive/locked", tree.path("drive/shared"),
         {{'C', "drive"}, {'D', "closed"}}, "C:\\shared\\print.pdf"},
        {"nothing the user may write on a drive", "drive", "elsewhere", elsewhere + "/", one, elsewhere + "/print.pdf"},
        {"nothing on a drive, no TMPDIR", "elsewhere", "elsewhere", std::nullopt, one, "/tmp/print.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<char, std::string>> table;
        for (const auto& [letter, folder] : c.drives) table.emplace_back(letter, tree.path(folder));
        ScopedDrives drives{table};
        ScopedEnv home("HOME", tree.path(c.home));
        ScopedEnv temp("TMPDIR", c.temp);
        std::string skip;
        const auto proposed = proposedAsNobody(tree.path(c.cwd), skip);
        if (!proposed) GTEST_SKIP() << skip;
        EXPECT_EQ(*proposed, c.proposed);
    }
}

// A message box as narrow as its short text would leave the window manager
// no room for its title: the box is as wide as the title needs beside the
// title bar's buttons, and the button still answers.
TEST(MessageBoxTest, WideEnoughForItsTitle) {
    QtDialogService real;
    struct Case {
        QString title;
        MsgDlgType type;
    } cases[] = {{QString(), MsgDlgType::Information},
                 {QStringLiteral("Find and delete file hogs - a long title"), MsgDlgType::Custom}};
    for (const Case& c : cases) {
        int width = 0, needed = 0;
        auto* timer = new QTimer(qApp);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            QFont bold = box->font();
            bold.setBold(true);
            needed = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
            width = box->width();
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->buttons().front()->click();
        });
        timer->start();
        EXPECT_EQ(real.messageDlg(QStringLiteral("No files found."), c.type, mbOK, c.title), mrOk);
        EXPECT_GT(needed, 0) << "no box was seen";
        EXPECT_GE(width, needed + 100) << c.title.toStdString();
    }
}
