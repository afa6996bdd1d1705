#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "common/fixture.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/dialogs.h"

TEST(DialogService, ScriptedServiceRecordsAndAnswersInOrder) {
    ScriptedDialogService s;
    ScopedDialogService scope(s);
    s.messageAnswers = {mrNo};
    s.inputAnswers = {QStringLiteral("typed")};
    EXPECT_EQ(MessageDlg("Really?", MsgDlgType::Confirmation, mbYesNo), mrNo);
    // Without a queued answer: the first button of the set.
    EXPECT_EQ(MessageDlg("Again?", MsgDlgType::Confirmation, mbYesNoCancel), mrYes);
    EXPECT_EQ(MessageDlg("Stop", MsgDlgType::Error, mbAbortRetryIgnore), mrAbort);
    EXPECT_EQ(dialogs().inputBox("Caption", "Prompt", "def"), QStringLiteral("typed"));
    EXPECT_FALSE(dialogs().inputBox("Caption", "Prompt", "def").has_value());
    EXPECT_TRUE(dialogs().openFileDialog({}).empty());
    EXPECT_FALSE(dialogs().saveFileDialog({}).has_value());
    EXPECT_EQ(s.messages(), (QStringList{"Really?", "Again?", "Stop"}));
}

TEST(DialogService, ModalWindowsGoThroughTheService) {
    ScriptedDialogService s;
    ScopedDialogService scope(s);
    QDialog dlg;
    dlg.setObjectName("frmTest");
    EXPECT_EQ(dialogs().showModal(dlg), mrCancel);
    s.modalHandlers.push_back([](QDialog& d) { return d.objectName() == "frmTest" ? int(mrOk) : int(mrNone); });
    EXPECT_EQ(dialogs().showModal(dlg), mrOk);
    ASSERT_EQ(s.calls.size(), 2u);
    EXPECT_EQ(s.calls[0].kind, "modal");
    EXPECT_EQ(s.calls[0].text, "frmTest");
}

TEST(Application, ExceptionInHandlerEndsOnlyThatEvent) {
    ScriptedDialogService s;
    ScopedDialogService scope(s);
    App::setTitle("Test Program");
    QPushButton b;
    int after = 0;
    QObject::connect(&b, &QPushButton::clicked, [] { throw std::runtime_error("Disk not ready"); });
    QTimer::singleShot(0, &b, [&] { b.click(); });
    QTimer::singleShot(5, [&] { ++after; });
    QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_EQ(after, 1);
    ASSERT_EQ(s.messages(), QStringList{"Disk not ready"});
    EXPECT_EQ(s.calls[0].title, "Test Program");
    EXPECT_EQ(s.calls[0].type, MsgDlgType::Error);
}

TEST(Application, ProcessMessagesIsTimeGated) {
    int ran = 0;
    App::processMessages(true);
    QTimer::singleShot(0, [&] { ++ran; });
    App::processMessages();  // within 20 ms of the last: nothing runs
    EXPECT_EQ(ran, 0);
    App::processMessages(true);
    EXPECT_EQ(ran, 1);
}

namespace {
// Receives what the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};
}  // namespace

// The help page beside the program is found by its host path when no drive
// holds the program's folder.
TEST(Application, HelpBesideTheProgramOutsideEveryDrive) {
    ScriptedDialogService s;
    ScopedDialogService scope(s);
    TempTree t;
    ScopedDrives only({{'C', t.root()}});
    const std::string page = "tw-help-" + std::to_string(::getpid());
    const std::string host = fromQ(QCoreApplication::applicationDirPath()) + "/" + page + ".html";
    UrlCatcher catcher;
    // The page goes again however the test ends, a failed assertion or a skip
    // included.
    struct PageBack {
        const std::string& host;
        ~PageBack() {
            QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
            std::remove(host.c_str());
        }
    } back{host};
    {
        // Beside the program is the only place the page is looked for; an
        // account that may not write there cannot run this test.
        std::ofstream out(host);
        out << "<html></html>";
        out.close();
        if (!out) GTEST_SKIP() << "cannot write the help page beside the test program: " << host;
    }
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    App::setHelpFile(page + ".hlp");
    const bool opened = App::helpContext(1);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(s.messages().isEmpty()) << s.messages().join("|").toStdString();
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl::fromLocalFile(toQ(host)));
}

#include "test_application.moc"
