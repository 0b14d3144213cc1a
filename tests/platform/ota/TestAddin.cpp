// An add-in for the tests (not Quorvane): entered through the wizard entry
// point, it registers a wizard, listens to the IDE's notifications, adds a
// menu after Tools with a key binding, a tool bar with its View toggle, and
// takes over the Project Manager's popup handler. Everything it sees goes, one line each, to the file named by
// $QVN_TEST_ADDIN_LOG. Its terminate procedure undoes all of it.
#include "vcl/Application.h"
#include "vcl/ComCtrls.h"
#include "vcl/Component.h"
#include "vcl/Menus.h"
#include "ota/ToolsAPI.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QPointer>
#include <QTextStream>

namespace {

// Registers its parts with the IDE on entry, records in g_state what is needed to take them back,
// and gives the host terminate() to call at the end. In between, the host calls the notifiers,
// menu handlers and key binding, most of which just append a line to the log. g_state must exist
// for as long as the popup handler can be called, so the entry point creates it first and
// terminate() frees it last.
void log(const QString& line)
{
    QFile file(qEnvironmentVariable("QVN_TEST_ADDIN_LOG"));
    // Without the environment variable the file name is empty and opening fails, so the line is
    // dropped and the add-in works without a log.
    if (file.open(QIODevice::Append | QIODevice::Text))
        QTextStream(&file) << line << '\n';
}

// Keeps what follows the last slash, so "/tmp/x/Unit1.pas" gives "Unit1.pas" and the log does not
// depend on the test's folder.
QString base(const QString& fileName) { return fileName.section(QLatin1Char('/'), -1); }

class Wizard : public TNotifierObject, public IOTAWizard {
public:
    // Runs when the last shared pointer goes. The add-in keeps only the wizard's index, so this
    // line shows that the host has let go.
    ~Wizard() override { log(QStringLiteral("wizard destroyed")); }
    QString GetIDString() override { return QStringLiteral("Tests.TestAddin"); }
    QString GetName() override { return QStringLiteral("Test add-in"); }
    TWizardState GetState() override { return wsEnabled; }
    void Execute() override {}
};

class IdeNotifier : public TNotifierObject, public IOTAIDENotifier {
public:
    void FileNotification(TOTAFileNotification code, const QString& fileName, bool&) override
    {
        // The code is written as its number: code 1 for Unit1.pas gives "ide 1 Unit1.pas".
        log(QStringLiteral("ide %1 %2").arg(code).arg(base(fileName)));
    }
    void BeforeCompile(const std::shared_ptr<IOTAProject>&, bool&) override {}
    void AfterCompile(bool) override {}
};

// Unlike the other notifiers it is not shared: it lives inside State and the host is given its
// address.
class AddInNotifier : public TIAddInNotifier {
public:
    void FileNotification(TFileNotification code, const QString& fileName, bool& cancel) override
    {
        log(QStringLiteral("addin %1 %2").arg(code).arg(base(fileName)));
        // A file named Refused.pas may not join the project.
        if (code == fnAddedToProject && base(fileName) == QLatin1String("Refused.pas"))
            cancel = true;
    }
    void EventNotification(TEventNotification, bool&) override {}
};

class Binding : public TNotifierObject, public IOTAKeyboardBinding {
public:
    TBindingType GetBindingType() override { return btPartial; }
    QString GetDisplayName() override { return QStringLiteral("Test add-in"); }
    QString GetName() override { return QStringLiteral("Tests.TestAddin"); }
    void BindKeyboard(IOTAKeyBindingServices& services) override
    {
        // No procedure is given for the key; the binding names the menu item instead, and the key
        // press runs that item's click handler.
        services.AddKeyBinding({0x6000 | 'T'}, nullptr, 7, GetName(), QStringLiteral("TestAddinRunItem"));
    }
};

struct State {
    // Here and in the two fields below, -1 stands for not registered.
    int wizard = -1;
    int ideNotifier = -1;
    int binding = -1;
    AddInNotifier addInNotifier;
    // The guarded pointers turn null if the IDE destroys the object first, so terminate() neither
    // touches nor deletes it twice.
    QPointer<vcl::MenuItem> menu;
    QPointer<vcl::PopupMenu> popup;
    QPointer<vcl::Action> toggle;
    // The handler found on the Project Manager's popup, called by the replacement and put back by
    // terminate().
    vcl::Event<void(QObject*)>::Handler keptOnPopup;
};
State* g_state = nullptr;

void terminate()
{
    log(QStringLiteral("terminate"));
    auto wizards = Supports<IOTAWizardServices>(BorlandIDEServices);
    // Index 0 is a valid registration, hence the comparison with zero.
    if (wizards && g_state->wizard >= 0)
        wizards->RemoveWizard(g_state->wizard);
    if (auto services = Supports<IOTAServices>(BorlandIDEServices))
        services->RemoveNotifier(g_state->ideNotifier);
    if (auto keyboard = Supports<IOTAKeyboardServices>(BorlandIDEServices))
        keyboard->RemoveKeyboardBinding(g_state->binding);
    // Has to happen before State is deleted, because the notifier is a member of it.
    if (ToolServices)
        ToolServices->RemoveNotifier(&g_state->addInNotifier);
    // The replacement handler reads g_state, so the old one must be back before g_state is freed.
    if (g_state->popup)
        g_state->popup->OnPopup = g_state->keptOnPopup;
    delete g_state->menu.data();
    delete g_state->toggle.data(); // the bar stays with the IDE
    delete g_state;
    g_state = nullptr;
}

} // namespace

// C linkage and default visibility let the host find the function in the shared library by its
// plain name.
extern "C" __attribute__((visibility("default"))) bool QVNENTRY(const std::shared_ptr<IBorlandIDEServices>&,
                                                               TWizardRegisterProc, TWizardTerminateProc& Terminate)
{
    // Thrown before anything is created or registered, so a refused load leaves nothing to undo.
    if (qEnvironmentVariableIsSet("QVN_TEST_ADDIN_FAIL"))
        throw std::runtime_error("the test add-in was told to fail");
    g_state = new State;
    // Set only once g_state exists, since terminate() uses it without a check.
    Terminate = &terminate;
    log(QStringLiteral("entered"));

    g_state->wizard = Supports<IOTAWizardServices>(BorlandIDEServices)->AddWizard(std::make_shared<Wizard>());
    auto services = Supports<IOTAServices>(BorlandIDEServices);
    g_state->ideNotifier = services->AddNotifier(std::make_shared<IdeNotifier>());
    log(QStringLiteral("product %1 key %2").arg(services->GetProductIdentifier(), services->GetBaseRegistryKey()));
    ToolServices->AddNotifier(&g_state->addInNotifier);

    // A menu right after Tools, with one entry.
    auto nta = Supports<INTAServices>(BorlandIDEServices);
    QMenuBar* bar = nta->GetMainMenu();
    QList<QAction*> top = bar->actions();
    qsizetype tools = -1;
    for (qsizetype i = 0; i < top.size(); ++i)
        if (top[i]->objectName() == QLatin1String("ToolsMenu"))
            tools = i;
    auto* menu = new vcl::MenuItem(bar);
    menu->setObjectName(QStringLiteral("TestAddinMenu"));
    menu->SetCaption(QStringLiteral("T&est"));
    menu->OnClick = [](QObject*) { log(QStringLiteral("menu opened")); };
    auto* run = new vcl::MenuItem(bar);
    run->setObjectName(QStringLiteral("TestAddinRunItem"));
    run->SetCaption(QStringLiteral("&Run Test"));
    run->OnClick = [](QObject*) { log(QStringLiteral("menu item run")); };
    menu->Add(run);
    // Inserts before the entry that follows Tools: with Tools at index 8, before index 9. If Tools
    // is last, value() gives null and the menu is appended; if it is missing, tools is -1 and the
    // menu goes first.
    bar->insertAction(top.value(tools + 1), menu);
    g_state->menu = menu;
    // A tool bar as the standard one, and its toggle among the IDE's View actions.
    if (vcl::ToolBar* standard = nta->ToolBar(QStringLiteral("StandardToolBar"))) {
        QWidget* mainForm = vcl::Application::instance().MainForm();
        auto* bar = qobject_cast<vcl::ToolBar*>(vcl::newOfSameClass(standard, mainForm));
        bar->setObjectName(QStringLiteral("TestAddinToolBar"));
        bar->SetCaption(QStringLiteral("Test"));
        // Shares the standard bar's context menu, so a right click on either bar opens the same
        // one.
        bar->SetPopupMenu(standard->PopupMenu());
        bar->SetParent(mainForm);
        auto* button = new vcl::ToolButton(bar);
        button->setObjectName(QStringLiteral("TestAddinButton"));
        // Borrows an action the IDE already has, so the button needs no handler of its own.
        button->SetAction(nta->GetActionList()->Find(QStringLiteral("HelpAboutCommand")));
        bar->InsertControl(button, -1);
        bar->setVisible(true);
        auto* toggle = new vcl::Action(mainForm);
        toggle->setObjectName(QStringLiteral("ViewTestAddinCommand"));
        toggle->setText(QStringLiteral("T&est"));
        toggle->Category = QStringLiteral("View");
        toggle->setCheckable(true);
        toggle->SetActionList(nta->GetActionList());
        // Looks the bar up by name at each click instead of keeping a pointer, so a bar that no
        // longer exists is simply skipped.
        toggle->OnExecute = [nta](QObject*) {
            if (vcl::ToolBar* found = nta->ToolBar(QStringLiteral("TestAddinToolBar")))
                found->setVisible(!found->isVisible());
        };
        // Takes the check mark from the bar's actual visibility, so it is also right after the bar
        // was hidden some other way. No bar means unchecked.
        toggle->OnUpdate = [nta, toggle](QObject*) {
            vcl::ToolBar* found = nta->ToolBar(QStringLiteral("TestAddinToolBar"));
            toggle->setChecked(found && found->isVisible());
        };
        g_state->toggle = toggle;
    }
    g_state->binding = Supports<IOTAKeyboardServices>(BorlandIDEServices)->AddKeyboardBinding(std::make_shared<Binding>());

    // The Project Manager's popup: the IDE's handler first, then one more entry.
    for (QWidget* form : QApplication::topLevelWidgets()) {
        if (!vcl::isClass(form, QStringLiteral("TProjectManagerForm")))
            continue;
        auto* popup = qobject_cast<vcl::PopupMenu*>(vcl::findComponent(form, QStringLiteral("PopupMenu1")));
        if (!popup)
            continue;
        g_state->popup = popup;
        // Must be read before OnPopup is replaced; afterwards it would yield the new handler,
        // which would then call itself.
        g_state->keptOnPopup = popup->OnPopup.handler();
        popup->OnPopup = [popup](QObject* sender) {
            // The popup may have had no handler before, in which case there is nothing to call
            // first.
            if (g_state->keptOnPopup)
                g_state->keptOnPopup(sender);
            auto* item = new vcl::MenuItem(popup);
            item->setObjectName(QStringLiteral("TestAddinPMItem"));
            item->SetCaption(QStringLiteral("Test add-in entry"));
            popup->Items()->Add(item);
        };
    }
    return true;
}
