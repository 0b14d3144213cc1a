// Start-up and shut-down of the add-in in a real IDE: the construction and
// destruction orders, the disable question, the update check's schedule and
// the mailing-list tip, recorded through factories put in place of the add-in's.
#include "SpineFixture.h"

#include "QVNCommentManager.h"
#include "QVNDBManagerImpl.h"
#include "QVNEntry.h"
#include "QVNGlobals.h"
#include "QVNIDENotifier.h"
#include "QVNItemsManagerImpl.h"
#include "QVNLockMenuImpl.h"
#include "QVNManager.h"
#include "QVNMenuManager.h"
#include "QVNModuleManagerImpl.h"
#include "QVNNotifiers.h"
#include "QVNProjectManagerImpl.h"
#include "uEditHookComp.h"
#include "uFrmTip.h"
#include "uIDEHook.h"
#include "uQVNExpert.h"
#include "uQVNFactories.h"
#include "uQVNFactory.h"
#include "uQVNFormFactory.h"
#include "uQVNHintWindow.h"
#include "uQVNRegistry.h"
#include "uQVNWebCommands.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

namespace {

// What happened, in order. A change of DelayedDispatcher (created and freed
// by the manager itself) is noted when the next event comes.
struct Journal {
    // Grows in call order until Spine::take() empties it. The tests compare the whole list, so an
    // extra, missing or swapped event makes them fail.
    QStringList events;
    // The state last written down, not the present one. It starts as false, so a journal must be
    // reset while no dispatcher exists, or the next event would report a creation that took place
    // earlier.
    bool dispatcher = false;

    // DelayedDispatcher has no factory method that could note it, so its global is compared with
    // the last known state on each call. At start-up the call for "CreateEditHookManager" is the
    // first to find it set, so "DelayedDispatcher created" goes in just ahead. A change after the
    // last event of a run is not written until something else is noted.
    void note(const QString& event)
    {
        if ((DelayedDispatcher != nullptr) != dispatcher) {
            dispatcher = DelayedDispatcher != nullptr;
            events << (dispatcher ? QStringLiteral("DelayedDispatcher created") : QStringLiteral("DelayedDispatcher freed"));
        }
        // Added after the dispatcher's line, because the dispatcher had already changed when this
        // event was reported.
        events << event;
    }
};
// Global, because factories and destructors write to it without knowing the fixture. It therefore
// outlives each test, and Spine::SetUp has to clear it.
Journal journal;

// An object of the add-in's class that notes its destruction.
template <class Base>
class Noted : public Base {
public:
    explicit Noted(QString name) : FName(std::move(name)) {}
    // Runs before the destructor of Base, so whatever Base then releases is noted later: "free
    // MenuManager" comes before "free WebCommands". If the constructor of Base throws, this
    // destructor never runs and no "free" line appears. The override also makes the compiler
    // insist on a virtual destructor in Base.
    ~Noted() override { journal.note(QStringLiteral("free ") + FName); }

private:
    QString FName;
};

// Notes both calls and passes them on, so the notifier is still really registered with the IDE and
// removed from it.
class NotedIDENotifier : public Noted<TQVNIDENotifier> {
public:
    NotedIDENotifier() : Noted(QStringLiteral("IDENotifier")) {}
    void Register() override
    {
        journal.note(QStringLiteral("Register"));
        TQVNIDENotifier::Register();
    }
    // Virtual calls made inside the base class destructor would not reach this override. An
    // "Unregister" in the journal therefore proves that the call came while the object was still
    // whole.
    void Unregister() override
    {
        journal.note(QStringLiteral("Unregister"));
        TQVNIDENotifier::Unregister();
    }
};

// SaveAll is noted but not passed on, so shut-down writes no comments and only the moment of the
// call is tested.
class NotedCommentManager : public Noted<TQVNCommentManager> {
public:
    NotedCommentManager() : Noted(QStringLiteral("CommentManager")) {}
    void SaveAll() override { journal.note(QStringLiteral("SaveAll")); }
};

class NotedWebCommands : public Noted<TQVNWebCommands> {
public:
    NotedWebCommands() : Noted(QStringLiteral("WebCommands")) {}
    // The check itself is not run. The two texts keep the quiet check of start-up apart from one
    // that was asked for openly.
    void CheckUpdates(bool Quiet) override { journal.note(Quiet ? QStringLiteral("CheckUpdates quiet") : QStringLiteral("CheckUpdates")); }
};

// Builds the noting subclass but hands it out as T, which the factory methods can convert further
// to the type they return. Deleting through the base pointer still reaches the noting destructor,
// since it is virtual.
template <class T>
std::unique_ptr<T> noted(const char* name)
{
    return std::make_unique<Noted<T>>(QString::fromLatin1(name));
}

// Each method notes its call before it builds the object. Events caused by the constructor itself
// thus follow their cause, as "CreateWebCommands" follows "CreateMenuManager".
class NotingFactory : public TQVNFactory {
public:
    std::unique_ptr<TQVNDBManager> CreateDBManager() override
    {
        journal.note(QStringLiteral("CreateDBManager"));
        return noted<TQVNDBManagerImpl>("DBManager");
    }
    std::unique_ptr<TQVNItemsManager> CreateItemsManager() override
    {
        journal.note(QStringLiteral("CreateItemsManager"));
        return noted<TQVNItemsManagerImpl>("ItemsManager");
    }
    // Manager is assigned only after make_shared has finished the constructor. If that throws, the
    // caller's pointer stays as it was.
    void CreateProjectManager(std::shared_ptr<IQVNProjectManager>& Manager) override
    {
        journal.note(QStringLiteral("CreateProjectManager"));
        Manager = std::make_shared<Noted<TQVNProjectManagerImpl>>(QStringLiteral("ProjectManager"));
    }
    void CreateModuleManager(std::shared_ptr<IQVNModuleManager>& Manager) override
    {
        journal.note(QStringLiteral("CreateModuleManager"));
        Manager = std::make_shared<Noted<TQVNModuleManagerImpl>>(QStringLiteral("ModuleManager"));
    }
    std::unique_ptr<TQVNEditHookManager> CreateEditHookManager() override
    {
        journal.note(QStringLiteral("CreateEditHookManager"));
        return noted<TQVNEditHookManager>("EditHookManager");
    }
    std::unique_ptr<TQVNNotifiersManager> CreateNotifiersManager() override
    {
        journal.note(QStringLiteral("CreateNotifiersManager"));
        return noted<TQVNNotifiersManager>("NotifiersManager");
    }
    void CreateCommentManager(std::shared_ptr<IQVNCommentManager>& Manager) override
    {
        journal.note(QStringLiteral("CreateCommentManager"));
        Manager = std::make_shared<NotedCommentManager>();
    }
    void CreateIDENotifier(std::shared_ptr<IQVNIDENotifier>& Notifier) override
    {
        journal.note(QStringLiteral("CreateIDENotifier"));
        Notifier = std::make_shared<NotedIDENotifier>();
    }
    // The constructor of the menu manager asks the commands factory for web commands, and it is
    // the step that fails when the IDE has no Tools menu. In that case Manager is never assigned.
    void CreateMenuManager(std::shared_ptr<IQVNMenuManager>& Manager) override
    {
        journal.note(QStringLiteral("CreateMenuManager"));
        Manager = std::make_shared<Noted<TQVNMenuManagerImpl>>(QStringLiteral("MenuManager"));
    }
    std::unique_ptr<TIDEHook> CreateIDEHook() override
    {
        journal.note(QStringLiteral("CreateIDEHook"));
        return noted<TIDEHook>("IDEHook");
    }
    std::unique_ptr<TQVNHintManager> CreateHintManager() override
    {
        journal.note(QStringLiteral("CreateHintManager"));
        return noted<TQVNHintManager>("HintManager");
    }
    std::unique_ptr<TQVNFileRemoveNotifier> CreateFileRemoveNotifier() override
    {
        journal.note(QStringLiteral("CreateFileRemoveNotifier"));
        return noted<TQVNFileRemoveNotifier>("FileRemoveNotifier");
    }
    std::unique_ptr<TQVNLockMenu> CreateLockMenu() override
    {
        journal.note(QStringLiteral("CreateLockMenu"));
        return noted<TQVNLockMenuImpl>("LockMenu");
    }
};

// Returns a new object for each request. Start-up makes two: one is freed together with the menu
// manager, the other right after the quiet update check.
class NotingCommandsFactory : public TQVNCommandsFactory {
public:
    std::unique_ptr<TQVNWebCommands> CreateWebCommands() override
    {
        journal.note(QStringLiteral("CreateWebCommands"));
        return std::make_unique<NotedWebCommands>();
    }
};

class NotingFormFactory : public TQVNFormFactory {
public:
    // The real form is still built, so the modal handlers of the tests receive a genuine TFrmTip
    // with its labels and check box.
    TFrmTip* CreateTip() override
    {
        journal.note(QStringLiteral("CreateTip"));
        return TQVNFormFactory::CreateTip();
    }
};

// The IDE's older tool services, noting what the add-in registers there.
class NotingToolServices : public TIToolServices {
public:
    // Wraps the IDE's own object without owning it. All calls are forwarded, so the IDE behaves as
    // usual and only the two notifier calls leave a trace.
    explicit NotingToolServices(TIToolServices* ide) : m_ide(ide) {}
    QString GetCurrentFile() override { return m_ide->GetCurrentFile(); }
    std::shared_ptr<TIModuleInterface> GetModuleInterface(const QString& FileName) override
    {
        return m_ide->GetModuleInterface(FileName);
    }
    bool AddNotifier(TIAddInNotifier* Notifier) override
    {
        journal.note(QStringLiteral("AddNotifier"));
        return m_ide->AddNotifier(Notifier);
    }
    bool RemoveNotifier(TIAddInNotifier* Notifier) override
    {
        journal.note(QStringLiteral("RemoveNotifier"));
        return m_ide->RemoveNotifier(Notifier);
    }

private:
    TIToolServices* m_ide;
};

// Not the opposite of everyGlobalAssigned: with only some of the eleven globals set, this is true
// and the other false. Tests need this one to prove that nothing at all was left behind.
bool anyGlobalAssigned()
{
    return DBManager || ItemsManager || ProjectManager || ModuleManager || DelayedDispatcher || EditHookManager ||
           NotifiersManager || CommentManager || MenuManager || IDEHook || LockMenu;
}

// Names the same eleven globals as anyGlobalAssigned. A new global has to be added to both, or the
// checks after start-up and after shut-down drift apart.
bool everyGlobalAssigned()
{
    return DBManager && ItemsManager && ProjectManager && ModuleManager && DelayedDispatcher && EditHookManager &&
           NotifiersManager && CommentManager && MenuManager && IDEHook && LockMenu;
}

QStringList mainMenuNames()
{
    QStringList names;
    // Without the IDE's service the list stays empty, and the ASSERT on "ToolsMenu" in the test
    // then fails instead of a null pointer being used.
    if (auto nta = Supports<INTAServices>(BorlandIDEServices))
        for (QAction* action : nta->GetMainMenu()->actions())
            names << action->objectName();
    return names;
}

class Spine : public SpineFixture {
protected:
    // The base fixture comes first. The three noting factories are set after InitializeFactories,
    // so that they are the ones start-up finds.
    void SetUp() override
    {
        SpineFixture::SetUp();
        journal = {};
        InitializeFactories();
        QVNFactory = &m_factory;
        QVNCommandsFactory = &m_commands;
        QVNFormFactory = &m_forms;
        // The IDE's pointer is kept for two uses: the wrapper forwards to it, and TearDown puts it
        // back.
        m_ideTools = ToolServices;
        m_tools = std::make_unique<NotingToolServices>(m_ideTools);
        ToolServices = m_tools.get();
    }
    void TearDown() override
    {
        // A test that failed half-way still leaves the IDE without the add-in.
        QVNTerminate();
        // The wrapper dies with the fixture, after TearDown. The global must point at the IDE's
        // object again before that, but only once QVNTerminate has removed its notifier through
        // the wrapper.
        ToolServices = m_ideTools;
        // The factory globals still point at members of this fixture, so they are replaced before
        // those members are destroyed.
        InitializeFactories();
        SpineFixture::TearDown();
    }

    // Start-up as the entry point runs it, with the noting factories in place.
    void start() { RegisterExpert(); }
    // Returns the events so far and leaves the list empty, but keeps the dispatcher flag.
    // Resetting the whole journal while the add-in runs would make the next event report the
    // dispatcher as created a second time.
    QStringList take() { return std::exchange(journal.events, {}); }

    NotingFactory m_factory;
    NotingCommandsFactory m_commands;
    NotingFormFactory m_forms;
    TIToolServices* m_ideTools = nullptr;
    std::unique_ptr<NotingToolServices> m_tools;
};

} // namespace

TEST_F(Spine, BuildsAndFreesEveryObjectInItsOrder)
{
    writeInt("Options", "CheckEvery", 7);
    // Exactly seven days with CheckEvery at 7 makes the update check due, and JoinList at 1 makes
    // the tip appear. Both optional steps thus take part in the order tested below.
    writeInt("Options", "LastCheck", TRegOptions::TodayDayNumber() - 7);
    writeInt("Tips", "JoinList", 1);
    // Closes the tip as soon as it opens. It has to be in place before start(), which shows the
    // form modally.
    vcl::ScopedModalHandler modal([](QDialog*) { return vcl::mrCancel; });

    start();
    EXPECT_NE(WizardIndex, -1);
    EXPECT_TRUE(everyGlobalAssigned());
    EXPECT_TRUE(win::NamedMutex::isHeld(QStringLiteral("QVND5")));
    EXPECT_EQ(take(), (QStringList{"CreateDBManager", "CreateItemsManager", "CreateProjectManager",
                                   "CreateModuleManager", "DelayedDispatcher created", "CreateEditHookManager",
                                   "CreateNotifiersManager", "CreateCommentManager", "CreateIDENotifier", "Register",
                                   "CreateMenuManager", "CreateWebCommands", "CreateIDEHook", "CreateHintManager",
                                   "CreateFileRemoveNotifier", "CreateLockMenu", "AddNotifier", "CreateWebCommands",
                                   "CheckUpdates quiet", "free WebCommands", "CreateTip"}));

    QVNTerminate();
    EXPECT_EQ(WizardIndex, -1);
    EXPECT_FALSE(anyGlobalAssigned());
    // The exact reverse of start-up: the notifier added last is removed first, and DBManager,
    // built first, is freed last. Unregister and SaveAll come just before their own object is
    // freed. A new object in the start-up list needs its mirror place here.
    EXPECT_EQ(take(), (QStringList{"RemoveNotifier", "free LockMenu", "free FileRemoveNotifier", "free HintManager",
                                   "free IDEHook", "free MenuManager", "free WebCommands", "Unregister",
                                   "free IDENotifier", "SaveAll", "free CommentManager", "free NotifiersManager",
                                   "free EditHookManager", "DelayedDispatcher freed", "free ModuleManager",
                                   "free ProjectManager", "free ItemsManager", "free DBManager"}));
}

TEST_F(Spine, SourceSafeMenuStandsRightAfterToolsWhileTheAddInRuns)
{
    start();
    QStringList names = mainMenuNames();
    ASSERT_TRUE(names.contains(QStringLiteral("ToolsMenu")));
    // QStringList::value gives an empty string past the end, so a Tools menu standing last fails
    // the comparison instead of reading out of range.
    EXPECT_EQ(names.value(names.indexOf(QStringLiteral("ToolsMenu")) + 1), QStringLiteral("QVNMenu"));
    QAction* menu = nullptr;
    for (QAction* action : Supports<INTAServices>(BorlandIDEServices)->GetMainMenu()->actions())
        if (action->objectName() == QLatin1String("QVNMenu"))
            menu = action;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->text(), QStringLiteral("S&ourceSafe"));

    QVNTerminate();
    EXPECT_FALSE(mainMenuNames().contains(QStringLiteral("QVNMenu")));
}

TEST_F(Spine, DisableQuestionDefaultsToYesOnlyWhenShiftIsHeld)
{
    struct Case {
        bool shift;
        bool option;
        unsigned defaultButton;
        int answer;
    };
    // Either Shift or the option brings up the question. Shift decides the default button: button
    // 1 (Yes) when it is held, even with the option on, and button 2 (No) when only the option is
    // set. Both answers are tried for each reason alone.
    const Case cases[] = {
        {true, false, vcl::MB_DEFBUTTON1, vcl::IDNO},
        {false, true, vcl::MB_DEFBUTTON2, vcl::IDNO},
        {true, true, vcl::MB_DEFBUTTON1, vcl::IDNO},
        {true, false, vcl::MB_DEFBUTTON1, vcl::IDYES},
        {false, true, vcl::MB_DEFBUTTON2, vcl::IDYES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shift " << c.shift << ", option " << c.option << ", answer " << c.answer);
        win::setShiftPressedOverride(c.shift);
        writeInt("Options", "ShowDisableMessage", c.option ? 1 : 0);
        // The answer must be scripted before start(), because the question is asked and answered
        // within that call.
        m_prompts->expectMessageBox(QStringLiteral("^Would you like to disable Quorvane in this session\\?$"), c.answer);
        start();
        ASSERT_EQ(m_prompts->shownPrompts().size(), 1);
        const vcl::ShownPrompt shown = m_prompts->shownPrompts().first();
        EXPECT_EQ(shown.caption, QStringLiteral("Quorvane"));
        // The flags pack three choices into one number. Each mask cuts out one group, so a failure
        // tells whether the buttons, the icon or the default button is wrong.
        EXPECT_EQ(shown.flags & 0x0F, vcl::MB_YESNO);
        EXPECT_EQ(shown.flags & 0xF0, vcl::MB_ICONQUESTION);
        EXPECT_EQ(shown.flags & 0xF00, c.defaultButton);
        if (c.answer == vcl::IDYES) {
            // Inert: nothing but the wizard exists, and shut-down frees nothing.
            EXPECT_NE(WizardIndex, -1);
            EXPECT_FALSE(anyGlobalAssigned());
            // No factory was asked for anything, and no dispatcher change was waiting to be noted
            // either.
            EXPECT_TRUE(take().isEmpty());
            QVNTerminate();
            EXPECT_EQ(WizardIndex, -1);
            EXPECT_TRUE(take().isEmpty());
        } else {
            EXPECT_TRUE(everyGlobalAssigned());
            QVNTerminate();
            EXPECT_FALSE(anyGlobalAssigned());
            // Throws away the events of this round. Left in place, they would break the isEmpty
            // checks of the later rounds that answer Yes.
            take();
        }
        // A fresh script for each round, because the check for exactly one shown prompt would
        // otherwise count those of earlier rounds.
        m_prompts = std::make_shared<vcl::ScriptedPrompts>();
        vcl::setPrompts(m_prompts);
    }
}

TEST_F(Spine, NoDisableQuestionWithoutShiftOrTheOption)
{
    start();
    EXPECT_TRUE(m_prompts->shown().isEmpty());
    EXPECT_TRUE(everyGlobalAssigned());
}

TEST_F(Spine, UpdateCheckRunsWhenCheckEveryDaysHavePassed)
{
    struct Case {
        int checkEvery;
        int daysAgo;
        bool runs;
    };
    // The check runs when CheckEvery is above zero and at least that many days have passed: 6 of 7
    // days is too early, 7 of 7 is due. Zero and negative values turn it off, however old the last
    // check is.
    const Case cases[] = {
        {7, 6, false}, {7, 7, true},  {7, 400, true}, {1, 0, false}, {1, 1, true},
        {0, 400, false}, {-3, 400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "CheckEvery " << c.checkEvery << ", last check " << c.daysAgo << " days ago");
        writeInt("Options", "CheckEvery", c.checkEvery);
        writeInt("Options", "LastCheck", TRegOptions::TodayDayNumber() - c.daysAgo);
        start();
        EXPECT_EQ(take().contains(QStringLiteral("CheckUpdates quiet")), c.runs);
        QVNTerminate();
        // Drops the shut-down events, so that the next round searches only its own start-up.
        take();
    }
}

TEST_F(Spine, MailingListTipShowsUntilTheUserTicksDontShowAgain)
{
    writeInt("Tips", "JoinList", 1);
    QStringList seen;
    int closes = 0;
    vcl::ScopedModalHandler modal([&](QDialog* form) {
        auto* tip = qobject_cast<TFrmTip*>(form);
        EXPECT_NE(tip, nullptr);
        // EXPECT_NE does not end the handler, so an unexpected form is cancelled here before the
        // null pointer could be used.
        if (!tip)
            return vcl::mrCancel;
        seen << tip->windowTitle() << tip->lblAdvanced->text() << (tip->lblAdvanced->isEnabled() ? "enabled" : "disabled");
        EXPECT_TRUE(tip->lblTip->text().contains(QStringLiteral("Quorvane")));
        EXPECT_TRUE(tip->lblTip->text().contains(QStringLiteral("mailing list")));
        // First start: closed as it is; second start: "Don't show this message again" ticked.
        tip->chkbDontShow->setChecked(++closes == 2);
        tip->lblOk->click();
        return tip->result();
    });

    start();
    QVNTerminate();
    // Closing the tip without the tick leaves the setting at 1, which is why the second start
    // shows it again. The tick on that second showing turns it to 0.
    EXPECT_EQ(readInt("Tips", "JoinList"), 1);
    start();
    QVNTerminate();
    EXPECT_EQ(readInt("Tips", "JoinList"), 0);
    start();
    QVNTerminate();

    // Three starts but only two tips: the third one finds JoinList at 0. The journal was not
    // emptied in between, so its count of "CreateTip" covers all three starts.
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(seen, (QStringList{"New: Quorvane's Mailing List", "Join now...", "enabled",
                                 "New: Quorvane's Mailing List", "Join now...", "enabled"}));
    EXPECT_EQ(take().count(QStringLiteral("CreateTip")), 2);
}

TEST_F(Spine, FailureWhileBuildingFreesWhatWasBuiltAndReachesTheCaller)
{
    QAction* tools = nullptr;
    for (QAction* action : Supports<INTAServices>(BorlandIDEServices)->GetMainMenu()->actions())
        if (action->objectName() == QLatin1String("ToolsMenu"))
            tools = action;
    ASSERT_NE(tools, nullptr);
    // Without a menu of this name the menu manager has no place for its own menu, so start-up
    // breaks off in the middle, with nine managers and helpers already built.
    tools->setObjectName(QStringLiteral("SomethingElse"));

    EXPECT_THROW(start(), EAssertionFailed);
    // The IDE gets its menu name back whether or not the exception came, since a failed
    // EXPECT_THROW lets the test go on.
    tools->setObjectName(QStringLiteral("ToolsMenu"));
    EXPECT_EQ(WizardIndex, -1);
    EXPECT_FALSE(anyGlobalAssigned());
    const QStringList events = take();
    // There is no "free MenuManager" because its constructor never finished; only the web commands
    // it had already made are freed. After that the usual shut-down order follows, starting from
    // the IDE notifier.
    EXPECT_EQ(events.mid(events.indexOf(QStringLiteral("CreateMenuManager"))),
              (QStringList{"CreateMenuManager", "CreateWebCommands", "free WebCommands", "Unregister",
                           "free IDENotifier", "SaveAll", "free CommentManager", "free NotifiersManager",
                           "free EditHookManager", "DelayedDispatcher freed", "free ModuleManager",
                           "free ProjectManager", "free ItemsManager", "free DBManager"}));
}

TEST_F(Spine, SecondRegistrationIsAnAssertionFailure)
{
    start();
    take();
    // The refusal has to come before any factory is asked. The empty journal on the next line
    // shows that, and the first add-in goes on running.
    EXPECT_THROW(start(), EAssertionFailed);
    EXPECT_TRUE(take().isEmpty()); // no second manager was built
    QVNTerminate();
    EXPECT_EQ(WizardIndex, -1);
    QVNTerminate(); // already removed: nothing more happens
    // Counts over both QVNTerminate calls, so a second one that freed anything again would give 2.
    EXPECT_EQ(take().count(QStringLiteral("free DBManager")), 1);
}

TEST_F(Spine, JoinNowOpensTheSignUpPageAndTheTipShowsAgainNextTime)
{
    const QString folder = QString::fromStdString(qvntest::makeDir("opener").string());
    const QString opened = folder + QStringLiteral("/opened");
    const QString opener = folder + QStringLiteral("/opener.sh");
    QFile script(opener);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its argument to a ".part" file and then renames it. The file the test
    // waits for thus appears only when complete, and never half written. QString::arg fills in
    // each %1 and leaves the %s for printf.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n").arg(opened).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Must be set before start(), as the link is clicked while the tip is open within that call.
    // It is removed right afterwards so that later tests do not use the script.
    qputenv("QVN_OPEN_COMMAND", opener.toLocal8Bit());

    writeInt("Tips", "JoinList", 1);
    vcl::ScopedModalHandler modal([](QDialog* form) {
        auto* tip = qobject_cast<TFrmTip*>(form);
        if (!tip)
            return vcl::mrCancel;
        tip->lblAdvanced->click();
        return tip->result();
    });
    start();
    qunsetenv("QVN_OPEN_COMMAND");

    // The opener runs on its own; wait for what it was given.
    QElapsedTimer waited;
    waited.start();
    // Looks every 10 ms for at most 20 seconds. If the opener never runs, the loop ends and the
    // ASSERT on opening the file reports it, instead of the test hanging.
    while (!QFile::exists(opened) && waited.elapsed() < 20000)
        QThread::msleep(10);
    QFile target(opened);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(target.readAll()), QStringLiteral("https://www.brindlecote.example/quorvane/mailing-list"));
    // Following the link is not the same as ticking the box, so the setting stays at 1.
    EXPECT_EQ(readInt("Tips", "JoinList"), 1);
}
