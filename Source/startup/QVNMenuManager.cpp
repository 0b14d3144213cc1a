#include "QVNMenuManager.h"

#include "IDEHelpers.h"
#include "QVNGlobals.h"
#include "QVNModuleManagerImpl.h"
#include "QVNProjectManagerImpl.h"
#include "uQVNCommands.h"
#include "uQVNConsts.h"
#include "uQVNFactories.h"
#include "uQVNFilesCommands.h"
#include "uQVNProjectCommands.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"
#include "uQVNWebCommands.h"

#include "vcl/Application.h"
#include "vcl/ComCtrls.h"
#include "vcl/Component.h"
#include "vcl/ImageList.h"

#include <QFileInfo>
#include <QMenuBar>
#include <QPainter>

// Outside any namespace, as the resource initialiser must be.
static void InitActionPictures() { Q_INIT_RESOURCE(actions); }

namespace {

// A caption as a hint: no hot-key marker, no "...".
QString HintOf(QString Caption)
{
    Caption.remove(QStringLiteral("..."));
    QString hint;
    for (qsizetype i = 0; i < Caption.size(); ++i) {
        if (Caption[i] == QLatin1Char('&') && i + 1 < Caption.size())
            ++i;
        hint += Caption[i];
    }
    return hint;
}

// The Windows colour value (0x00BBGGRR) of a colour.
unsigned WindowsColor(QRgb Color) { return qRed(Color) | qGreen(Color) << 8 | qBlue(Color) << 16; }

struct TKeywordEntry {
    const char* Name;
    const char* Caption;
    const char* Keyword;
};

const TKeywordEntry KeywordEntries[] = {
    {"QVNMnuArchiveName", "Archive &Name", "Archive"},
    {"QVNMnuFileAuthor", "File &Author", "Author"},
    {"QVNMnuLastCheckInDate", "Last &Check In Date", "Date"},
    {"QVNMnuFileHeader", "File Hea&der", "Header"},
    {"QVNMnuFileHistory", "File &History", "History"},
    {"QVNMnuLastModificationDate", "Last &Modification Date", "Modtime"},
    {"QVNMnuSourceSafeVersion", "SourceSafe &Version", "Revision"},
    {"QVNMnuDateWithoutTime", "Date (Without &Time)", "JustDate"},
    {"QVNMnuStopKeywordExpansion", "Stop &Keyword Expansion", "NoKeywords"},
};

} // namespace

IQVNMenuManager::~IQVNMenuManager() = default;

// ---------------------------------------------------------------- TQVNMenu

struct TQVNMenu::TActionSpec {
    vcl::Action*& Field;
    const char* Name;
    const char* Caption;
    int Image;
    // Null: always enabled, no update handler.
    std::function<bool()> Enabled;
    // The caption an update gives, "%1" the subject; null: unchanged.
    const char* UpdatedCaption;
    TSubject Subject;
    std::function<void()> Execute;
};

TQVNMenu::TQVNMenu()
{
    vcl::setClassName(this, QStringLiteral("TQVNMenu"));
    FFilesCommands = QVNCommandsFactory->CreateFilesCommands();
    FProjectCommands = QVNCommandsFactory->CreateProjectCommands();
    FCommands = QVNCommandsFactory->CreateCommands();
    FWebCommands = QVNCommandsFactory->CreateWebCommands();

    alSourceSafe = new vcl::ActionList(this);
    alSourceSafe->setObjectName(QStringLiteral("alSourceSafe"));
    imglActions = new vcl::ImageList(this);
    imglActions->setObjectName(QStringLiteral("imglActions"));
    InitActionPictures();
    for (int i = 0; i <= 18; ++i)
        imglActions->Add(QPixmap(QStringLiteral(":/actions/%1.png").arg(i, 2, 10, QLatin1Char('0'))));
    MnuSourceSafe = new vcl::PopupMenu(this);
    MnuSourceSafe->setObjectName(QStringLiteral("MnuSourceSafe"));
    MnuSourceSafe->AutoPopup = false;

    CreateActions();
    CreateMenuTree();
    RegisterActions();
    CreateToolBar();
    HookProjectManager();
    ReadHideMenus();
}

TQVNMenu::~TQVNMenu()
{
    if (FPMPopupMenu)
        FPMPopupMenu->OnPopup = FPMOldOnPopup;
    delete FViewAction.data();
    // The actions live in the IDE's list until they go with this module.
    FWebCommands.reset();
    FCommands.reset();
    FProjectCommands.reset();
    FFilesCommands.reset();
}

void TQVNMenu::CreateActions()
{
    using F = TQVNFilesCommands;
    const auto state = [this](std::initializer_list<TQVNCheckOutState> states) {
        return [this, states = QList<TQVNCheckOutState>(states)] { return HasItemInState(states); };
    };
    const auto controlled = [this] { return ProjectControlled(); };
    const auto unbound = [this] { return ProjectUnbound(); };
    const auto controlledItem = [this] { return HasControlledItem(); };
    const auto current = [this](void (F::*command)(bool)) { return [this, command] { OnCurrentItem(command); }; };
    const auto files = [this](uint8_t mode, void (F::*command)(bool)) {
        return [this, mode, command] { OnProjectFiles(mode, command); };
    };
    const QList<TActionSpec> specs = {
        {acGetCurrnetFile, "acGetCurrnetFile", "&Get Current File...", 0, controlledItem, "&Get %1", TSubject::File,
         current(&F::GetCurrentFile)},
        {acCheckoutCurrentFile, "acCheckoutCurrentFile", "Check &Out Current File...", 1,
         state({cosNotCheckedOut, cosCheckedOutByOther}), "Check &Out %1", TSubject::File,
         current(&F::CheckOutCurrentFile)},
        {acCheckInCurrentFile, "acCheckInCurrentFile", "Check &In Current File...", 2, state({cosCheckedOutByMe}),
         "Check &In %1", TSubject::File, current(&F::CheckInCurrentFile)},
        {acUndoCheckoutCurrentFile, "acUndoCheckoutCurrentFile", "&Undo Check Out Current File...", 3,
         state({cosCheckedOutByMe}), "&Undo Check Out %1", TSubject::File, current(&F::UndoCheckOutCurrentFile)},
        {acShowDiff, "acShowDiff", "Show Di&fference...", 12, controlledItem, nullptr, TSubject::None,
         [] {
             std::shared_ptr<IQVNItem> item;
             ModuleManager->GetCurrentEditorItem(item);
             if (item)
                 item->ShowDifferences();
         }},
        {acGetFiles, "acGetFiles", "&Get Latest Version...", 4, controlled, nullptr, TSubject::None,
         files(F::smDefault, &F::GetAllFiles)},
        {acCheckoutFiles, "acCheckoutFiles", "Check &Out...", 5, controlled, nullptr, TSubject::None,
         files(F::smDefault, &F::CheckOutAllFiles)},
        {acCheckInFiles, "acCheckInFiles", "Check &In...", 6, controlled, nullptr, TSubject::None,
         files(F::smDefault, &F::CheckInAllFiles)},
        {acUndoCheckoutFiles, "acUndoCheckoutFiles", "&Undo Check Out...", 7, controlled, nullptr, TSubject::None,
         files(F::smDefault, &F::UndoCheckOutAllFiles)},
        {acGetUpdatedFiles, "acGetUpdatedFiles", "Get U&pdated Files...", 17, controlled, nullptr, TSubject::None,
         files(F::smAll, &F::GetOutdatedFiles)},
        {acCheckInModified, "acCheckInModified", "Check In &Modified Files...", 18, controlled, nullptr,
         TSubject::None, files(F::smAll, &F::CheckInChangedFiles)},
        {acSynchronize, "acSynchronize", "Synchroni&ze Project...", 16, controlled, "Synchroni&ze %1",
         TSubject::Project,
         [this] {
             std::shared_ptr<IQVNItem> item;
             ModuleManager->GetCurrentModuleItem(item);
             FFilesCommands->SetProject(ActiveProject());
             FFilesCommands->SetCurrentItem(item);
             FFilesCommands->SetSelectMode(F::smAll);
             FFilesCommands->Synchronize();
         }},
        {acShowHistory, "acShowHistory", "Show Histor&y...", 13, [this] { return ProjectControlled() || HasControlledItem(); },
         nullptr, TSubject::None,
         [this] {
             const std::shared_ptr<IQVNProject> project = ActiveProject();
             std::shared_ptr<IQVNItem> item;
             ModuleManager->GetCurrentEditorItem(item);
             FFilesCommands->SetProject(project);
             FFilesCommands->SetCurrentItem(item);
             if (project && project->IsControlled())
                 FFilesCommands->ShowProjectHistory(true);
             else
                 FFilesCommands->ShowFileHistory();
         }},
        {acProjectExplorer, "acProjectExplorer", "Project E&xplorer...", -1, nullptr, nullptr, TSubject::None,
         [this] { FProjectCommands->Explorer(ActiveProject()); }},
        {acShare, "acShare", "S&hare...", 15, nullptr, nullptr, TSubject::None,
         [this] { FProjectCommands->Share(ActiveProject()); }},
        {acAddCurrentFile, "acAddCurrentFile", "Add Current File...", 8, state({cosNoItem}), "&Add %1", TSubject::File,
         current(&F::AddCurrentFile)},
        {acAddCurrentProject, "acAddCurrentProject", "Add Current &Project...", -1, unbound, "&Add %1",
         TSubject::Project, [this] { FProjectCommands->AddProject(ActiveProject()); }},
        {acAddFiles, "acAddFiles", "Add &Files...", 9, controlled, nullptr, TSubject::None,
         files(F::smDefault, &F::AddProjectFiles)},
        {acRemoveCurrentFile, "acRemoveCurrentFile", "Remove &Current File...", 10, controlledItem, "&Remove %1",
         TSubject::File, current(&F::RemoveCurrentFile)},
        {acRemoveFiles, "acRemoveFiles", "Remove &Files...", 11, controlled, nullptr, TSubject::None,
         files(F::smDefault, &F::RemoveAllFiles)},
        {acExecSourceSafe, "acExecSourceSafe", "&SourceSafe...", 14, nullptr, nullptr, TSubject::None,
         [this] { FCommands->RunSourceSafeExplorer(ActiveProject()); }},
        {acOptions, "acOptions", "Op&tions...", -1, nullptr, nullptr, TSubject::None, [this] { FCommands->Options(); }},
        {acConnectProjectToSS, "acConnectProjectToSS", "Connect To SourceSafe", -1, unbound,
         "&Connect %1 to Existing Project", TSubject::Project,
         [this] { FProjectCommands->ConnectProject(ActiveProject()); }},
        {acEditCheckInComment, "acEditCheckInComment", "Edit Check In &Comment...", -1, state({cosCheckedOutByMe}),
         "Edit %1 Check In &Comment...", TSubject::File,
         [] { ShowNotAvailableYet(QStringLiteral("Edit Check In Comment")); }},
    };
    for (const TActionSpec& spec : specs) {
        auto* action = new vcl::Action(this);
        spec.Field = action;
        action->setObjectName(QString::fromLatin1(spec.Name));
        action->setText(QString::fromLatin1(spec.Caption));
        action->SetActionList(alSourceSafe);
        const std::function<void()> execute = spec.Execute;
        action->OnExecute = [this, execute](QObject*) { Run(execute); };
        if (!spec.Enabled)
            continue;
        const std::function<bool()> enabled = spec.Enabled;
        const QString updated = spec.UpdatedCaption ? QString::fromLatin1(spec.UpdatedCaption) : QString();
        const TSubject subject = spec.Subject;
        action->OnUpdate = [this, action, enabled, updated, subject](QObject*) {
            CheckCurrentModule();
            action->setEnabled(enabled());
            if (!updated.isEmpty())
                action->setText(updated.arg(Subject(subject)));
        };
    }
    AddPictures(specs);
}

void TQVNMenu::AddPictures(const QList<TActionSpec>& Specs)
{
    // The IDE's pictures are masked bitmaps: each goes in on the colour of
    // its bottom-right pixel, which the picture leaves empty.
    const auto services = TIDE::NTAServices();
    for (const TActionSpec& spec : Specs) {
        if (spec.Image < 0)
            continue;
        QPixmap bitmap(imglActions->Width(), imglActions->Height());
        bitmap.fill(Qt::magenta);
        QPainter painter(&bitmap);
        painter.drawPixmap(0, 0, imglActions->GetBitmap(spec.Image));
        painter.end();
        const QRgb mask = bitmap.toImage().pixel(15, 15);
        spec.Field->SetImageIndex(services->AddMasked(bitmap, WindowsColor(mask)));
    }
    acAddCurrentProject->SetImageIndex(acAddCurrentFile->ImageIndex());
}

vcl::MenuItem* TQVNMenu::Item(vcl::MenuItem* Parent, const char* Name, const QString& Caption)
{
    auto* item = new vcl::MenuItem(this);
    item->setObjectName(QString::fromLatin1(Name));
    item->SetCaption(Caption);
    Parent->Add(item);
    return item;
}

vcl::MenuItem* TQVNMenu::Item(vcl::MenuItem* Parent, const char* Name, vcl::Action* Action)
{
    vcl::MenuItem* item = Item(Parent, Name, Action->text());
    item->SetAction(Action);
    return item;
}

void TQVNMenu::Separator(vcl::MenuItem* Parent, const char* Name) { Item(Parent, Name, QStringLiteral("-")); }

void TQVNMenu::CreateMenuTree()
{
    vcl::MenuItem* root = MnuSourceSafe->Items();
    const auto clicked = [](vcl::MenuItem* item, std::function<void()> run) {
        item->OnClick = [run](QObject*) { run(); };
    };
    Item(root, "QVNMnuGetCurrentFile", acGetCurrnetFile);
    Item(root, "QVNMnuCheckOutCurrentFile", acCheckoutCurrentFile);
    Item(root, "QVNMnuCheckInCurrentFile", acCheckInCurrentFile);
    Item(root, "QVNMnuUndoCheckOutCurrentFile", acUndoCheckoutCurrentFile);
    Separator(root, "QVNMnuSep6");
    Item(root, "QVNMnuShowDifference", acShowDiff);
    Item(root, "QVNMnuCheckInComment", acEditCheckInComment);
    Separator(root, "QVNMnuSep5");
    vcl::MenuItem* files = Item(root, "QVNMnuFiles", QStringLiteral("Fi&les"));
    Item(files, "QVNMnuGetLatestVersion", acGetFiles);
    Item(files, "QVNMnuCheckOut", acCheckoutFiles);
    Item(files, "QVNMnuCheckIn", acCheckInFiles);
    Item(files, "QVNMnuUndoCheckOut", acUndoCheckoutFiles);
    Separator(files, "N2");
    Item(files, "QVNMnuGetUpdatesFiles", acGetUpdatedFiles);
    Item(files, "QVNMnuCheckInModifiedFiles", acCheckInModified);
    Item(root, "QVNMnuSynchronizeProject", acSynchronize);
    Separator(root, "QVNMnuSep2");
    Item(root, "QVNMnuShowHistory", acShowHistory);
    Item(root, "QVNMnuProjectExplorer", acProjectExplorer);
    Item(root, "QVNMnuShare", acShare);
    vcl::MenuItem* keywords = Item(root, "QVNMnuInsertSourceSafeKeyword", QStringLiteral("Insert SourceSafe &Keyword"));
    for (const TKeywordEntry& entry : KeywordEntries) {
        const QString keyword = QString::fromLatin1(entry.Keyword);
        clicked(Item(keywords, entry.Name, QString::fromLatin1(entry.Caption)), [this, keyword] {
            Run([this, keyword] {
                std::shared_ptr<IQVNItem> item;
                ModuleManager->GetTopBufferItem(item);
                FFilesCommands->SetCurrentItem(item);
                FFilesCommands->InsertKeyword(keyword);
            });
        });
    }
    Separator(root, "QVNMnuSep3");
    vcl::MenuItem* add = Item(root, "QVNMnuAdd", QStringLiteral("&Add To SourceSafe"));
    Item(add, "QVNMnuAddCurrentFile", acAddCurrentFile);
    Item(add, "QVNMnuAddFiles", acAddFiles);
    Separator(add, "QVNMnuSep1");
    Item(add, "QVNMnuConnect", acConnectProjectToSS);
    vcl::MenuItem* remove = Item(root, "QVNMnuRemove", QStringLiteral("&Remove From SourceSafe"));
    Item(remove, "QVNMnuRemoveCurrenFile", acRemoveCurrentFile);
    Item(remove, "QVNMnuRemoveFiles", acRemoveFiles);
    Separator(root, "QVNMnuSep4");
    Item(root, "QVNMnuExecuteSourceSafe", acExecSourceSafe);
    Item(root, "QVNMnuOptions", acOptions);
    vcl::MenuItem* web = Item(root, "QVNMnuWeb", QStringLiteral("&Web"));
    clicked(Item(web, "QVNMnuCheckUpdates", QStringLiteral("Check &Updates...")),
            [this] { Run([this] { FWebCommands->CheckUpdates(false); }); });
    clicked(Item(web, "QVNMnuWebSite", QStringLiteral("Quorvane Web &Site...")),
            [this] { Run([] { ShowNotAvailableYet(QStringLiteral("Quorvane Web Site")); }); });
    clicked(Item(web, "QVNMnuJoinList", QStringLiteral("&Join Our Mailing List...")),
            [this] { Run([] { TQVNWebCommands::JoinMailingList(); }); });
    clicked(Item(web, "QVNMnuSubmitSuggestion", QStringLiteral("Submit A Feature Su&ggestion...")),
            [this] { Run([] { ShowNotAvailableYet(QStringLiteral("Submit A Feature Suggestion")); }); });
    clicked(Item(web, "QVNMnuReportBug", QStringLiteral("Report A &Bug...")),
            [this] { Run([] { ShowNotAvailableYet(QStringLiteral("Report A Bug")); }); });
    vcl::MenuItem* help = Item(root, "QVNMnuHelp", QStringLiteral("&Help"));
    clicked(Item(help, "QVNMnuHelpContents", QStringLiteral("&Contents...")),
            [this] { Run([this] { FCommands->HelpContents(); }); });
    clicked(Item(help, "QVNMnuHelpAbout", QStringLiteral("&About...")), [this] { Run([this] { FCommands->ShowAbout(); }); });
}

void TQVNMenu::RegisterActions()
{
    vcl::ActionList* ideActions = TIDE::NTAServices()->GetActionList();
    const QList<vcl::Action*> actions = alSourceSafe->Actions();
    for (auto it = actions.crbegin(); it != actions.crend(); ++it) {
        vcl::Action* action = *it;
        action->SetActionList(ideActions);
        action->Category = QStringLiteral("SourceSafe");
        action->SetHint(HintOf(action->text()));
    }
}

void TQVNMenu::CreateToolBar()
{
    const auto services = TIDE::NTAServices();
    vcl::ToolBar* standard = services->ToolBar(QStringLiteral("StandardToolBar"));
    QWidget* mainForm = vcl::Application::instance().MainForm();
    if (!standard || !mainForm)
        return;
    auto* bar = qobject_cast<vcl::ToolBar*>(vcl::newOfSameClass(standard, mainForm));
    if (!bar)
        return;
    bar->setObjectName(QStringLiteral("SourceSafeToolBar"));
    bar->SetCaption(QStringLiteral("SourceSafe"));
    bar->OnGetSiteInfo = standard->OnGetSiteInfo.handler();
    bar->Constraints.MinHeight = standard->Constraints.MinHeight;
    bar->Constraints.MaxHeight = standard->Constraints.MaxHeight;
    bar->ApplyConstraints();
    bar->DockSite = standard->DockSite;
    bar->DragKind = standard->DragKind;
    bar->DragMode = standard->DragMode;
    bar->SetImages(standard->Images());
    bar->SetPopupMenu(standard->PopupMenu());
    bar->OnStartDock = standard->OnStartDock.handler();
    bar->OnEndDock = standard->OnEndDock.handler();
    bar->ShowHint = standard->ShowHint;
    bar->SetShowCaptions(standard->ShowCaptions());
    bar->SetParent(standard->parentWidget());
    bar->setVisible(true);
    for (vcl::Action* action : {acUndoCheckoutCurrentFile, acCheckInCurrentFile, acCheckoutCurrentFile, acGetCurrnetFile}) {
        auto* button = new vcl::ToolButton(bar);
        button->SetAction(action);
        bar->InsertControl(button, 0);
    }

    auto* viewStandard = qobject_cast<vcl::Action*>(vcl::findComponent(mainForm, QStringLiteral("ViewStandardCommand")));
    if (!viewStandard)
        return;
    auto* view = new vcl::Action(mainForm);
    view->setObjectName(QStringLiteral("ViewSourceSafeCommand"));
    view->setText(QStringLiteral("SourceSa&fe"));
    view->Category = QStringLiteral("View");
    view->setCheckable(true);
    view->SetActionList(viewStandard->GetActionList());
    view->OnExecute = [](QObject*) {
        if (vcl::ToolBar* found = TIDE::NTAServices()->ToolBar(QStringLiteral("SourceSafeToolBar")))
            found->setVisible(!found->isVisible());
    };
    view->OnUpdate = [view](QObject*) {
        vcl::ToolBar* found = TIDE::NTAServices()->ToolBar(QStringLiteral("SourceSafeToolBar"));
        view->setChecked(found && found->isVisible());
    };
    FViewAction = view;
}

void TQVNMenu::HookProjectManager()
{
    QWidget* form = nullptr;
    for (QWidget* candidate : vcl::Application::Forms())
        if (vcl::isClass(candidate, QStringLiteral("TProjectManagerForm"))) {
            form = candidate;
            break;
        }
    if (!form)
        return;
    for (QObject* component : vcl::components(form)) {
        if (!FPMStatusBar)
            FPMStatusBar = qobject_cast<vcl::StatusBar*>(component);
        auto* popup = qobject_cast<vcl::PopupMenu*>(component);
        if (popup && !FPMPopupMenu && popup->objectName().compare(QLatin1String("PopupMenu1"), Qt::CaseInsensitive) == 0) {
            FPMPopupMenu = popup;
            FPMOldOnPopup = popup->OnPopup.handler();
            popup->OnPopup = [this](QObject* sender) { ProjectManagerPopup(sender); };
        }
        if (FPMStatusBar && FPMPopupMenu)
            break;
    }
}

void TQVNMenu::ProjectManagerPopup(QObject* Sender)
{
    if (FPMOldOnPopup)
        FPMOldOnPopup(Sender);
    if (!FPMStatusBar || !FPMPopupMenu)
        return;
    const QString fileName = FPMStatusBar->SimpleText();
    if (fileName.isEmpty())
        return;
    std::shared_ptr<IQVNItem> item;
    ModuleManager->GetModuleItem(fileName, item);
    if (!item || !item->Exists())
        return;
    using F = TQVNFilesCommands;
    auto* menu = new vcl::MenuItem(FPMPopupMenu);
    menu->setObjectName(QStringLiteral("QVNMnuPMSep1"));
    menu->SetCaption(QStringLiteral("-"));
    const struct {
        const char* Name;
        const char* Caption;
        void (F::*Command)(bool);
    } entries[] = {
        {"QVNMnuPMGetLatest", "&Get Latest Version...", &F::GetCurrentFile},
        {"QVNMnuPMCheckOut", "Check &Out...", &F::CheckOutCurrentFile},
        {"QVNMnuPMCheckIn", "Check &In...", &F::CheckInCurrentFile},
        {"QVNMnuPMUndoCheckOut", "&Undo Check Out...", &F::UndoCheckOutCurrentFile},
    };
    QList<vcl::MenuItem*> items{menu};
    for (const auto& entry : entries) {
        auto* pmItem = new vcl::MenuItem(FPMPopupMenu);
        pmItem->setObjectName(QString::fromLatin1(entry.Name));
        pmItem->SetCaption(QString::fromLatin1(entry.Caption));
        const auto command = entry.Command;
        pmItem->OnClick = [this, command](QObject*) { ProjectManagerCommand(command); };
        items.append(pmItem);
    }
    const bool mine = item->GetCheckOutState() == cosCheckedOutByMe;
    items[2]->setEnabled(!mine);
    items[3]->setEnabled(mine);
    items[4]->setEnabled(mine);
    for (vcl::MenuItem* added : items)
        FPMPopupMenu->Items()->Add(added);
}

void TQVNMenu::ProjectManagerCommand(void (TQVNFilesCommands::*Command)(bool))
{
    Run([this, Command] {
        std::shared_ptr<IQVNItem> item;
        ModuleManager->GetModuleItem(FPMStatusBar ? FPMStatusBar->SimpleText() : QString(), item);
        FFilesCommands->SetProject(ActiveProject());
        FFilesCommands->SetCurrentItem(item);
        (FFilesCommands.get()->*Command)(true);
    });
}

void TQVNMenu::ReadHideMenus() { FHideMenus = QVNRegFactory->CreateRegOptions()->GetHideMenus(); }

// ---------------------------------------------------------------- state

void TQVNMenu::ForgetState()
{
    FProjectNameKnown = false;
    FItemKnown = false;
    FProjectControlledKnown = false;
}

void TQVNMenu::CheckCurrentModule()
{
    const QString moduleFileName = TIDEHelper::GetCurrentModuleFileName();
    if (moduleFileName == FModuleFileName)
        return;
    FModuleFileName = moduleFileName;
    FFileName = QFileInfo(moduleFileName).fileName();
    ForgetState();
}

void TQVNMenu::KnowItem()
{
    if (FItemKnown)
        return;
    std::shared_ptr<IQVNItem> item;
    ModuleManager->GetCurrentModuleItem(item);
    FHasItem = item != nullptr;
    FState = item ? item->GetCheckOutState() : cosNoItem;
    FItemKnown = true;
}

bool TQVNMenu::HasItemInState(const QList<TQVNCheckOutState>& States)
{
    KnowItem();
    return FHasItem && States.contains(FState);
}

bool TQVNMenu::HasControlledItem()
{
    return HasItemInState({cosNotCheckedOut, cosCheckedOutByOther, cosCheckedOutByMe});
}

bool TQVNMenu::ProjectControlled()
{
    if (!FProjectControlledKnown) {
        const std::shared_ptr<IQVNProject> project = ActiveProject();
        FProjectControlled = project && project->IsControlled();
        FProjectControlledKnown = true;
    }
    return FProjectControlled;
}

QString TQVNMenu::ProjectName()
{
    if (!FProjectNameKnown) {
        FProjectName = QFileInfo(TIDEHelper::GetActiveProjectFileName()).completeBaseName();
        FProjectNameKnown = true;
    }
    return FProjectName;
}

bool TQVNMenu::ProjectUnbound() { return !ProjectName().isEmpty() && !ProjectControlled(); }

QString TQVNMenu::Subject(TSubject Which)
{
    switch (Which) {
    case TSubject::File:
        return FFileName.isEmpty() ? QStringLiteral("Current File") : FFileName;
    case TSubject::Project:
        return ProjectName().isEmpty() ? QStringLiteral("Current Project") : ProjectName();
    case TSubject::None:
        break;
    }
    return QString();
}

// ---------------------------------------------------------------- opening the menu

void TQVNMenu::MenuOpening()
{
    ForgetState();
    vcl::MenuItem* root = MnuSourceSafe->Items();
    const auto find = [root](const char* name) {
        vcl::MenuItem* item = vcl::findMenuItem(root, QString::fromLatin1(name));
        if (!item)
            throw EAssertionFailed(QStringLiteral("Assertion failure"));
        return item;
    };
    acAddCurrentProject->Update();
    find("QVNMnuAddCurrentFile")->SetAction(acAddCurrentProject->isEnabled() ? acAddCurrentProject : acAddCurrentFile);
    acConnectProjectToSS->Update();
    find("QVNMnuConnect")->SetAction(acConnectProjectToSS);
    find("QVNMnuFiles")->setEnabled(ProjectControlled());

    bool editable = false;
    if (const auto editors = TIDE::EditorServices())
        if (const auto buffer = editors->TopBuffer())
            editable = buffer->GetTopView() && !buffer->GetIsReadOnly();
    find("QVNMnuInsertSourceSafeKeyword")->setEnabled(editable);

    for (const char* name : {"QVNMnuGetCurrentFile", "QVNMnuCheckOutCurrentFile", "QVNMnuCheckInCurrentFile",
                             "QVNMnuUndoCheckOutCurrentFile", "QVNMnuShowDifference", "QVNMnuConnect",
                             "QVNMnuCheckInComment"}) {
        vcl::MenuItem* item = find(name);
        vcl::Action* action = item->GetAction();
        if (!action)
            throw EAssertionFailed(QStringLiteral("Assertion failure"));
        action->Update();
        item->SetVisible(!FHideMenus || action->isEnabled());
    }
}

// ---------------------------------------------------------------- commands

void TQVNMenu::Run(const std::function<void()>& Command)
{
    struct TForget {
        TQVNMenu* Menu;
        ~TForget() { Menu->ForgetState(); }
    } forget{this};
    Command();
}

std::shared_ptr<IQVNProject> TQVNMenu::ActiveProject()
{
    std::shared_ptr<IQVNProject> project;
    ProjectManager->GetActiveProject(project);
    return project;
}

void TQVNMenu::OnCurrentItem(void (TQVNFilesCommands::*Command)(bool))
{
    std::shared_ptr<IQVNItem> item;
    ModuleManager->GetCurrentModuleItem(item);
    FFilesCommands->SetProject(ActiveProject());
    FFilesCommands->SetCurrentItem(item);
    (FFilesCommands.get()->*Command)(true);
}

void TQVNMenu::OnProjectFiles(uint8_t SelectMode, void (TQVNFilesCommands::*Command)(bool))
{
    FFilesCommands->SetProject(ActiveProject());
    FFilesCommands->SetSelectMode(SelectMode);
    (FFilesCommands.get()->*Command)(true);
}

// ---------------------------------------------------------------- keyboard

void TQVNMenuKeyboards::BindKeyboard(IOTAKeyBindingServices& BindingServices)
{
    const auto options = QVNRegFactory->CreateRegOptions();
    const std::function<void(const vcl::MenuItem*)> walk = [&](const vcl::MenuItem* parent) {
        for (int i = 0; i < parent->Count(); ++i) {
            const vcl::MenuItem* item = parent->Items(i);
            if (item->Count() > 0) {
                walk(item);
                continue;
            }
            if (item->Caption() == QLatin1String("-"))
                continue;
            const auto shortCut = static_cast<TShortCut>(options->GetShortCut(item->objectName()) & 0xFFFF);
            if (shortCut != 0)
                BindingServices.AddKeyBinding({shortCut}, nullptr, kfImplicitShift | kfImplicitModifier | kfImplicitKeypad,
                                              GetName(), item->objectName());
        }
    };
    walk(FMenu->MnuSourceSafe->Items());
}

// ---------------------------------------------------------------- TQVNMenuManagerImpl

TQVNMenuManagerImpl::TQVNMenuManagerImpl()
{
    FMenu = std::make_unique<TQVNMenu>();
    const auto services = TIDE::NTAServices();
    QMenuBar* mainMenu = services ? services->GetMainMenu() : nullptr;
    if (!mainMenu)
        throw EAssertionFailed(QStringLiteral("Assertion failure"));
    const QList<QAction*> items = mainMenu->actions();
    qsizetype tools = -1;
    for (qsizetype i = 0; i < items.size() && tools < 0; ++i)
        if (items[i]->objectName() == QLatin1String("ToolsMenu"))
            tools = i;
    if (tools < 0)
        throw EAssertionFailed(QStringLiteral("Assertion failure"));

    vcl::MenuItem* root = FMenu->MnuSourceSafe->Items();
    root->SetCaption(QVNConsts()->MenuCaption);
    root->setObjectName(QStringLiteral("QVNMenu"));
    TQVNMenu* menu = FMenu.get();
    root->OnClick = [menu](QObject*) { menu->MenuOpening(); };
    mainMenu->insertAction(items.value(tools + 1), root);
    AddBinding();
}

TQVNMenuManagerImpl::~TQVNMenuManagerImpl() { RemoveBinding(); }

void TQVNMenuManagerImpl::AddBinding()
{
    if (const auto keyboards = Supports<IOTAKeyboardServices>(BorlandIDEServices))
        FBindingIndex = keyboards->AddKeyboardBinding(std::make_shared<TQVNMenuKeyboards>(FMenu.get()));
}

void TQVNMenuManagerImpl::RemoveBinding()
{
    if (FBindingIndex == -1)
        return;
    if (const auto keyboards = Supports<IOTAKeyboardServices>(BorlandIDEServices))
        keyboards->RemoveKeyboardBinding(FBindingIndex);
    FBindingIndex = -1;
}

void TQVNMenuManagerImpl::ReloadSettings() { FMenu->ReadHideMenus(); }

void TQVNMenuManagerImpl::ReloadShortcuts()
{
    RemoveBinding();
    AddBinding();
}

void TQVNMenuManagerImpl::ResetState() { FMenu->ForgetState(); }
