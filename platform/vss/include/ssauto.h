#pragma once
// The SourceSafe automation interfaces, as SSAPI.DLL offers them: plain C++
// abstract classes held by std::shared_ptr, text as UTF-8 std::string.
//
// An object answers QueryInterface with itself for the identifiers it
// implements and with null otherwise; a library registered as version 5 gives
// objects that answer none of the version 6 identifiers. Every failing call
// throws VSSError carrying an HRESULT-style code and SourceSafe's message.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using HRESULT = std::int32_t;

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    friend bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
};

// Class of the database object.
inline constexpr GUID CLSID_VSSDatabase{0x783CD4E4, 0x9D54, 0x11CF, {0xB8, 0xEE, 0x00, 0x60, 0x08, 0xCC, 0x9A, 0x71}};
inline constexpr char CLSID_VSSDatabase_Text[] = "{783CD4E4-9D54-11CF-B8EE-00608CC9A71F}";

inline constexpr GUID IID_IVSSUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IVSSItem{0x783CD4E1, 0x9D54, 0x11CF, {0xB8, 0xEE, 0x00, 0x60, 0x08, 0xCC, 0x9A, 0x71}};
inline constexpr GUID IID_IVSSDatabase{0x783CD4E2, 0x9D54, 0x11CF, {0xB8, 0xEE, 0x00, 0x60, 0x08, 0xCC, 0x9A, 0x71}};
inline constexpr GUID IID_IVSSItems{0x783CD4E5, 0x9D54, 0x11CF, {0xB8, 0xEE, 0x00, 0x60, 0x08, 0xCC, 0x9A, 0x71}};
inline constexpr GUID IID_IVSSVersions{0x783CD4E7, 0x9D54, 0x11CF, {0xB8, 0xEE, 0x00, 0x60, 0x08, 0xCC, 0x9A, 0x71}};
inline constexpr GUID IID_IVSSVersion{0x783CD4E8, 0x9D54, 0x11CF, {0xB8, 0xEE, 0x00, 0x60, 0x08, 0xCC, 0x9A, 0x71}};
inline constexpr GUID IID_IVSSCheckouts{0x8903A770, 0xF55F, 0x11CF, {0x92, 0x27, 0x00, 0xAA, 0x00, 0xA1, 0xEB, 0x95}};
inline constexpr GUID IID_IVSSCheckout{0x783CD4E6, 0x9D54, 0x11CF, {0xB8, 0xEE, 0x00, 0x60, 0x08, 0xCC, 0x9A, 0x71}};
inline constexpr GUID IID_IVSSEnumerator{0x00020404, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Version 6 identifiers.
inline constexpr GUID IID_IVSSDatabase6{0x2A0DE0E2, 0x2E9F, 0x11D0, {0x92, 0x36, 0x00, 0xAA, 0x00, 0xA1, 0xEB, 0x95}};
inline constexpr GUID IID_IVSSItem6{0x2A0DE0E7, 0x2E9F, 0x11D0, {0x92, 0x36, 0x00, 0xAA, 0x00, 0xA1, 0xEB, 0x95}};
inline constexpr GUID IID_IVSSVersion6{0x2A0DE0E9, 0x2E9F, 0x11D0, {0x92, 0x36, 0x00, 0xAA, 0x00, 0xA1, 0xEB, 0x95}};

// Failure results. The message is SourceSafe's own text.
inline constexpr HRESULT VSS_E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT VSS_E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT VSS_E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT VSS_E_PASSWORD_TOO_LONG = static_cast<HRESULT>(0x8002000A);
inline constexpr HRESULT VSS_E_NOT_OPEN = static_cast<HRESULT>(0x8004D001);
inline constexpr HRESULT VSS_E_LOGON_FAILED = static_cast<HRESULT>(0x8004D002);
inline constexpr HRESULT VSS_E_NOT_FOUND = static_cast<HRESULT>(0x8004D68F);
inline constexpr HRESULT VSS_E_EXISTS = static_cast<HRESULT>(0x8004D690);
inline constexpr HRESULT VSS_E_CHECKED_OUT = static_cast<HRESULT>(0x8004D691);
inline constexpr HRESULT VSS_E_NOT_CHECKED_OUT = static_cast<HRESULT>(0x8004D692);
inline constexpr HRESULT VSS_E_BAD_NAME = static_cast<HRESULT>(0x8004D693);
inline constexpr HRESULT VSS_E_PINNED = static_cast<HRESULT>(0x8004D694);
inline constexpr HRESULT VSS_E_WRITEABLE = static_cast<HRESULT>(0x8004D695);
inline constexpr HRESULT VSS_E_LABEL_TOO_LONG = static_cast<HRESULT>(0x8004D696);
inline constexpr HRESULT VSS_E_DESTROYED = static_cast<HRESULT>(0x8004D697);
inline constexpr HRESULT VSS_E_FILE = static_cast<HRESULT>(0x8004D698);
inline constexpr HRESULT VSS_E_DATABASE = static_cast<HRESULT>(0x8004D699);
inline constexpr HRESULT VSS_E_BINARY_MERGE = static_cast<HRESULT>(0x8004D69A);
inline constexpr HRESULT VSS_E_CONFLICT_MARKERS = static_cast<HRESULT>(0x8004D69B);
inline constexpr HRESULT VSS_E_CLASS_NOT_REGISTERED = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT VSS_E_MODULE_NOT_FOUND = static_cast<HRESULT>(0x8007007E);
inline constexpr HRESULT VSS_E_BAD_MODULE = static_cast<HRESULT>(0x800700C1);

class VSSError : public std::runtime_error {
public:
    VSSError(HRESULT code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    HRESULT Code() const { return m_code; }
    std::string Message() const { return what(); }

private:
    HRESULT m_code;
};

// Flag words of the file operations (values add up).
enum : std::int32_t {
    VSSFLAG_USERRONO = 1,          // local copy writeable
    VSSFLAG_USERROYES = 2,         // local copy read-only
    VSSFLAG_TIMENOW = 4,           // fetched files get the current time
    VSSFLAG_TIMEMOD = 8,           // ... their modification time
    VSSFLAG_TIMEUPD = 12,          // ... their check-in time
    VSSFLAG_REPASK = 64,           // writeable local file: ask (fails: nobody can be asked)
    VSSFLAG_REPREPLACE = 128,      // ... replace it
    VSSFLAG_REPSKIP = 192,         // ... keep it
    VSSFLAG_REPMERGE = 256,        // ... merge local changes into the fetched text
    VSSFLAG_CMPFULL = 512,
    VSSFLAG_CMPTIME = 1024,
    VSSFLAG_CMPCHKSUM = 1536,
    VSSFLAG_CMPFAIL = 2048,
    VSSFLAG_RECURSNO = 4096,
    VSSFLAG_RECURSYES = 8192,
    VSSFLAG_FORCEDIRNO = 16384,    // use the local path as passed (always so here)
    VSSFLAG_FORCEDIRYES = 32768,
    VSSFLAG_KEEPNO = 0x10000,
    VSSFLAG_KEEPYES = 0x20000,     // check in and keep checked out
    VSSFLAG_DELNO = 0x40000,
    VSSFLAG_DELYES = 0x80000,      // remove the local copy
    VSSFLAG_DELNOREPLACE = 0xC0000,
    VSSFLAG_BINTEST = 0x100000,
    VSSFLAG_BINBINARY = 0x200000,
    VSSFLAG_BINTEXT = 0x300000,
    VSSFLAG_DELTAYES = 0x400000,
    VSSFLAG_DELTANO = 0x800000,
    VSSFLAG_UPDASK = 0x1000000,    // unchanged file on check-in: ask (checks it in)
    VSSFLAG_UPDUPDATE = 0x2000000, // ... check it in
    VSSFLAG_UPDUNCH = 0x3000000,   // ... undo the check-out
    VSSFLAG_GETYES = 0x4000000,
    VSSFLAG_GETNO = 0x8000000,
    VSSFLAG_CHKEXCLUSIVEYES = 0x10000000,
    VSSFLAG_CHKEXCLUSIVENO = 0x20000000,
    VSSFLAG_HISTIGNOREFILES = 0x40000000, // project history without its files' entries
};

enum : int { VSSITEM_PROJECT = 0, VSSITEM_FILE = 1 };
enum : int { VSSFILE_NOTCHECKEDOUT = 0, VSSFILE_CHECKEDOUT = 1, VSSFILE_CHECKEDOUT_ME = 2 };

// Dates are OLE automation dates: days since 1899-12-30 00:00, local time.
using VSSDate = double;

class IVSSItem;
class IVSSVersion;

class IVSSUnknown {
public:
    virtual ~IVSSUnknown() = default;
    // This object when it implements Iid, else null.
    virtual std::shared_ptr<IVSSUnknown> QueryInterface(const GUID& iid) = 0;
};

// QueryInterface and a cast to the interface in one step.
template <class T>
std::shared_ptr<T> vssQuery(const std::shared_ptr<IVSSUnknown>& object, const GUID& iid)
{
    return object ? std::dynamic_pointer_cast<T>(object->QueryInterface(iid)) : nullptr;
}

// A variant enumerator: Next(N) hands out up to N elements (fewer only at the end).
class IVSSEnumerator : public IVSSUnknown {
public:
    virtual std::vector<std::shared_ptr<IVSSUnknown>> Next(unsigned count) = 0;
    virtual void Skip(unsigned count) = 0;
    virtual void Reset() = 0;
};

class IVSSCheckout : public IVSSUnknown {
public:
    virtual std::string UserName() = 0;
    virtual VSSDate Date() = 0;
    virtual std::string LocalSpec() = 0;
    virtual std::string Machine() = 0;
    virtual std::string Project() = 0;
    virtual std::string Comment() = 0;
    virtual int VersionNumber() = 0;
};

class IVSSCheckouts : public IVSSUnknown {
public:
    virtual int Count() = 0;
    // Index is 1-based; a name is a user name.
    virtual std::shared_ptr<IVSSCheckout> Item(int index) = 0;
    virtual std::shared_ptr<IVSSCheckout> Item(const std::string& userName) = 0;
    virtual std::shared_ptr<IVSSEnumerator> NewEnum() = 0;
};

class IVSSItems : public IVSSUnknown {
public:
    virtual int Count() = 0;
    // Index is 1-based; a name matches without regard to case.
    virtual std::shared_ptr<IVSSItem> Item(int index) = 0;
    virtual std::shared_ptr<IVSSItem> Item(const std::string& name) = 0;
    virtual std::shared_ptr<IVSSEnumerator> NewEnum() = 0;
};

class IVSSVersion : public IVSSUnknown {
public:
    virtual std::string UserName() = 0;
    virtual int VersionNumber() = 0;
    virtual std::string Action() = 0;
    virtual VSSDate Date() = 0;
    virtual std::string Comment() = 0;
    virtual std::string Label() = 0;
    virtual std::shared_ptr<IVSSItem> VSSItem() = 0;
};

class IVSSVersion6 : public IVSSVersion {
public:
    virtual std::string LabelComment() = 0;
};

class IVSSVersions : public IVSSUnknown {
public:
    // Newest first.
    virtual std::shared_ptr<IVSSEnumerator> NewEnum() = 0;
};

class IVSSItem : public IVSSUnknown {
public:
    virtual std::string Spec() = 0;
    virtual std::string Name() = 0;
    virtual void SetName(const std::string& name) = 0; // rename
    virtual int Type() = 0;                             // VSSITEM_PROJECT or VSSITEM_FILE
    virtual bool Binary() = 0;
    virtual void SetBinary(bool binary) = 0;
    virtual int VersionNumber() = 0;
    virtual std::shared_ptr<IVSSItem> Parent() = 0;     // null for "$/"
    virtual int IsCheckedOut() = 0;                     // VSSFILE_...
    virtual std::shared_ptr<IVSSCheckouts> Checkouts() = 0;
    virtual bool IsDifferent(const std::string& local) = 0;
    virtual std::string LocalSpec() = 0;
    virtual void SetLocalSpec(const std::string& local) = 0;
    virtual bool Deleted() = 0;
    virtual void SetDeleted(bool deleted) = 0;          // true deletes, false recovers
    virtual std::shared_ptr<IVSSItems> Items(bool includeDeleted) = 0;

    // Local is the path used; an empty one means LocalSpec, and is set to it.
    virtual void Get(std::string& local, std::int32_t flags) = 0;
    virtual void Checkout(const std::string& comment, const std::string& local, std::int32_t flags) = 0;
    virtual void Checkin(const std::string& comment, const std::string& local, std::int32_t flags) = 0;
    virtual void UndoCheckout(const std::string& local, std::int32_t flags) = 0;
    virtual std::shared_ptr<IVSSItem> Add(const std::string& local, const std::string& comment, std::int32_t flags) = 0;
    virtual std::shared_ptr<IVSSItem> NewSubproject(const std::string& name, const std::string& comment) = 0;
    // Shares Item into this project; an item of an older version pins it there.
    virtual void Share(const std::shared_ptr<IVSSItem>& item, const std::string& comment, std::int32_t flags) = 0;
    virtual void Move(const std::shared_ptr<IVSSItem>& newParent) = 0;
    virtual void Destroy() = 0;
    virtual void Label(const std::string& label, const std::string& comment) = 0;
    virtual std::shared_ptr<IVSSVersions> Versions(std::int32_t flags) = 0;
    virtual std::shared_ptr<IVSSItem> Version(int number) = 0;
    virtual std::shared_ptr<IVSSItem> Version(const std::string& label) = 0;
};

class IVSSItem6 : public IVSSItem {
public:
    // Every project holding the file, the one it was reached through included.
    virtual std::shared_ptr<IVSSItems> Links() = 0;
    // Gives the file its own history here; the same spec then names the new file.
    virtual std::shared_ptr<IVSSItem> Branch(const std::string& comment, std::int32_t flags) = 0;
};

class IVSSDatabase : public IVSSUnknown {
public:
    virtual void Open(const std::string& srcSafeIni, const std::string& userName, const std::string& password) = 0;
    virtual std::string SrcSafeIni() = 0;
    virtual std::string DatabaseName() = 0;
    virtual std::string UserName() = 0;
    virtual std::string CurrentProject() = 0;
    virtual void SetCurrentProject(const std::string& project) = 0;
    // Without Deleted, a deleted item is not found.
    virtual std::shared_ptr<IVSSItem> VSSItem(const std::string& spec, bool deleted) = 0;
};

class IVSSDatabase6 : public IVSSDatabase {
public:
    virtual void Close() = 0;
};

// An extension of this library, not of SourceSafe's own: a database object
// answers IID_IVSSBatches with an IVSSBatches; a library without it answers
// null, and its callers go without batches.
inline constexpr GUID IID_IVSSBatches{0x5C1E2A47, 0x8B3D, 0x4F60, {0x9A, 0x21, 0x6D, 0x0B, 0x7E, 0x35, 0xC8, 0x14}};
inline constexpr GUID IID_IVSSBatch{0x5C1E2A48, 0x8B3D, 0x4F60, {0x9A, 0x21, 0x6D, 0x0B, 0x7E, 0x35, 0xC8, 0x14}};

// A local file whose operation in a batch could not be finished.
struct VSSBatchFailure {
    std::string local; // the local path as the operation was given it
    HRESULT code = VSS_E_FAIL;
    std::string message;
};

// While a batch is open on a database, its file operations (Get, Checkout,
// Checkin, UndoCheckout, Add, ...) share their syncs: each still succeeds or
// fails on its own, and what it changes in the database is seen by others at
// once (no lock is held between calls), but it is durable, and its local
// file in place, read-only or removed, only once Flush returned. A caller
// tells nobody an operation is done before that. The batch ends, flushed,
// when its last reference goes.
class IVSSBatch : public IVSSUnknown {
public:
    // Makes everything done since the batch opened (or last flushed) durable.
    // Gives the local files whose operation could not be finished after all,
    // with SourceSafe's error; throws VSSError when nothing could be made
    // durable.
    virtual std::vector<VSSBatchFailure> Flush() = 0;
};

class IVSSBatches : public IVSSUnknown {
public:
    // The batch of this database's session; the open one when there is one.
    virtual std::shared_ptr<IVSSBatch> OpenBatch() = 0;
};

// The class object of SSAPI.DLL: creates database objects.
class IVSSClassFactory : public IVSSUnknown {
public:
    virtual std::shared_ptr<IVSSUnknown> CreateInstance(const GUID& iid) = 0;
};

// Exports of SSAPI.DLL (C linkage):
//   int DllRegisterServer();     writes the class registration (0 on success);
//                                the version answered is $QVN_VSS_REGISTER_VERSION (5 or 6, default 6)
//   int RegisterAsVersion(int);  the same with an explicit version
//   int DllUnregisterServer();
//   int DllGetClassObject(const GUID* clsid, std::shared_ptr<IVSSClassFactory>* out); 0 on success
//   int InstallProgramFolder(const char* folder); writes "SCCServerPath" to folder/SSSCC.DLL
using DllGetClassObjectProc = int (*)(const GUID* clsid, std::shared_ptr<IVSSClassFactory>* out);
// The class registration below HKEY_CLASSES_ROOT: its default value is the
// library's path, VSSRegistrationVersionValue the version it answers as.
inline constexpr char VSSRegistrationKey[] = "CLSID\\{783CD4E4-9D54-11CF-B8EE-00608CC9A71F}\\InprocServer32";
inline constexpr char VSSRegistrationVersionValue[] = "Version";
