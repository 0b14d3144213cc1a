// Log-on to real stand-in databases: silently with what is stored or with
// SSUSER/SSPWD, through the log-on dialog, offline after Cancel and back
// online from the selection dialog; sessions and the current database; the
// repair of a broken class registration.
#include "AccessFixture.h"

#include "ChildTests.h"
#include "vcl/ModalRunner.h"
#include "QVNDBManagerImpl.h"
#include "QVNGlobals.h"
#include "QVNItemsManagerImpl.h"
#include "QVNOfflineDB.h"
#include "TestSupport.h"
#include "uFrmLogin.h"
#include "uFrmSelectDB.h"
#include "uQVNConsts.h"
#include "uQVNFactory.h"
#include "uQVNFormFactory.h"
#include "uQVNLogin.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include "win/Credentials.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeWidget>

#include <cstdlib>

using namespace accesstest;

namespace {

// Databases are named after the running test, so the tests do not share one.
QString testName() { return q(testing::UnitTest::GetInstance()->current_test_info()->name()); }

// Environment variables set for one scope.
class ScopedEnv {
public:
    // A value already present in the environment is overwritten, not kept.
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values) {
            m_names.push_back(name);
            ::setenv(name, value, 1);
        }
    }
    // The variables are removed, not set back to an earlier value, so one that was set before this
    // object was made is gone afterwards.
    ~ScopedEnv()
    {
        for (const char* name : m_names)
            ::unsetenv(name);
    }

private:
    // Only the pointers are kept, so the names must outlive the object. String literals, as used
    // here, do.
    std::vector<const char*> m_names;
};

// Reads one of SourceSafe's own settings, which are kept for the whole machine and not for the
// user. A missing value compares equal to an empty string, which the session test uses to show
// that nothing was written.
QString readSourceSafeValue(const QString& name)
{
    TQVNRegistry settings(QVNConsts()->VSSRegistryKey);
    settings.SetRoot(win::RootKey::LocalMachine);
    return settings.ReadString(name);
}

// Turns each row of the selection dialog into one line of the form "name|folder|state", with
// "|selected" added for a selected row, so that order, state and selection can be compared in one
// go. A form without the list gives no rows.
QStringList rowsOf(QDialog* form)
{
    QStringList rows;
    auto* list = form->findChild<QTreeWidget*>("lvDatabases");
    for (int i = 0; list && i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        rows << row->text(0) + "|" + row->text(1) + "|" + row->text(2) + (row->isSelected() ? "|selected" : "");
    }
    return rows;
}

// The database is registered as "Main", so dialogs can show a name for it, but no user is stored
// for it. A test that wants a log-on without a dialog has to store one, or set SSUSER, itself.
class LogOn : public AccessTest {
protected:
    void SetUp() override
    {
        AccessTest::SetUp();
        ini = createDatabase(testName().toStdString());
        QVNRegFactory->CreateRegVSS()->AddDatabase("Main", ini);
    }

    QString ini;
};

} // namespace

// ---------------------------------------------------------------- silent log-on

TEST_F(LogOn, SilentlyWithSSUserWhenNothingIsStored)
{
    struct Case {
        const char* user;
        const char* password;
        bool opens;
    };
    const Case cases[] = {{"Joe", "secret", true}, {"Joe", "wrong", false}, {"Nobody", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + std::string("/") + c.password);
        // The variables last for one round of the loop. They must be gone before the look-up that
        // follows it, which checks a log-on without SSUSER.
        ScopedEnv env{{"SSUSER", c.user}, {"SSPWD", c.password}};
        // The parameter also carries a result: after a successful log-on it holds the password
        // that worked, here the one from SSPWD.
        QString password = "untouched";
        std::shared_ptr<IVSSDatabase> database;
        EXPECT_EQ(TQVNLogin().LogOnSilently(ini, password, database), c.opens);
        EXPECT_EQ(database != nullptr, c.opens);
        if (c.opens) {
            EXPECT_EQ(database->UserName(), "Joe");
            EXPECT_EQ(password, "secret");
        }
    }
    // Without SSUSER only the stored user (here the process owner, unknown to SourceSafe) is tried.
    QString password;
    std::shared_ptr<IVSSDatabase> database;
    EXPECT_FALSE(TQVNLogin().LogOnSilently(ini, password, database));
    EXPECT_TRUE(prompts().shown().isEmpty()) << "a silent log-on shows nothing";
}

// The dialog saves the password for the next silent log-on. (The inner name is
// short: the keyring's socket path must stay within the limit of socket names.)
TEST(LogOnWithKeyring, SavedPassword)
{
    // Saving a password needs a credential store, so the real test runs in a child process that is
    // started with a keyring.
    qvntest::runUnderKeyring("LogOnInsideKeyring.SavedPassword");
}

using LogOnInsideKeyring = LogOn;

// The alias of the LogOn fixture gives this test a suite name of its own, which is the name the
// parent test passes to runUnderKeyring. Both have to be changed together.
TEST_F(LogOnInsideKeyring, SavedPassword)
{
    QVN_INSIDE_CHILD_ONLY();
    {
        // Each entry answers one dialog, in the order they are shown: its title, the texts for its
        // fields, the button to press and an optional extra step.
        vcl::ScopedModalHandler handler(answerForms(
            {{"SourceSafe Logon", {{"edUser", "Joe"}, {"edPassword", "secret"}}, "btnOK", {}}}));
        QString password;
        std::shared_ptr<IVSSDatabase> database;
        TQVNLogin().LogOn(ini, password, database);
        ASSERT_NE(database, nullptr);
        EXPECT_FALSE(IsOfflineDatabase(database));
    }
    // No form may show now: the stored user and the saved password open it.
    vcl::ScopedModalHandler noForms(answerForms({}));
    QString password;
    std::shared_ptr<IVSSDatabase> database;
    ASSERT_TRUE(TQVNLogin().LogOnSilently(ini, password, database));
    EXPECT_EQ(database->UserName(), "Joe");
    EXPECT_EQ(password, "secret");
    // The user name is stored under the ini path with "-Name" added. It must be the only value,
    // since a second one would mean that something else, such as the password, was written to the
    // registry too.
    EXPECT_EQ(QVNRegFactory->CreateRegUser()->Registry().GetValueNames(), QStringList{ini + "-Name"})
        << "the password lives only in the credential store";
}

// ---------------------------------------------------------------- the log-on dialog

TEST_F(LogOn, DialogStaysOpenWithTheReasonUntilTheDatabaseOpens)
{
    // The boxes are expected in the order of the tries below. The first pattern excludes the text
    // "Password too long", so the wrong password has to be turned down for a reason of its own.
    prompts()
        .expectMessageBox("^Could not log on to SourceSafe - (?!Password too long).+", IDOK)
        .expectMessageBox("^Could not log on to SourceSafe - Password too long$", IDOK);
    QStringList focused;
    // A handler written out by hand, since several passwords are tried while the same dialog stays
    // open.
    auto handler = [&](QDialog* form) {
        EXPECT_EQ(form->windowTitle(), "SourceSafe Logon");
        auto* database = form->findChild<QLineEdit*>("edDataBaseName");
        EXPECT_EQ(database->text(), "Main");
        EXPECT_EQ(database->toolTip(), ini);
        EXPECT_TRUE(database->isReadOnly());
        EXPECT_TRUE(form->findChild<QCheckBox*>("chkbSavePassword")->isChecked());
        EXPECT_EQ(form->findChild<QLineEdit*>("edPassword")->echoMode(), QLineEdit::Password);
        // One entry is noted each time the handler runs. The single entry expected at the end thus
        // proves two things: where the focus was, and that all tries took place in one showing of
        // the dialog.
        focused << (form->focusWidget() ? form->focusWidget()->objectName() : QString());
        auto* user = form->findChild<QLineEdit*>("edUser");
        auto* passwordEdit = form->findChild<QLineEdit*>("edPassword");
        auto* ok = form->findChild<QPushButton*>("btnOK");
        user->setText("Joe");
        // The three tries run through the outcomes: "wrong" is refused and gives the first
        // message, 32 characters are too many and give the second, and "secret" opens the database
        // and closes the dialog.
        for (const QString& password : {QString("wrong"), QString(32, 'x'), QString("secret")}) {
            passwordEdit->setText(password);
            ok->click();
            if (password != "secret") {
                EXPECT_TRUE(form->isVisible()) << "the dialog stays open after a failed log-on";
            }
        }
        form->findChild<QCheckBox*>("chkbSavePassword")->setChecked(false);
        // Should the dialog still be open after the last password, the handler answers Cancel, so
        // the test fails at the checks below and does not hang.
        return form->isVisible() ? vcl::mrCancel : form->result();
    };
    vcl::ScopedModalHandler scoped(handler);
    QString password;
    std::shared_ptr<IVSSDatabase> database;
    TQVNLogin().LogOn(ini, password, database);
    ASSERT_NE(database, nullptr);
    EXPECT_FALSE(IsOfflineDatabase(database));
    EXPECT_EQ(database->UserName(), "Joe");
    EXPECT_EQ(password, "secret");
    EXPECT_EQ(focused, QStringList{"edPassword"}) << "a user name was given, so the password has the focus";
}

TEST_F(LogOn, DialogFieldsAndSavePasswordChoice)
{
    const std::unique_ptr<TFrmLogin> unknown(TQVNForm::Create<TFrmLogin>());
    // This path is not registered under any name, so the dialog has none to show.
    unknown->SetIniPath("/nowhere/SrcSafe.ini");
    EXPECT_EQ(unknown->findChild<QLineEdit*>("edDataBaseName")->text(), "Unknown");
    unknown->show();
    EXPECT_EQ(unknown->focusWidget(), unknown->findChild<QLineEdit*>("edUser")) << "no user name: it has the focus";
    unknown->hide();

    // Save password checked: the user is stored (the password would go to the credential store).
    vcl::ScopedModalHandler handler(answerForms({
        {"SourceSafe Logon", {{"edUser", "Joe"}, {"edPassword", "secret"}}, "btnOK",
         [](QDialog* form) { form->findChild<QCheckBox*>("chkbSavePassword")->setChecked(false); }},
        {"SourceSafe Logon", {{"edUser", "Joe"}, {"edPassword", "secret"}}, "btnOK",
         [](QDialog* form) {
             // The extra step runs before the button is pressed, so the box can be read here as
             // the dialog opened it and then set for this log-on. The first log-on runs with it
             // unchecked and the second with it checked.
             EXPECT_FALSE(form->findChild<QCheckBox*>("chkbSavePassword")->isChecked()) << "its last state is kept";
             form->findChild<QCheckBox*>("chkbSavePassword")->setChecked(true);
         }},
    }));
    // With nothing stored, GetUserName falls back to the owner of the process. The name is read
    // before the first log-on so that an unchanged answer afterwards shows that nothing was
    // stored.
    const QString processOwner = QVNRegFactory->CreateRegUser()->GetUserName(ini);
    QString password;
    std::shared_ptr<IVSSDatabase> database;
    TQVNLogin().LogOn(ini, password, database);
    EXPECT_EQ(QVNRegFactory->CreateRegUser()->GetUserName(ini), processOwner) << "unchecked: nothing is stored";
    TQVNLogin().LogOn(ini, password, database);
    EXPECT_EQ(QVNRegFactory->CreateRegUser()->GetUserName(ini), "Joe");
    for (const QString& name : QVNRegFactory->CreateRegUser()->Registry().GetValueNames())
        EXPECT_FALSE(name.endsWith("-Pass")) << "no password in the registry";
}

// ---------------------------------------------------------------- sessions

TEST_F(LogOn, CancelGivesAnOfflineSessionThatTheSelectionDialogBringsBackOnline)
{
    TQVNDBManagerImpl manager;
    TQVNItemsManagerImpl items;
    // Items find their session through the published database manager.
    DBManager = &manager;
    // A shared pointer made with a deleter runs it even when the pointer is null, which makes this
    // a clean-up step for the end of the test, including an early return from a failed ASSERT. It
    // is declared after the manager and so runs before the manager is destroyed, leaving no moment
    // in which DBManager points to a dead object.
    const std::shared_ptr<void> unpublish(nullptr, [](void*) { DBManager = nullptr; });
    std::shared_ptr<IQVNDatabase> session;
    {
        vcl::ScopedModalHandler handler(answerForms({{"SourceSafe Logon", {}, "btnCancel", {}}}));
        manager.GetDatabase(ini, session);
    }
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->IsOnline());
    EXPECT_EQ(session->GetIniPath(), ini);
    EXPECT_EQ(session->GetRootProject(), nullptr);
    EXPECT_EQ(session->GetVSSItem("$/", false), nullptr);
    // Logged on means here that a session exists for the path, in any letter case; the session
    // itself may be offline.
    EXPECT_TRUE(manager.IsLoggedOn(ini.toLower()));
    {
        std::shared_ptr<IQVNItem> item;
        // The item is asked for with the session, not with an ini path. It keeps that session,
        // even offline, and reports that there is no item behind it.
        items.GetItemOf("$/Anything.pas", session, item, false);
        EXPECT_EQ(item->GetDatabase(), session);
        EXPECT_EQ(item->GetCheckOutState(), cosNoItem);
        EXPECT_FALSE(item->Exists());
    }

    // Nothing online and the selection dialog cancelled: the command ends silently.
    {
        vcl::ScopedModalHandler handler(answerForms({{"Select SourceSafe database", {}, "btnCancel", {}}}));
        std::shared_ptr<IQVNDatabase> online;
        EXPECT_THROW(manager.GetOnlineDatabase(online), EAbort);
    }

    // The list is filled by the steps of the first and the third dialog. It is declared before the
    // handler because those steps refer to it.
    QStringList rows;
    vcl::ScopedModalHandler handler(answerForms({
        {"Select SourceSafe database", {}, "btnOpen", [&](QDialog* form) { rows = rowsOf(form); }},
        {"SourceSafe Logon", {{"edUser", "Joe"}, {"edPassword", "secret"}}, "btnOK", {}},
        {"Select SourceSafe database", {}, "btnCancel", [&](QDialog* form) { rows << rowsOf(form); }},
    }));
    std::shared_ptr<IQVNDatabase> selected;
    manager.SelectDatabase(selected);
    // Being the same object matters to whoever already holds it: they are online again without
    // having to ask for a new session.
    EXPECT_EQ(selected, session) << "the same session, now online";
    EXPECT_TRUE(session->IsOnline());
    EXPECT_EQ(session->GetUserName(), "Joe");
    EXPECT_NE(session->GetRootProject(), nullptr);
    EXPECT_EQ(manager.SessionCount(), 1);

    manager.SelectDatabase(selected);
    EXPECT_EQ(selected, nullptr) << "Cancel gives no database";
    const QString folder = QVNFolderOf(ini);
    // The two rows show the same database before and after the new log-on; only the state column
    // differs.
    EXPECT_EQ(rows, (QStringList{"Main|" + folder + "|offline|selected", "Main|" + folder + "|logged on (Joe)|selected"}));
}

TEST_F(LogOn, SessionsAndTheCurrentDatabase)
{
    const QString second = createDatabase(testName().toStdString() + "-second");
    QVNRegFactory->CreateRegVSS()->AddDatabase("Second", second);
    // With a user stored for both databases, each log-on succeeds silently, as the empty list of
    // answers below requires.
    for (const QString& path : {ini, second})
        QVNRegFactory->CreateRegUser()->SetUserName(path, "Admin");
    const QString current = QVNConsts()->APICurrentDatabaseValue;
    vcl::ScopedModalHandler noForms(answerForms({}));

    TQVNDBManagerImpl manager;
    std::shared_ptr<IQVNDatabase> first, other, again;
    manager.GetDatabase(ini, first);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsOnline());
    // The setting is written only when the current index changes. The first session gets index 0,
    // where a new manager already stands, so nothing has been written yet.
    EXPECT_EQ(readSourceSafeValue(current), QString()) << "session 0 is current from the start";

    // The ini file's name in any letter case names the same database.
    manager.GetDatabase(QVNFolderOf(second) + "/srcsafe.ini", other);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    manager.GetDatabase(second, again);
    EXPECT_EQ(again, other);
    const QString alias = QVNFolderOf(second) + "/./SrcSafe.ini";
    // User names are stored by path, so the alias gets an entry of its own. A log-on under this
    // spelling would then succeed silently as well, and only the comparison of the sessions
    // decides the test.
    QVNRegFactory->CreateRegUser()->SetUserName(alias, "Admin");
    manager.GetDatabase(alias, again);
    EXPECT_EQ(again, other) << "another spelling of the same database gives no second session";
    EXPECT_EQ(manager.CurrentIndex(), 1);
    EXPECT_EQ(readSourceSafeValue(current), QVNFolderOf(second));

    // The current index again writes nothing.
    TQVNRegistry settings(QVNConsts()->VSSRegistryKey);
    settings.SetRoot(win::RootKey::LocalMachine);
    // The value serves as a marker: if asking for the session that is already current wrote the
    // setting again, the marker would be replaced by the folder of the second database.
    settings.WriteString(current, "/elsewhere");
    manager.GetDatabaseAt(1, again);
    EXPECT_EQ(again, other);
    EXPECT_EQ(readSourceSafeValue(current), "/elsewhere");

    // Here the index goes from 1 back to 0, so the setting is written and the marker disappears.
    manager.GetDatabaseByName("Main", again);
    EXPECT_EQ(again, first);
    EXPECT_EQ(manager.CurrentIndex(), 0);
    EXPECT_EQ(readSourceSafeValue(current), QVNFolderOf(ini));
    EXPECT_EQ(manager.SessionCount(), 2);

    // A new manager starts from SourceSafe's current database, silently.
    settings.WriteString(current, QVNFolderOf(second));
    TQVNDBManagerImpl fresh;
    std::shared_ptr<IQVNDatabase> start;
    fresh.GetOnlineDatabase(start);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->GetIniPath().toUpper(), second.toUpper());
    EXPECT_TRUE(fresh.IsLoggedOn(second));
    EXPECT_FALSE(fresh.IsLoggedOn(ini));
}

TEST_F(LogOn, OnlineDatabaseIsTheFirstOnlineSession)
{
    const QString second = createDatabase(testName().toStdString() + "-second");
    // Only the second database has a stored user. The first one therefore needs the log-on dialog,
    // which is cancelled to get an offline session at index 0.
    QVNRegFactory->CreateRegUser()->SetUserName(second, "Admin");
    TQVNDBManagerImpl manager;
    std::shared_ptr<IQVNDatabase> offline, online, chosen;
    {
        vcl::ScopedModalHandler handler(answerForms({{"SourceSafe Logon", {}, "btnCancel", {}}}));
        manager.GetDatabase(ini, offline);
    }
    manager.GetDatabase(second, online);
    // Makes the offline session the current one again. Without this step the online session would
    // already be current, and the test would not show that GetOnlineDatabase passes over an
    // offline one and moves the index.
    manager.GetDatabaseAt(0, chosen);
    ASSERT_FALSE(offline->IsOnline());
    ASSERT_TRUE(online->IsOnline());
    vcl::ScopedModalHandler noForms(answerForms({}));
    manager.GetOnlineDatabase(chosen);
    EXPECT_EQ(chosen, online);
    EXPECT_EQ(manager.CurrentIndex(), 1) << "it became the current one";
}

// Without any session before the call, the selection dialog is shown once (to
// find a current database) and a Cancel there ends the command silently; it is
// not asked a second time.
TEST_F(LogOn, OnlineDatabaseWithoutSessionsAsksForADatabaseOnce)
{
    TQVNDBManagerImpl manager;
    QStringList seen;
    // The titles of the dialogs are collected as they are shown, so a second question would appear
    // as a second entry.
    vcl::ScopedModalHandler handler(answerForms({{"Select SourceSafe database", {}, "btnCancel", {}}}, &seen));
    std::shared_ptr<IQVNDatabase> online;
    EXPECT_THROW(manager.GetOnlineDatabase(online), EAbort);
    EXPECT_EQ(seen, QStringList{"Select SourceSafe database"});
    EXPECT_EQ(manager.SessionCount(), 0);
}

// The chosen database becomes SourceSafe's current one even when choosing it
// does not change the add-in's current session.
TEST_F(LogOn, SelectedDatabaseBecomesSourceSafesCurrentOne)
{
    QVNRegFactory->CreateRegUser()->SetUserName(ini, "Admin");
    TQVNRegistry settings(QVNConsts()->VSSRegistryKey);
    settings.SetRoot(win::RootKey::LocalMachine);
    // The chosen database becomes session 0, which is the current index from the start, so the
    // rule of writing only on a change would leave this marker in place. SelectDatabase has to
    // write the setting regardless.
    settings.WriteString(QVNConsts()->APICurrentDatabaseValue, "/elsewhere");
    TQVNDBManagerImpl manager;
    vcl::ScopedModalHandler handler(answerForms({{"Select SourceSafe database", {}, "btnOpen", {}}}));
    std::shared_ptr<IQVNDatabase> selected;
    manager.SelectDatabase(selected);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(manager.CurrentIndex(), 0);
    EXPECT_EQ(readSourceSafeValue(QVNConsts()->APICurrentDatabaseValue), QVNFolderOf(ini));
}

// Log-ons and the selection dialog come from the factories in use.
TEST_F(LogOn, LogOnsAndTheSelectionDialogAreMadeByTheFactories)
{
    // Counts the log-ons and passes each call on to the real factory, so the session code still
    // works with a real log-on. The form factory below does the same for the selection dialog.
    struct NotingFactory : TQVNFactory {
        std::unique_ptr<TQVNLogin> CreateLogin() override
        {
            ++logins;
            return TQVNFactory::CreateLogin();
        }
        int logins = 0;
    } factory;
    struct NotingFormFactory : TQVNFormFactory {
        TFrmSelectDB* CreateSelectDatabase(TFrmSelectDB::TSessionOf SessionOf) override
        {
            ++selections;
            return TQVNFormFactory::CreateSelectDatabase(std::move(SessionOf));
        }
        int selections = 0;
    } forms;
    TQVNFactory* const previousFactory = std::exchange(QVNFactory, &factory);
    TQVNFormFactory* const previousForms = std::exchange(QVNFormFactory, &forms);
    // The globals point to local objects while the test runs. This clean-up is declared after both
    // of them and runs before they are destroyed, also when an assertion ends the test early.
    const std::shared_ptr<void> restore(nullptr, [&](void*) {
        QVNFactory = previousFactory;
        QVNFormFactory = previousForms;
    });

    TQVNDBManagerImpl manager;
    std::shared_ptr<IQVNDatabase> session, selected;
    {
        vcl::ScopedModalHandler handler(answerForms({{"SourceSafe Logon", {}, "btnCancel", {}}}));
        manager.GetDatabase(ini, session);
    }
    EXPECT_EQ(factory.logins, 1);
    vcl::ScopedModalHandler handler(answerForms({
        {"Select SourceSafe database", {}, "btnOpen", {}},
        {"SourceSafe Logon", {{"edUser", "Joe"}, {"edPassword", "secret"}}, "btnOK", {}},
    }));
    manager.SelectDatabase(selected);
    EXPECT_EQ(forms.selections, 1);
    // The first log-on is the one that was cancelled; the second comes from choosing the offline
    // row.
    EXPECT_EQ(factory.logins, 2) << "the offline session logged on again";
    EXPECT_TRUE(session->IsOnline());
}

TEST_F(LogOn, SelectionDialogListsTheCurrentDatabaseFirstAndAddsOnes)
{
    const QString second = createDatabase(testName().toStdString() + "-second");
    const QString third = createDatabase(testName().toStdString() + "-third");
    QVNRegFactory->CreateRegVSS()->AddDatabase("Second", second);
    // The second database is registered after "Main" but made the current one, so its place at the
    // top can not come from the order of registration.
    QVNRegFactory->CreateRegVSS()->SetCurrentDatabase(second);

    // Adding a database asks twice, first for the ini file and then for a name.
    prompts()
        .expectOpenFile("^Find SourceSafe database$", {third})
        .expectInputBox("^Please enter a name for the new database$", QString("Third"));
    // The function passed in tells the dialog which session belongs to a path. It gives none here,
    // so each row must read "not logged on".
    const std::unique_ptr<TFrmSelectDB> owned(TQVNForm::Create<TFrmSelectDB>([](const QString&) { return nullptr; }));
    TFrmSelectDB& form = *owned;
    EXPECT_EQ(rowsOf(&form), (QStringList{"Second|" + QVNFolderOf(second) + "|not logged on|selected",
                                          "Main|" + QVNFolderOf(ini) + "|not logged on"}));
    form.findChild<QPushButton*>("btnAdd")->click();
    EXPECT_EQ(rowsOf(&form).last(), "Third|" + QVNFolderOf(third) + "|not logged on|selected");
    const auto& shown = prompts().shownPrompts();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].file.fileName, "srcsafe.ini");
    EXPECT_EQ(shown[0].file.filter, "Source Safe DataBases (srcsafe.ini)|srcsafe.ini");
    EXPECT_EQ(shown[1].caption, "New Database");
    EXPECT_EQ(shown[1].defaultValue, QFileInfo(QVNFolderOf(third)).fileName()) << "the folder's own name";
    // The entry is compared in upper case, because only the path counts and not the spelling in
    // which it was stored.
    EXPECT_EQ(QVNRegFactory->CreateRegVSS()->GetDatabaseIniPath("Third").toUpper(), third.toUpper());

    form.findChild<QPushButton*>("btnOpen")->click();
    EXPECT_EQ(form.result(), vcl::mrOk);
    EXPECT_EQ(form.GetIniPath(), QVNFolderOf(third) + "/SrcSafe.ini");
    EXPECT_FALSE(form.GetOffline());

    const std::unique_ptr<TFrmSelectDB> empty(TQVNForm::Create<TFrmSelectDB>([](const QString&) { return nullptr; }));
    // The dialog selects a row by itself when it opens, so the selection has to be cleared to see
    // the button without one.
    empty->findChild<QTreeWidget*>("lvDatabases")->clearSelection();
    EXPECT_FALSE(empty->findChild<QPushButton*>("btnOpen")->isEnabled()) << "Open needs a row";
}

// ---------------------------------------------------------------- the automation library

class LibraryRepair : public AccessTest {
protected:
    // The tests take away a class registration that is not tied to a single test. It is put back
    // here, whatever the outcome, so that later tests can create the database object again.
    void TearDown() override
    {
        registerLibrary();
        AccessTest::TearDown();
    }

    // SourceSafe's program folder recorded as a folder that holds no library.
    void forgetProgramFolder()
    {
        const QString empty = QString::fromStdString(qvntest::makeDir("no-library").string());
        // The folder holds an empty SSSCC.DLL but no SSAPI.DLL, so it can be recorded as the
        // program folder while the repair finds nothing there to register.
        QFile(empty + "/SSSCC.DLL").open(QIODevice::WriteOnly);
        QVNRegFactory->CreateRegVSS()->SetProgramFolder(empty);
    }

    // Tells whether the database object can be created at this moment. Only a VSSError counts as
    // "no"; any other exception passes through and fails the test.
    static bool creates()
    {
        try {
            return CoVSSDatabase::Create() != nullptr;
        } catch (const VSSError&) {
            return false;
        }
    }
};

TEST_F(LibraryRepair, RegisteredAgainFromTheProgramFolderWithoutAQuestion)
{
    QVNRegFactory->CreateRegVSS()->SetProgramFolder(libraryFolder());
    // This check and the next make sure that the registration is really gone. Otherwise
    // EnsureLibrary would find nothing to repair and the test would pass without testing anything.
    ASSERT_EQ(unregisterLibrary(), 0);
    ASSERT_FALSE(creates());
    TQVNLogin().EnsureLibrary();
    EXPECT_TRUE(creates());
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(LibraryRepair, RegisteredFromTheFileTheUserPicks)
{
    forgetProgramFolder();
    ASSERT_EQ(unregisterLibrary(), 0);
    // The prompts follow the repair step by step: the question, the request for the path, the file
    // dialog and the report of success.
    prompts()
        .expectMessageBox("^Quorvane could not connect to SourceSafe,\rWould you like to try and fix this\\?$", IDYES)
        .expectMessageBox("^Please enter the path to the 'ssapi.dll' file", IDOK)
        .expectOpenFile("^Find SourceSafe API library$", {libraryPath()})
        .expectMessageBox("^Quorvane can now connect to SourceSafe, and will continue normal operation$", IDOK);
    TQVNLogin().EnsureLibrary();
    EXPECT_TRUE(creates());
    // The folder of the picked file replaces the one recorded by forgetProgramFolder. A later
    // repair can then register the library from there without asking, as in the test before this
    // one.
    EXPECT_EQ(QVNRegFactory->CreateRegVSS()->GetProgramFolder(), libraryFolder());
    const auto& shown = prompts().shownPrompts();
    ASSERT_EQ(shown.size(), 4);
    // The flags are masked so that only the buttons and the icon are compared and other bits may
    // be set.
    EXPECT_EQ(shown[0].flags & (vcl::MB_TYPEMASK | vcl::MB_ICONMASK), vcl::MB_YESNO | vcl::MB_ICONQUESTION);
    EXPECT_EQ(shown[2].file.fileName, "SSAPI.DLL");
    EXPECT_EQ(shown[2].file.defaultExt, "dll");
    EXPECT_EQ(shown[2].file.filter, "SourceSafe API library (SSAPI.DLL)|SSAPI.DLL|Any File (*.*)|*.*");
}

TEST_F(LibraryRepair, DeclinedOrUnusableRepairEndsInTheSilentAbort)
{
    const QString notALibrary = QString::fromStdString((qvntest::makeDir("fake") / "SSAPI.DLL").string());
    QFile fake(notALibrary);
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // The file exists and has the right name, so picking it gets past the file dialog, and the
    // repair fails only when it is loaded.
    fake.write("not a library");
    fake.close();
    forgetProgramFolder();
    ASSERT_EQ(unregisterLibrary(), 0);
    const QString failed = "^Quorvane could not connect to SourceSafe, Please check that SourceSafe is installed "
                           "properly.\rThe error was: .+";
    // The first two boxes belong to the first call, where the repair is declined. The other four
    // belong to the second, where it is accepted but given an unusable file. Both calls end with
    // the same failure message and then EAbort.
    prompts()
        .expectMessageBox("^Quorvane could not connect to SourceSafe,", IDNO)
        .expectMessageBox(failed, IDOK)
        .expectMessageBox("^Quorvane could not connect to SourceSafe,", IDYES)
        .expectMessageBox("^Please enter the path", IDOK)
        .expectOpenFile("^Find SourceSafe API library$", {notALibrary})
        .expectMessageBox(failed, IDOK);
    EXPECT_THROW(TQVNLogin().EnsureLibrary(), EAbort);
    EXPECT_THROW(TQVNLogin().EnsureLibrary(), EAbort);
    EXPECT_FALSE(creates());

    // A file that can not be loaded and one that is missing both give false. The good library
    // registers afterwards, so the failed attempts leave nothing behind that stands in its way.
    EXPECT_FALSE(TQVNLogin::RegisterLibrary(notALibrary));
    EXPECT_FALSE(TQVNLogin::RegisterLibrary(notALibrary + ".missing"));
    EXPECT_TRUE(TQVNLogin::RegisterLibrary(libraryPath()));
    EXPECT_TRUE(creates());
}

// A library that loads but whose DllRegisterServer reports a failure is not
// registered: the failure is shown and the repair goes on to ask the user.
TEST_F(LibraryRepair, ALibraryWhoseRegistrationFailsIsNotRegistered)
{
    const QString failing = QStringLiteral(QVN_FAILING_REGISTER_PATH);
    // The number is 0x80004005 read as a signed 32-bit value: 2147500037 - 4294967296 =
    // -2147467259. The path is escaped because characters such as dots have a meaning of their own
    // in the pattern.
    prompts().expectMessageBox("^" + QRegularExpression::escape(failing) + " could not be registered \\(error -2147467259\\)",
                               IDOK);
    EXPECT_FALSE(TQVNLogin::RegisterLibrary(failing));

    // Found as SourceSafe's own SSAPI.DLL, it does not end the repair without a question.
    const QString folder = QString::fromStdString(qvntest::makeDir("failing-install").string());
    // Copied under the name SSAPI.DLL, with an SSSCC.DLL beside it, the failing library is now
    // found in the recorded program folder, and the repair tries it before it asks the user.
    ASSERT_TRUE(QFile::copy(failing, folder + "/SSAPI.DLL"));
    QFile(folder + "/SSSCC.DLL").open(QIODevice::WriteOnly);
    QVNRegFactory->CreateRegVSS()->SetProgramFolder(folder);
    ASSERT_EQ(unregisterLibrary(), 0);
    prompts()
        .expectMessageBox("could not be registered", IDOK)
        .expectMessageBox("^Quorvane could not connect to SourceSafe,\rWould you like to try and fix this\\?$", IDNO);
    // RepairLibrary is called directly. Unlike EnsureLibrary, it returns normally when the user
    // declines, with no failure message and no EAbort.
    TQVNLogin().RepairLibrary();
    EXPECT_FALSE(creates());
    // No prompt may be left over. This proves that the question was really asked after the failed
    // registration, which is the point of the test.
    EXPECT_TRUE(prompts().pending().isEmpty());
}
