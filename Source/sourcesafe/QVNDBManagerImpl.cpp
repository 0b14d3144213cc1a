/*
 * Finds SourceSafe items by path and keeps the sessions those look-ups run in. A path is resolved
 * child by child from a root project that is refetched periodically, with parent projects
 * optionally cached, and a SourceSafe error reads as a missing item. The manager logs on when a
 * database is first asked for, then hands out the same session object by its position. Sessions
 * and their path keys sit in two parallel lists that only grow, so a position stays valid.
 * Whatever hands out a session through GetDatabaseAt also makes it current.
 */
#include "QVNDBManagerImpl.h"

#include "vcl/ModalRunner.h"
#include "QVNOfflineDB.h"
#include "QVNVssUtils.h"
#include "SourceSafeTypeLib_TLB.h"
#include "uFrmSelectDB.h"
#include "uQVNFactory.h"
#include "uQVNFormFactory.h"
#include "uQVNLogin.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include <QFileInfo>

namespace {

const QString RootSpec = QStringLiteral("$/");

// The item, or null when SourceSafe has none (or can not be asked).
std::shared_ptr<IVSSItem> itemWithoutRaising(const std::shared_ptr<IVSSDatabase>& database, const QString& spec,
                                             bool deleted)
{
    if (!database)
        return nullptr;
    // Only VSSError becomes null; other exceptions still reach the caller.
    try {
        return database->VSSItem(spec.toStdString(), deleted);
    } catch (const VSSError&) {
        return nullptr;
    }
}

// The live child Name of Project, or null.
std::shared_ptr<IVSSItem> childWithoutRaising(const std::shared_ptr<IVSSItem>& project, const QString& name)
{
    // Lets a failed parent look-up pass straight through as a missing child.
    if (!project)
        return nullptr;
    try {
        return project->Items(false)->Item(name.toStdString());
    } catch (const VSSError&) {
        return nullptr;
    }
}

// "$/" and "$" name the root; any other path loses a trailing "/".
QString withoutTrailingSlash(const QString& spec)
{
    return spec == RootSpec ? QStringLiteral("$") : RemoveTrailingSlash(spec);
}

} // namespace

// ---------------------------------------------------------------- TQVNDatabaseImpl

TQVNDatabaseImpl::TQVNDatabaseImpl(bool CacheItems)
    : FCacheItems(CacheItems)
{
}

void TQVNDatabaseImpl::Attach(std::shared_ptr<IVSSDatabase> Database, const QString& Password)
{
    FDatabase = std::move(Database);
    FPassword = Password;
    // Reads the member, since the parameter has just been moved from.
    FIniPath = FDatabase ? QString::fromStdString(FDatabase->SrcSafeIni()) : QString();
    FOffline = IsOfflineDatabase(FDatabase);
    // Items of an earlier database object must not be served for this one.
    FRoot.reset();
    FRootCalls = 0;
    FProjectCache.Clear();
}

QString TQVNDatabaseImpl::GetIniPath()
{
    return FDatabase ? QString::fromStdString(FDatabase->SrcSafeIni()) : QString();
}

QString TQVNDatabaseImpl::GetUserName()
{
    return FDatabase ? QString::fromStdString(FDatabase->UserName()) : QString();
}

std::shared_ptr<IVSSDatabase> TQVNDatabaseImpl::GetVSSDatabase() { return FDatabase; }

bool TQVNDatabaseImpl::IsOnline() { return FDatabase && !FOffline; }

std::shared_ptr<IVSSItem> TQVNDatabaseImpl::GetRootProject()
{
    // A missing root is asked for again on each call; a found one is kept until the counter wraps
    // to 0. If RootCallsPerFetch were 3, calls 1 and 4 would fetch and calls 2 and 3 would reuse
    // the root.
    if (!FRoot || FRootCalls == 0)
        FRoot = itemWithoutRaising(FDatabase, RootSpec, false);
    FRootCalls = (FRootCalls + 1) % RootCallsPerFetch;
    return FRoot;
}

QString TQVNDatabaseImpl::GetPassword() { return FPassword; }

std::shared_ptr<IVSSItem> TQVNDatabaseImpl::GetVSSItem(const QString& Spec, bool Deleted)
{
    // The cache path handles live items only, so a request for a deleted one bypasses it.
    if (!FCacheItems || Deleted)
        return PlainLookup(Spec, Deleted);
    return CachedLookup(Spec);
}

std::shared_ptr<IVSSItem> TQVNDatabaseImpl::PlainLookup(const QString& Spec, bool Deleted)
{
    // A deleted item is asked for by its full path, because the walk below sees live children
    // only.
    if (Deleted)
        return itemWithoutRaising(FDatabase, Spec, true);
    const QString spec = withoutTrailingSlash(Spec);
    if (spec == QLatin1String("$"))
        return GetRootProject();
    // Ends the recursion for a path that does not start at the root: with no slash left there is
    // no parent to split off.
    if (!spec.contains(QLatin1Char('/')))
        return nullptr;
    QString parent, name;
    SplitSpec(spec, parent, name);
    // Recurses up to the root, then descends one name at a time: "$/a/b" finds the root, then "a"
    // in it, then "b" in that. A null at any level makes the whole result null.
    return childWithoutRaising(PlainLookup(parent, false), name);
}

std::shared_ptr<IVSSItem> TQVNDatabaseImpl::CachedLookup(const QString& Spec)
{
    const QString spec = withoutTrailingSlash(Spec);
    if (spec == QLatin1String("$") || !spec.contains(QLatin1Char('/')))
        return PlainLookup(spec, false);
    QString parent, name;
    SplitSpec(spec, parent, name);
    // Only the parent project comes from the cache; the child itself is requested anew each time.
    // For "$/a/b/c" the project "$/a/b" may be served from it, while "c" is looked up in that
    // project.
    return childWithoutRaising(ProjectOf(parent), name);
}

std::shared_ptr<IVSSItem> TQVNDatabaseImpl::ProjectOf(const QString& Parent)
{
    if (auto project = FProjectCache.Serve(Parent))
        return project;
    auto project = PlainLookup(Parent, false);
    // A failed look-up is not stored, so the next request tries again.
    if (!project)
        return nullptr;
    FProjectCache.Store(Parent, project);
    // The look-up that fetched it is its first use.
    return FProjectCache.Serve(Parent);
}

// ---------------------------------------------------------------- TQVNDBManagerImpl

TQVNDBManagerImpl::TQVNDBManagerImpl()
    : FVSSReg(QVNRegFactory->CreateRegVSS())
    , FCacheItems(QVNRegFactory->CreateRegOptions()->GetProjectCache())
{
}

TQVNDBManagerImpl::~TQVNDBManagerImpl() = default;

// Returns the session's position, or -1 when the logon gives no database. It does not make the
// session current; callers do that through GetDatabaseAt.
int TQVNDBManagerImpl::OpenSession(const QString& IniPath, bool Interactive)
{
    QString password;
    std::shared_ptr<IVSSDatabase> database;
    {
        const auto login = QVNFactory->CreateLogin();
        if (Interactive)
            login->LogOn(IniPath, password, database);
        else
            login->LogOnSilently(IniPath, password, database);
    }
    if (!database)
        return -1;
    // The same database reached under another name: never a second session.
    const auto existing = FIniPaths.indexOf(QVNPathKey(QString::fromStdString(database->SrcSafeIni())));
    // The comparison uses the path the opened database reports, not the one requested. On a match
    // the new connection and password are dropped and the earlier session is kept.
    if (existing >= 0)
        return static_cast<int>(existing);
    auto session = std::make_shared<TQVNDatabaseImpl>(FCacheItems);
    session->Attach(database, password);
    FSessions.append(session);
    // Appended together with the session, so one index serves both lists.
    FIniPaths.append(QVNPathKey(session->GetIniPath()));
    return static_cast<int>(FSessions.size()) - 1;
}

void TQVNDBManagerImpl::GetDatabase(const QString& IniPath, std::shared_ptr<IQVNDatabase>& Database)
{
    if (IniPath.isEmpty())
        throw EAssertionFailed(QStringLiteral("A database is asked for without its ini path"));
    // A known path is answered without a new logon.
    int index = static_cast<int>(FIniPaths.indexOf(QVNPathKey(IniPath)));
    if (index < 0)
        index = OpenSession(IniPath, true);
    if (index < 0) {
        Database.reset();
        return;
    }
    GetDatabaseAt(index, Database);
}

void TQVNDBManagerImpl::GetDatabaseAt(int Index, std::shared_ptr<IQVNDatabase>& Database)
{
    if (Index < 0 || Index >= FSessions.size())
        throw EAssertionFailed(QStringLiteral("No session %1").arg(Index));
    Database = FSessions[Index];
    // The registry is written only when the current session changes, not on each request.
    if (Index != FCurrent) {
        FCurrent = Index;
        FVSSReg->SetCurrentDatabase(Database->GetIniPath(), TRegVSS::TWriteFailure::ShowMessage);
    }
}

void TQVNDBManagerImpl::GetCurrentDatabase(std::shared_ptr<IQVNDatabase>& Database)
{
    if (!FSessions.isEmpty()) {
        Database = FSessions[FCurrent];
        return;
    }
    Database.reset();
    // With no session yet, the registry's current database is tried with a silent logon. An empty
    // name, a missing ini file or a failed logon leaves Database null, which leads to the
    // selection dialog.
    if (FVSSReg->DatabaseCount() > 0) {
        const QString name = FVSSReg->GetCurrentDatabaseName();
        const QString iniPath = FVSSReg->GetDatabaseIniPath(name);
        if (!name.isEmpty() && QFileInfo(iniPath).isFile()) {
            const int index = OpenSession(iniPath, false);
            if (index >= 0)
                GetDatabaseAt(index, Database);
        }
    }
    if (!Database)
        SelectDatabase(Database);
}

void TQVNDBManagerImpl::GetDatabaseByName(const QString& Name, std::shared_ptr<IQVNDatabase>& Database)
{
    GetDatabase(FVSSReg->GetDatabaseIniPath(Name), Database);
}

bool TQVNDBManagerImpl::IsLoggedOn(const QString& IniPath)
{
    // An offline session counts as logged on too.
    return FIniPaths.contains(QVNPathKey(IniPath));
}

// Unlike GetDatabase, neither logs on nor changes the current session, so the selection dialog can
// use it as a plain query.
std::shared_ptr<IQVNDatabase> TQVNDBManagerImpl::FindSession(const QString& IniPath) const
{
    const auto index = FIniPaths.indexOf(QVNPathKey(IniPath));
    return index < 0 ? nullptr : FSessions[index];
}

void TQVNDBManagerImpl::GetOnlineDatabase(std::shared_ptr<IQVNDatabase>& Database)
{
    // Taken before GetCurrentDatabase, which may itself open a session or show the dialog when
    // there are none. Read afterwards, it could lead to a second dialog straight after the first.
    const bool hadSessions = !FSessions.isEmpty();
    GetCurrentDatabase(Database);
    if (Database && Database->IsOnline())
        return;
    for (int i = 0; i < FSessions.size(); ++i) {
        // Trying a session makes it current, so the online one found here is already the current
        // one on return.
        GetDatabaseAt(i, Database);
        if (Database->IsOnline())
            return;
    }
    if (hadSessions) {
        SelectDatabase(Database);
        if (Database && Database->IsOnline())
            return;
    }
    // The caller is not left holding an offline session when the exception arrives.
    Database.reset();
    throw EAbort();
}

// Database stays null when the dialog is cancelled.
void TQVNDBManagerImpl::SelectDatabase(std::shared_ptr<IQVNDatabase>& Database)
{
    Database.reset();
    QString iniPath;
    bool offline = false;
    {
        const std::unique_ptr<TFrmSelectDB> form(
            QVNFormFactory->CreateSelectDatabase([this](const QString& path) { return FindSession(path); }));
        if (vcl::showModal(form.get()) != vcl::mrOk)
            return;
        iniPath = form->GetIniPath();
        offline = form->GetOffline();
    }
    const auto index = FIniPaths.indexOf(QVNPathKey(iniPath));
    if (offline && index >= 0) {
        QString password;
        std::shared_ptr<IVSSDatabase> database;
        QVNFactory->CreateLogin()->LogOn(iniPath, password, database);
        // The new connection goes into the existing session object, so those already holding it
        // see the change and its index stays the same.
        FSessions[index]->Attach(database, password);
        Database = FSessions[index];
        return;
    }
    GetDatabase(iniPath, Database);
    // GetDatabaseAt skips its registry write for a session that was already current; this one
    // records the choice regardless.
    FVSSReg->SetCurrentDatabase(iniPath, TRegVSS::TWriteFailure::ShowMessage);
}
