#pragma once
// A ZQ main window on a fixture drive C: with the scripted dialog service in
// place. The current folder is C:\src, so both folder lists open there.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "common/fixture.h"
#include "multireplace/ZQMain.h"
#include "multireplace/qzLbl3D.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/filecontrols.h"
#include "platform/hints.h"
#include "platform/replacefile.h"
#include "platform/linememo.h"
#include "platform/memo.h"
#include "platform/tabset.h"
#include "platform/winpath.h"

// The main window on a fixture drive C: with src and dest folders, its
// dialogs answered by a scripted service of the test's kind.
template <class Dialogs>
class ZQWindowFixture : public ::testing::Test {
protected:
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
    Dialogs dlg;
    ScopedDialogService scope{dlg};
    std::unique_ptr<TFormZQ> w;

    void SetUp() override {
        tree.mkdir("src");
        tree.mkdir("dest");
        ASSERT_TRUE(SetCurrentDir("C:\\src"));
        App::setTitle(QStringLiteral("Travinex!"));
        w = std::make_unique<TFormZQ>();
    }
    void TearDown() override {
        w.reset();
        App::clearTerminate();
    }
};

class ZQWindowTest : public ZQWindowFixture<ScriptedDialogService> {
protected:

    // The user types into or chooses in an editable combo box.
    static void userTypes(QComboBox* box, const QString& text) {
        box->setEditText(text);
        emit box->lineEdit()->textEdited(text);
    }
    static void userChooses(QComboBox* box, const QString& item) {
        const int i = box->findText(item);
        ASSERT_GE(i, 0) << item.toStdString();
        box->setCurrentIndex(i);
        emit box->textActivated(item);
    }
};
