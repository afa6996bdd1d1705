#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include "platform/application.h"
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
