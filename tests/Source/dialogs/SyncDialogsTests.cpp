// The synchronize dialogs as the commands run them (options dialog, list
// builder, dialog from the form factory, all rows ticked, shown modally),
// worked the user's way: rows unticked with a click on their box or with
// Space, OK pressed with the mouse. Admin synchronizes his working folder
// while Joe, in his own, checks in and deletes; what happened is read back
// with SS.EXE, as another program sees the database.
#include "ExecutorTest.h"
#include "SsProcess.h"
#include "WatchedItem.h"

#include "IDEHelpers.h"
#include "QVNExecute.h"
#include "QVNFileListBuilder.h"
#include "QVNListView.h"
#include "uFrmAdvancedGet.h"
#include "uFrmItemListViewSync.h"
#include "uFrmItemListViewSyncClose.h"
#include "uFrmItemListViewSyncOpen.h"
#include "uFrmSyncOptions.h"
#include "uQVNExecuteFactory.h"
#include "uQVNFactory.h"
#include "uQVNFileListBuilderFactory.h"
#include "uQVNFormFactory.h"
#include "uQVNUtils.h"

#include "vcl/AnsiText.h"
#include "vcl/Component.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <functional>

using namespace operationstest;

namespace {

class SyncDialogs : public OperationsTest {
protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        vcl::setModalHandler(prompts().modalHandler());
    }
    void TearDown() override
    {
        list.Clear();
        project.reset();
        OperationsTest::TearDown();
    }

    // Admin: a.pas checked out and changed, c.pas writeable and changed
    // without a check-out, n.pas new. Joe: a new version of b.pas, e.pas
    // deleted from SourceSafe. The project file lists the units and is
    // already in SourceSafe.
    void workday()
    {
        vss::Database admin(ini.toStdString());
        admin.logOn("Admin", "");
        admin.setWorkingFolder(admin.item("$/Proj", false), adminFolder.toStdString());
        QString uses;
        for (const char* unit : {"a", "b", "c", "d", "e", "n"})
            uses += QStringLiteral(",\r\n  %1 in '%1.pas'").arg(unit);
        const QString program = QStringLiteral("program Project1;\r\n\r\nuses\r\n  Forms%1;\r\n\r\nbegin\r\n"
                                               "  Application.Run;\r\nend.\r\n")
                                    .arg(uses);
        accesstest::addFile(ini, "$/Proj", "Project1.dpr", vcl::toAnsi(program).toStdString());
        item("Project1.dpr")->Get(local("Project1.dpr"), TQVNGetFlags());
        checkOut("a.pas");
        write(local("a.pas"), "unit a; { mine }\n");
        joeChecksIn("b.pas", "unit b; { Joe's }\n");
        write(local("c.pas"), "unit c; { mine }\n");
        joe()->setDeleted(vssItem(*joe(), "e.pas"), true);
        write(local("n.pas"), "unit n;\n");
        ide->openFile(local("Project1.dpr"));
        QVNFactory->CreateProject(local("Project1.dpr"), project);
        ASSERT_TRUE(project->IsControlled());
    }

    std::unique_ptr<vss::Database> joe() const
    {
        auto db = std::make_unique<vss::Database>(ini.toStdString());
        db->logOn("Joe", "secret");
        return db;
    }
    vss::Item vssItem(const vss::Database& db, const QString& name) const
    {
        return db.item("$/Proj/" + name.toStdString(), false);
    }


    // The protocol of the commands: the list built, the dialog shown when the
    // list has rows (or its ShowWhenEmpty asks for it), every row ticked.
    void runDialog(TFrmItemListView& form, TQVNFileListBuilder& builder, TQVNExecute& exec)
    {
        form.SetTitle(QStringLiteral("Synchronize %1").arg(project->GetName()));
        builder.SetContext(project, nullptr);
        builder.SetExecute(&exec);
        builder.Build(list);
        if (list.Count() == 0 && !form.ShowWhenEmpty())
            return;
        form.Initialize(list, exec);
        form.CheckAll(true);
        form.ShowModal();
    }

    // A row's text as the list shows it: caption (column 0) and sub-items.
    static QString cell(TQVNListView& view, int row, int column)
    {
        return view.model()->data(view.model()->index(row, column)).toString();
    }
    static QStringList rowsShown(TQVNListView& view)
    {
        QStringList rows;
        for (int row = 0; row < view.Count(); ++row) {
            QStringList cells;
            for (int column = 0; column < view.ColumnCount(); ++column)
                cells << cell(view, row, column);
            rows << cells.join(" | ");
        }
        rows.sort();
        return rows;
    }
    static int rowOf(TQVNListView& view, const QString& caption)
    {
        for (int row = 0; row < view.Count(); ++row)
            if (cell(view, row, 0) == caption)
                return row;
        ADD_FAILURE() << "no row " << caption.toStdString();
        return -1;
    }
    // The list's index of the item in the row with that caption.
    static int indexOf(TQVNListView& view, const QString& caption) { return view.ItemOfRow(rowOf(view, caption)); }
    static void clickBox(TQVNListView& view, int row)
    {
        const QPoint box = view.GetHitTestInfoAt(view.RowRect(row).center()).StateRect.center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box);
    }
    static void pressSpaceOn(TQVNListView& view, int row)
    {
        const QRect r = view.RowRect(row);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, {r.left() + 60, r.center().y()});
        QTest::keyClick(&view, Qt::Key_Space);
    }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

    QString text(const QString& name) const { return read(local(name)); }

    std::shared_ptr<IQVNProject> project;
    TQVNItemList list;
};

} // namespace

// Synchronize: the options as they were, every file ticked but Joe's newer
// b.pas, OK. Each ticked file gets its operation, a.pas checked in and kept
// checked out; b.pas stays as it was, here and in SourceSafe.
TEST_F(SyncDialogs, SynchronizeWithOneRowUnticked)
{
    workday();
    std::unique_ptr<TFrmSyncOptions> options(QVNFormFactory->CreateSyncOptions());
    prompts().expectForm("^Synchronization Options$", [](QDialog* form) {
        click(static_cast<TFrmSyncOptions*>(form)->btnOK);
        return form->result();
    });
    ASSERT_EQ(options->ShowModal(), vcl::mrOk);
    const auto builder = QVNFileListBuilderFactory->CreateSynchronize();
    builder->SetOptions(options->chkOnlyInSS->isChecked(), options->chkOnlyInLocal->isChecked(),
                        options->chkDifferentFiles->isChecked(), options->chkDeletedInLocal->isChecked());
    const auto exec = QVNExecuteFactory->CreateSynchronize();
    std::unique_ptr<TFrmItemListViewSync> form(QVNFormFactory->CreateSyncItemList(project));

    prompts().expectForm("^Synchronize Project1$", [&](QDialog*) {
        TQVNListView& view = *form->lvFileList;
        EXPECT_EQ(rowsShown(view), (QStringList{"a.pas | Modified | Check In | ",
                                                "b.pas | Different | Get latest version | ",
                                                "c.pas | Different (Writeable) | Check Out (Dont get local file) | ",
                                                "e.pas | Deleted | Delete local file | ",
                                                "n.pas | New | Add to SourceSafe | "}));
        EXPECT_TRUE(form->chkbKeepCheckedOut->isChecked()) << "the synchronize dialog starts kept checked out";
        EXPECT_FALSE(form->btnOther->isVisible()) << "no other SourceSafe files here";
        EXPECT_TRUE(form->btnDiff->isVisible());
        clickBox(view, rowOf(view, "b.pas"));
        EXPECT_EQ(view.GetCheckState(indexOf(view, "b.pas")), csUnchecked);
        click(form->btnOK);
        return vcl::mrOk;
    });
    runDialog(*form, *builder, *exec);

    EXPECT_TRUE(prompts().pending().isEmpty()) << prompts().pending().join('\n').toStdString();
    EXPECT_TRUE(sstest::contains(ss({"History", "$/Proj/a.pas"}), "Version 2")) << "a.pas was checked in";
    EXPECT_TRUE(checkedOutBy("a.pas", "Admin")) << "and kept checked out";
    EXPECT_TRUE(checkedOutBy("c.pas", "Admin")) << "the writeable copy is checked out";
    EXPECT_EQ(text("c.pas"), "unit c; { mine }\n") << "with its text";
    EXPECT_TRUE(sstest::contains(ss({"Dir", "$/Proj"}), "n.pas")) << "n.pas was added";
    EXPECT_FALSE(QFile::exists(local("e.pas"))) << "Joe's deletion reached Admin's folder";
    EXPECT_EQ(text("b.pas"), "unit b.pas;\n") << "the unticked file is left as it was";
    EXPECT_FALSE(checkedOutBy("b.pas", "Admin")) << "and is not checked out";
    EXPECT_TRUE(IsReadOnly(local("b.pas")));
}

// Apply runs the ticked files with the dialog still up: each done row is
// cleared, greyed and read again, so its status and action say what the
// file is now; Cancel becomes "&Close".
TEST_F(SyncDialogs, ApplyShowsEachDoneFileAsItIsNow)
{
    workday();
    const auto builder = QVNFileListBuilderFactory->CreateSynchronize();
    builder->SetOptions(true, true, true, true);
    const auto exec = QVNExecuteFactory->CreateSynchronize();
    std::unique_ptr<TFrmItemListViewSync> form(QVNFormFactory->CreateSyncItemList(project));

    prompts().expectForm("^Synchronize Project1$", [&](QDialog*) {
        TQVNListView& view = *form->lvFileList;
        clickBox(view, rowOf(view, "n.pas"));
        click(form->btnApply);
        EXPECT_EQ(rowsShown(view), (QStringList{"a.pas | Current | Check In | ", "b.pas | Current |  | ",
                                                "c.pas | Modified | Check In | ", "e.pas |  |  | ",
                                                "n.pas | New | Add to SourceSafe | "}));
        for (const char* name : {"a.pas", "b.pas", "c.pas", "e.pas"})
            EXPECT_EQ(view.GetCheckState(indexOf(view, name)), csUncheckedDisabled) << name;
        EXPECT_EQ(view.GetCheckState(indexOf(view, "n.pas")), csUnchecked);
        EXPECT_EQ(form->btnCancel->text(), "&Close");
        click(form->btnCancel);
        return form->result();
    });
    runDialog(*form, *builder, *exec);

    EXPECT_TRUE(prompts().pending().isEmpty()) << prompts().pending().join('\n').toStdString();
    EXPECT_EQ(form->result(), vcl::mrOk) << "closed after Apply ran";
    EXPECT_TRUE(checkedOutBy("a.pas", "Admin"));
    EXPECT_EQ(text("b.pas"), "unit b; { Joe's }\n");
    EXPECT_FALSE(sstest::contains(ss({"Dir", "$/Proj"}), "n.pas"));
}

// Looking only for files missing here when every file is here: the message,
// and no list dialog.
TEST_F(SyncDialogs, EmptySynchronizeListShowsTheMessageAndNoDialog)
{
    workday();
    const auto builder = QVNFileListBuilderFactory->CreateSynchronize();
    builder->SetOptions(true, false, false, false);
    const auto exec = QVNExecuteFactory->CreateSynchronize();
    std::unique_ptr<TFrmItemListViewSync> form(QVNFormFactory->CreateSyncItemList(project));
    prompts().expectMessageBox(exactly("Project Project1 is already synchronized"), vcl::IDOK);

    runDialog(*form, *builder, *exec);

    EXPECT_TRUE(prompts().pending().isEmpty());
    ASSERT_EQ(prompts().shownPrompts().size(), 1);
    EXPECT_EQ(prompts().shownPrompts().at(0).flags & vcl::MB_ICONMASK, vcl::MB_ICONINFORMATION);
    EXPECT_FALSE(form->isVisible());

    // On opening and closing a project an empty list shows nothing at all.
    std::unique_ptr<TFrmItemListView> quiet[] = {std::unique_ptr<TFrmItemListView>(QVNFormFactory->CreateSyncOpenItemList(project)),
                                                 std::unique_ptr<TFrmItemListView>(QVNFormFactory->CreateSyncCloseItemList(project))};
    for (const auto& other : quiet)
        EXPECT_FALSE(other->ShowWhenEmpty()) << vcl::className(other.get()).toStdString();
    EXPECT_EQ(prompts().shownPrompts().size(), 1);
}

// A file SourceSafe cannot be asked about while its row is drawn shows
// "(unknown)" with no action, and no message comes up.
TEST_F(SyncDialogs, RowThatCannotBeAskedShowsUnknown)
{
    workday();
    int questions = 0;
    list.Add(std::make_shared<WatchedItem>(item("a.pas"), QStringList{"IsDifferent"}, questions));
    list.Add(std::make_shared<WatchedItem>(item("n.pas"), QStringList{"Exists", "GetCheckOutState"}, questions));
    const auto exec = QVNExecuteFactory->CreateSynchronize();
    std::unique_ptr<TFrmItemListViewSync> form(QVNFormFactory->CreateSyncItemList(project));
    form->SetTitle("Synchronize Project1");
    form->Initialize(list, *exec);
    prompts().expectForm("^Synchronize Project1$", [&](QDialog*) {
        EXPECT_EQ(rowsShown(*form->lvFileList), (QStringList{"a.pas | (unknown) |  | ", "n.pas | (unknown) |  | "}));
        click(form->btnCancel);
        return vcl::mrCancel;
    });
    form->ShowModal();
    EXPECT_TRUE(prompts().pending().isEmpty()) << prompts().pending().join('\n').toStdString();
}

// On closing the project: Keep checked out starts cleared and the focus is
// on the list; what is checked out to Admin is checked in and released, the
// file Joe deleted goes; the new file unticked with Space is not added.
TEST_F(SyncDialogs, CloseDialogOpensWithKeepCheckedOutCleared)
{
    workday();
    const auto builder = QVNFileListBuilderFactory->CreateSyncClose();
    const auto exec = QVNExecuteFactory->CreateSyncClose();
    std::unique_ptr<TFrmItemListViewSyncClose> form(QVNFormFactory->CreateSyncCloseItemList(project));

    prompts().expectForm("^Synchronize Project1$", [&](QDialog*) {
        TQVNListView& view = *form->lvFileList;
        EXPECT_FALSE(form->chkbKeepCheckedOut->isChecked());
        EXPECT_EQ(form->focusWidget(), &view);
        EXPECT_EQ(rowsShown(view), (QStringList{"a.pas | Modified | Check In | ", "e.pas | Deleted | Delete local file | ",
                                                "n.pas | New | Add to SourceSafe | "}));
        pressSpaceOn(view, rowOf(view, "n.pas"));
        EXPECT_EQ(view.GetCheckState(indexOf(view, "n.pas")), csUnchecked);
        click(form->btnOK);
        return vcl::mrOk;
    });
    runDialog(*form, *builder, *exec);

    EXPECT_TRUE(prompts().pending().isEmpty()) << prompts().pending().join('\n').toStdString();
    EXPECT_TRUE(sstest::contains(ss({"History", "$/Proj/a.pas"}), "Version 2"));
    EXPECT_FALSE(checkedOutBy("a.pas", "Admin")) << "checked in, not kept checked out";
    EXPECT_FALSE(QFile::exists(local("e.pas")));
    EXPECT_FALSE(sstest::contains(ss({"Dir", "$/Proj"}), "n.pas")) << "the unticked file is not added";
    EXPECT_EQ(text("n.pas"), "unit n;\n");
}

// On opening the project: the fetching dialog with its status and action
// texts and the advanced Get options; every ticked file is fetched.
TEST_F(SyncDialogs, OpenDialogFetchesTheTickedFiles)
{
    workday();
    QFile::remove(local("d.pas"));
    const auto builder = QVNFileListBuilderFactory->CreateSyncOpen();
    const auto exec = QVNExecuteFactory->CreateGet();
    std::unique_ptr<TFrmItemListViewSyncOpen> form(QVNFormFactory->CreateSyncOpenItemList(project));
    form->SetAdvancedFrameClass(AdvancedFrameClass<TFrmAdvancedGet>());
    prompts().expectForm("^Synchronize Project1$", [&](QDialog*) {
        TQVNListView& view = *form->lvFileList;
        EXPECT_EQ(rowsShown(view), (QStringList{"b.pas | Different | Get latest version",
                                                "c.pas | Different (Writeable) | Check Out (Dont Get Local File)",
                                                "d.pas | Missing | Get latest version"}));
        EXPECT_TRUE(form->btnAdvanced->isVisible());
        EXPECT_TRUE(form->btnOther->isVisible());
        click(form->btnOK);
        return vcl::mrOk;
    });
    prompts().expectMessageDialog(exactly(local("c.pas") + " is writeable, replace?"), vcl::mrNo);
    runDialog(*form, *builder, *exec);

    EXPECT_TRUE(prompts().pending().isEmpty()) << prompts().pending().join('\n').toStdString();
    EXPECT_EQ(text("b.pas"), "unit b; { Joe's }\n");
    EXPECT_EQ(text("d.pas"), "unit d.pas;\n");
    EXPECT_EQ(text("c.pas"), "unit c; { mine }\n") << "No to the writeable copy keeps it";
}
