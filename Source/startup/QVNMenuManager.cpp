#include "QVNMenuManager.h"

#include "vcl/Menus.h"
#include "ota/ToolsAPI.h"
#include "uQVNConsts.h"
#include "uQVNUtils.h"

#include <QMenuBar>

IQVNMenuManager::~IQVNMenuManager() = default;

TQVNMenuManagerImpl::TQVNMenuManagerImpl()
{
    const auto services = Supports<INTAServices>(BorlandIDEServices);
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

    FMenu = new vcl::MenuItem(mainMenu);
    FMenu->setObjectName(QStringLiteral("QVNMenu"));
    FMenu->SetCaption(QVNConsts()->MenuCaption);
    mainMenu->insertAction(items.value(tools + 1), FMenu);
}

TQVNMenuManagerImpl::~TQVNMenuManagerImpl() { delete FMenu.data(); }
