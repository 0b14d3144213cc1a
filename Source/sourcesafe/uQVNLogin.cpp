#include "uQVNLogin.h"

#include "vcl/Application.h"
#include "vcl/ModalRunner.h"
#include "vcl/Prompts.h"
#include "QVNOfflineDB.h"
#include "SourceSafeTypeLib_TLB.h"
#include "uFrmLogin.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace {

const QString LibraryFileName = QStringLiteral("SSAPI.DLL");

class ERegisterFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace

TQVNLogin::~TQVNLogin() = default;

std::shared_ptr<IVSSDatabase> TQVNLogin::TryOpen(const QString& IniPath, const QString& User, const QString& Password)
{
    try {
        auto database = CoVSSDatabase::Create();
        database->Open(IniPath.toStdString(), User.toStdString(), Password.toStdString());
        return database;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool TQVNLogin::LogOnSilently(const QString& IniPath, QString& Password, std::shared_ptr<IVSSDatabase>& Database)
{
    Database.reset();
    try {
        const auto user = QVNRegFactory->CreateRegUser();
        const QString userName = user->GetUserName(IniPath);
        const QString password = user->GetPassword(IniPath);
        EnsureLibrary();
        Database = TryOpen(IniPath, userName, password);
        if (Database) {
            Password = password;
            return true;
        }
        const QString envUser = GetEnv(QStringLiteral("SSUSER"));
        if (!envUser.isEmpty()) {
            const QString envPassword = GetEnv(QStringLiteral("SSPWD"));
            Database = TryOpen(IniPath, envUser, envPassword);
            if (Database) {
                Password = envPassword;
                return true;
            }
        }
    } catch (const std::exception&) {
        // The silent abort of EnsureLibrary included: the caller goes on to the dialog.
    }
    Database.reset();
    return false;
}

void TQVNLogin::LogOn(const QString& IniPath, QString& Password, std::shared_ptr<IVSSDatabase>& Database)
{
    if (LogOnSilently(IniPath, Password, Database))
        return;
    const auto user = QVNRegFactory->CreateRegUser();
    const QString storedUser = user->GetUserName(IniPath);
    {
        const std::unique_ptr<TFrmLogin> form(TQVNForm::Create<TFrmLogin>());
        form->SetUserName(storedUser);
        form->SetIniPath(IniPath);
        if (vcl::showModal(form.get()) == vcl::mrOk && form->GetDatabase()) {
            Database = form->GetDatabase();
            Password = form->GetPassword();
            if (form->GetSavePassword()) {
                user->SetUserName(IniPath, form->GetUserName());
                user->SetPassword(IniPath, Password);
            }
            return;
        }
    }
    auto offline = std::make_shared<TQVNOfflineDB>();
    offline->Open(IniPath.toStdString(), storedUser.toStdString(), std::string());
    Database = offline;
    Password.clear();
}

void TQVNLogin::EnsureLibrary()
{
    try {
        CoVSSDatabase::Create();
        return;
    } catch (const std::exception&) {
    }
    RepairLibrary();
    try {
        CoVSSDatabase::Create();
    } catch (const std::exception& e) {
        ShowMessageBox(QStringLiteral("Quorvane could not connect to SourceSafe, Please check that SourceSafe is "
                                      "installed properly.\rThe error was: ") +
                           QString::fromStdString(e.what()),
                       MB_OK | MB_ICONERROR);
        throw EAbort();
    }
}

void TQVNLogin::RepairLibrary()
{
    const auto vss = QVNRegFactory->CreateRegVSS();
    const QString folder = vss->GetProgramFolder();
    if (!folder.isEmpty()) {
        const QString library = QVNJoinPath(folder, LibraryFileName);
        if (QFileInfo(library).isFile() && RegisterLibrary(library))
            return;
    }
    if (ShowMessageBox(QStringLiteral("Quorvane could not connect to SourceSafe,\rWould you like to try and fix this?"),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ShowMessageBox(QStringLiteral("Please enter the path to the 'ssapi.dll' file.\rThe file should reside in your "
                                  "SourceSafe directory"),
                   MB_OK | MB_ICONINFORMATION);
    vcl::FileDialogOptions options;
    options.title = QStringLiteral("Find SourceSafe API library");
    options.defaultExt = QStringLiteral("dll");
    options.fileName = LibraryFileName;
    options.filter = QStringLiteral("SourceSafe API library (SSAPI.DLL)|SSAPI.DLL|Any File (*.*)|*.*");
    options.initialFolder = folder;
    const QStringList chosen = vcl::prompts().openFileDialog(options);
    if (chosen.isEmpty() || !RegisterLibrary(chosen.first()))
        return;
    vss->SetProgramFolder(QVNFolderOf(chosen.first()));
    ShowMessageBox(QStringLiteral("Quorvane can now connect to SourceSafe, and will continue normal operation"),
                   MB_OK | MB_ICONINFORMATION);
}

bool TQVNLogin::RegisterLibrary(const QString& FileName)
{
    void* library = ::dlopen(QFile::encodeName(FileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    bool registered = false;
    if (auto registerServer = reinterpret_cast<int (*)()>(::dlsym(library, "DllRegisterServer"))) {
        const int result = registerServer();
        registered = result == 0;
        if (!registered)
            vcl::Application::instance().ShowException(ERegisterFailed(
                QStringLiteral("%1 could not be registered (error %2)").arg(FileName).arg(result).toStdString()));
    }
    ::dlclose(library);
    return registered;
}
