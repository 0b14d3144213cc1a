// The automation objects of SSAPI.DLL over the engine. Each object class is
// made twice: over the version 5 interfaces and over the version 6 ones, so a
// library registered as version 5 gives objects that know nothing of version 6.
#include "Automation.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <ctime>
#include <optional>
#include <pwd.h>
#include <type_traits>
#include <unistd.h>

namespace vssapi {

namespace {

// Turns Unix seconds into an OLE date: days, with the time of day as the fraction, in local time.
// The offset is the one in force at that moment, so summer and winter dates each get their own.
// With offset 0, 43200 gives 0.5 + 25569 = 25569.5, noon on 1 January 1970; with an offset of 3600
// it gives about 25569.54.
VSSDate oleDate(std::int64_t unixTime)
{
    const std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm local{};
    localtime_r(&t, &local);
    return static_cast<double>(unixTime + local.tm_gmtoff) / 86400.0 + 25569.0;
}

// The account the process acts as (the effective user), or empty when the system has no entry for
// it. Open logs on with it when the caller names no user.
std::string processUserName()
{
    if (const passwd* pw = ::getpwuid(::geteuid()))
        return pw->pw_name;
    return {};
}

// Empty when the folder cannot be read or its path does not fit the buffer.
std::string currentFolder()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool equalsNoCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts are needed because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Gives the engine item behind an automation item passed back to us.
class ItemAccess {
public:
    virtual ~ItemAccess() = default;
    virtual vss::Item engineItem() = 0;
};

// An item with what the status of a file takes, read with its project's
// other files while the store stood at Generation.
std::shared_ptr<IVSSItem> makeItem(const SessionPtr& session, const vss::Item& item,
                                   std::optional<vss::FileStatus> status, std::uint64_t generation);

vss::Item engineItemOf(const std::shared_ptr<IVSSItem>& item)
{
    // IVSSItem and ItemAccess are unrelated bases of ItemObject, so only a dynamic cast gets from
    // one to the other. It yields null for a null pointer and for another implementation of
    // IVSSItem, and both are refused here.
    auto access = std::dynamic_pointer_cast<ItemAccess>(item);
    if (!access)
        throw VSSError(VSS_E_INVALIDARG, "The item does not belong to this SourceSafe library");
    return access->engineItem();
}

// Walks a list fixed at construction, so later changes in the store do not disturb a running
// enumeration. The objects here hand themselves out through shared_from_this, which requires that
// they be owned by a shared_ptr; create them with make_shared.
class Enumerator : public IVSSEnumerator, public std::enable_shared_from_this<Enumerator> {
public:
    explicit Enumerator(std::vector<std::shared_ptr<IVSSUnknown>> elements) : m_elements(std::move(elements)) {}

    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID& iid) override
    {
        return iid == IID_IVSSUnknown || iid == IID_IVSSEnumerator ? shared_from_this() : nullptr;
    }
    std::vector<std::shared_ptr<IVSSUnknown>> Next(unsigned count) override
    {
        // Returns fewer elements than asked for at the end instead of failing. Over 3 elements,
        // successive Next(2) calls give 2, then 1, then an empty list.
        std::vector<std::shared_ptr<IVSSUnknown>> out;
        while (count-- > 0 && m_position < m_elements.size())
            out.push_back(m_elements[m_position++]);
        return out;
    }
    // Stops at the end when asked to skip more than is left, so a following Next returns nothing.
    void Skip(unsigned count) override { m_position = std::min(m_elements.size(), m_position + count); }
    void Reset() override { m_position = 0; }

private:
    std::vector<std::shared_ptr<IVSSUnknown>> m_elements;
    std::size_t m_position = 0;
};

// One check-out as it was when the list was read; it holds a copy and does not go back to the
// engine.
class CheckoutObject : public IVSSCheckout, public std::enable_shared_from_this<CheckoutObject> {
public:
    explicit CheckoutObject(vss::Checkout checkout) : m_checkout(std::move(checkout)) {}

    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID& iid) override
    {
        return iid == IID_IVSSUnknown || iid == IID_IVSSCheckout ? shared_from_this() : nullptr;
    }
    std::string UserName() override { return m_checkout.user; }
    VSSDate Date() override { return oleDate(m_checkout.time); }
    std::string LocalSpec() override { return m_checkout.localPath; }
    std::string Machine() override { return m_checkout.machine; }
    std::string Project() override { return m_checkout.project; }
    std::string Comment() override { return m_checkout.comment; }
    int VersionNumber() override { return m_checkout.version; }

private:
    vss::Checkout m_checkout;
};

class CheckoutsObject : public IVSSCheckouts, public std::enable_shared_from_this<CheckoutsObject> {
public:
    explicit CheckoutsObject(const std::vector<vss::Checkout>& list)
    {
        for (const auto& c : list)
            m_list.push_back(std::make_shared<CheckoutObject>(c));
    }

    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID& iid) override
    {
        return iid == IID_IVSSUnknown || iid == IID_IVSSCheckouts ? shared_from_this() : nullptr;
    }
    int Count() override { return static_cast<int>(m_list.size()); }
    std::shared_ptr<IVSSCheckout> Item(int index) override
    {
        // Indexes start at 1, as automation collections do: with two check-outs 1 and 2 are valid,
        // 0 and 3 are refused.
        if (index < 1 || index > Count())
            throw VSSError(VSS_E_INVALIDARG, "Invalid index " + std::to_string(index));
        return m_list[static_cast<std::size_t>(index - 1)];
    }
    std::shared_ptr<IVSSCheckout> Item(const std::string& userName) override
    {
        // Ignores case and takes the first match, so further check-outs by the same user are
        // reached only by index or enumeration.
        for (const auto& c : m_list)
            if (equalsNoCase(c->UserName(), userName))
                return c;
        throw VSSError(VSS_E_NOT_FOUND, "No check-out by " + userName);
    }
    std::shared_ptr<IVSSEnumerator> NewEnum() override
    {
        // Copies the pointers, not the objects: the enumerator hands out the same check-outs as
        // Item does.
        return std::make_shared<Enumerator>(std::vector<std::shared_ptr<IVSSUnknown>>(m_list.begin(), m_list.end()));
    }

private:
    std::vector<std::shared_ptr<IVSSCheckout>> m_list;
};

// A project's items. A look-up by name goes straight to that child, as
// VSSItem(spec) does; counting, indexing and enumerating read the list once.
class ItemsObject : public IVSSItems, public std::enable_shared_from_this<ItemsObject> {
public:
    ItemsObject(SessionPtr session, vss::Item project, bool includeDeleted)
        : m_session(std::move(session)), m_project(std::move(project)), m_includeDeleted(includeDeleted)
    {
    }
    // A fixed list (a file's links).
    ItemsObject(SessionPtr session, std::vector<vss::Item> items)
        : m_session(std::move(session)), m_items(std::move(items)), m_objects(m_items->size())
    {
    }

    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID& iid) override
    {
        return iid == IID_IVSSUnknown || iid == IID_IVSSItems ? shared_from_this() : nullptr;
    }
    int Count() override { return static_cast<int>(items().size()); }
    std::shared_ptr<IVSSItem> Item(int index) override
    {
        if (index < 1 || index > Count())
            throw VSSError(VSS_E_INVALIDARG, "Invalid index " + std::to_string(index));
        return object(static_cast<std::size_t>(index - 1));
    }
    std::shared_ptr<IVSSItem> Item(const std::string& name) override
    {
        // Once the list has been read, or for a fixed list, the name is looked up there, ignoring
        // case. Otherwise the engine is asked for that one child, without reading the whole
        // project.
        if (m_items) {
            for (std::size_t i = 0; i < m_items->size(); ++i)
                if (equalsNoCase((*m_items)[i].name, name))
                    return object(i);
        } else if (m_project.isProject() && !name.empty() && name.find('/') == std::string::npos) {
            // A name with a slash never gets here, as it could reach beyond the direct children.
            // Project $/A and name x.c give $/A/x.c; for the root no slash is added.
            const std::string spec = m_project.spec + (m_project.isRoot() ? "" : "/") + name;
            // This item is not kept in m_objects, so asking for the same name again makes another
            // object while the list is unread.
            if (auto child = m_session->engine().find(spec, m_includeDeleted))
                return makeItem(m_session, *child);
        }
        throw VSSError(VSS_E_NOT_FOUND, name + " is not an existing filename or project");
    }
    std::shared_ptr<IVSSEnumerator> NewEnum() override
    {
        std::vector<std::shared_ptr<IVSSUnknown>> elements;
        // The first items() call reads the list and sizes m_objects, which object(i) indexes;
        // object must not be called before that.
        for (std::size_t i = 0; i < items().size(); ++i)
            elements.push_back(object(i));
        return std::make_shared<Enumerator>(std::move(elements));
    }

private:
    // The children, and for the files what their status takes, in one go.
    const std::vector<vss::Item>& items()
    {
        if (!m_items) {
            vss::Database& engine = m_session->engine();
            // Taken before the reads: if the store moves on during them, the items carry the older
            // number and ItemObject::fresh reads them again.
            m_generation = engine.generation();
            m_items = engine.children(m_project, m_includeDeleted);
            std::vector<vss::Item> files;
            for (const vss::Item& item : *m_items)
                if (!item.isProject())
                    files.push_back(item);
            // One call for all the files spares a status query per item when a caller walks the
            // project.
            std::vector<vss::FileStatus> statuses = engine.statusOf(m_project, files);
            m_statuses.resize(m_items->size());
            // The statuses cover the files only, in list order, so they are spread back over the
            // full list. For a project P and files a and b, statuses 0 and 1 go to places 1 and 2,
            // and place 0 stays empty.
            for (std::size_t i = 0, file = 0; i < m_items->size(); ++i)
                if (!(*m_items)[i].isProject())
                    m_statuses[i] = std::move(statuses[file++]);
            m_objects.resize(m_items->size());
        }
        return *m_items;
    }

    std::shared_ptr<IVSSItem> object(std::size_t index)
    {
        // Made on first demand and then kept, so the same index gives the same object each time.
        // That is also why the status may be moved out: it is needed once. A fixed list has no
        // statuses and takes the second branch.
        if (!m_objects[index])
            m_objects[index] = index < m_statuses.size()
                                   ? makeItem(m_session, (*m_items)[index], std::move(m_statuses[index]), m_generation)
                                   : vssapi::makeItem(m_session, (*m_items)[index]);
        return m_objects[index];
    }

    SessionPtr m_session;
    vss::Item m_project;
    bool m_includeDeleted = false;
    // Empty until items() has read the project; a fixed list sets it at once. It must stay
    // declared before m_objects, since the fixed list's constructor sizes that member from this
    // one and members are initialised in declaration order.
    std::optional<std::vector<vss::Item>> m_items;
    std::vector<std::optional<vss::FileStatus>> m_statuses;
    std::uint64_t m_generation = 0;
    std::vector<std::shared_ptr<IVSSItem>> m_objects;
};

// One entry of an item's history. Base is the version 5 or the version 6 interface, and everything
// but VSSItem answers from the copied record.
template <class Base>
class VersionObject : public Base, public std::enable_shared_from_this<VersionObject<Base>> {
public:
    VersionObject(SessionPtr session, vss::Version version) : m_session(std::move(session)), m_version(std::move(version)) {}

    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID& iid) override
    {
        if (iid == IID_IVSSUnknown || iid == IID_IVSSVersion)
            return this->shared_from_this();
        // Decided at compile time: over the version 5 interface this test is absent, and a request
        // for IID_IVSSVersion6 gets null.
        if constexpr (std::is_base_of_v<IVSSVersion6, Base>)
            if (iid == IID_IVSSVersion6)
                return this->shared_from_this();
        return nullptr;
    }
    std::string UserName() override { return m_version.user; }
    int VersionNumber() override { return m_version.number; }
    std::string Action() override { return m_version.action; }
    VSSDate Date() override { return oleDate(m_version.time); }
    std::string Comment() override { return m_version.comment; }
    std::string Label() override { return m_version.label; }
    std::shared_ptr<IVSSItem> VSSItem() override { return makeItem(m_session, m_version.item); }
    // Overrides IVSSVersion6's when Base is that interface.
    std::string LabelComment() { return m_version.labelComment; }

private:
    SessionPtr m_session;
    vss::Version m_version;
};

class VersionsObject : public IVSSVersions, public std::enable_shared_from_this<VersionsObject> {
public:
    VersionsObject(SessionPtr session, std::vector<vss::Version> history)
        : m_session(std::move(session)), m_history(std::move(history)) {}

    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID& iid) override
    {
        return iid == IID_IVSSUnknown || iid == IID_IVSSVersions ? shared_from_this() : nullptr;
    }
    std::shared_ptr<IVSSEnumerator> NewEnum() override
    {
        std::vector<std::shared_ptr<IVSSUnknown>> elements;
        // The session's version picks the interface for each entry. The objects are made anew for
        // each enumerator, from the history read when Versions was called.
        for (const auto& v : m_history) {
            if (m_session->version >= 6)
                elements.push_back(std::make_shared<VersionObject<IVSSVersion6>>(m_session, v));
            else
                elements.push_back(std::make_shared<VersionObject<IVSSVersion>>(m_session, v));
        }
        return std::make_shared<Enumerator>(std::move(elements));
    }

private:
    SessionPtr m_session;
    std::vector<vss::Version> m_history;
};

// An item bound to its session. Its methods go through fresh(), which keeps m_item, m_status and
// m_generation in step with the store. m_status is a shortcut for files listed through a project;
// without it the same questions go to the engine.
template <class Base>
class ItemObject : public Base, public ItemAccess, public std::enable_shared_from_this<ItemObject<Base>> {
public:
    ItemObject(SessionPtr session, vss::Item item, std::optional<vss::FileStatus> status = std::nullopt,
               std::optional<std::uint64_t> generation = std::nullopt)
        : m_session(std::move(session)), m_item(std::move(item)), m_status(std::move(status)), m_generation(generation)
    {
    }

    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID& iid) override
    {
        if (iid == IID_IVSSUnknown || iid == IID_IVSSItem)
            return this->shared_from_this();
        if constexpr (std::is_base_of_v<IVSSItem6, Base>)
            if (iid == IID_IVSSItem6)
                return this->shared_from_this();
        return nullptr;
    }

    vss::Item engineItem() override { return fresh(); }

    std::string Spec() override { return fresh().spec; }
    std::string Name() override { return fresh().name; }
    // The engine returns the item under its new name; keeping it lets later calls go on from there
    // and not from the old name.
    void SetName(const std::string& name) override { m_item = engine().rename(fresh(), name); }
    int Type() override { return static_cast<int>(fresh().type); }
    bool Binary() override { return fresh().binary; }
    void SetBinary(bool binary) override { engine().setBinary(fresh(), binary); }
    int VersionNumber() override
    {
        // fresh() has to come before the test of m_status, because it drops the status when the
        // store has changed. Testing first could answer from an outdated one. IsCheckedOut and
        // LocalSpec keep the same order.
        const vss::Item& item = fresh();
        return m_status ? m_status->version : engine().versionNumber(item);
    }
    std::shared_ptr<IVSSItem> Parent() override
    {
        auto parent = engine().parent(fresh());
        // Null when the engine reports no parent.
        return parent ? makeItem(m_session, *parent) : nullptr;
    }
    int IsCheckedOut() override
    {
        const vss::Item& item = fresh();
        return m_status ? m_status->checkoutState : engine().checkoutState(item);
    }
    std::shared_ptr<IVSSCheckouts> Checkouts() override
    {
        return std::make_shared<CheckoutsObject>(engine().checkouts(fresh()));
    }
    bool IsDifferent(const std::string& local) override
    {
        const vss::Item& item = fresh();
        // LocalSpec calls fresh() again and may drop m_status, so the status is tested only on the
        // next line. The reference stays valid, as it refers to the member m_item and not to a
        // copy.
        const std::string path = local.empty() ? LocalSpec() : local;
        return m_status ? engine().isDifferent(item, path, *m_status) : engine().isDifferent(item, path);
    }
    std::string LocalSpec() override
    {
        const vss::Item& item = fresh();
        // Version 6 takes the status's path even when it is empty, meaning no working folder.
        // Version 5 does not accept an empty path and goes on to the fallback below.
        if (m_status && (!m_status->localPath.empty() || m_session->version >= 6))
            return m_status->localPath;
        std::string folder = engine().workingFolder(item);
        // Version 5 falls back to the process's current folder. In /home/u, file a.c gives
        // /home/u/a.c and a project gives /home/u; in / the file gives /a.c, without a doubled
        // slash.
        if (folder.empty() && m_session->version < 6) {
            folder = currentFolder();
            if (!item.isProject())
                folder += (folder == "/" ? "" : "/") + item.name;
        }
        return folder;
    }
    void SetLocalSpec(const std::string& local) override { engine().setWorkingFolder(fresh(), local); }
    bool Deleted() override { return fresh().deleted; }
    void SetDeleted(bool deleted) override { engine().setDeleted(fresh(), deleted); }
    std::shared_ptr<IVSSItems> Items(bool includeDeleted) override
    {
        // Each call gives a new collection that reads the project when first needed; collections
        // handed out earlier keep the list they read.
        return std::make_shared<ItemsObject>(m_session, fresh(), includeDeleted);
    }

    void Get(std::string& local, std::int32_t flags) override
    {
        const vss::Item& item = fresh();
        // local is also a result: when it comes in empty, the caller gets back the path that was
        // used.
        if (local.empty())
            local = localOrFail(item);
        engine().get(item, local, flags);
    }
    void Checkout(const std::string& comment, const std::string& local, std::int32_t flags) override
    {
        const vss::Item& item = fresh();
        engine().checkout(item, comment, local.empty() ? localOrFail(item) : local, flags);
    }
    void Checkin(const std::string& comment, const std::string& local, std::int32_t flags) override
    {
        // An empty local goes to the engine as it is, with no fallback to LocalSpec as in Get and
        // Checkout. UndoCheckout does the same.
        engine().checkin(fresh(), comment, local, flags);
    }
    void UndoCheckout(const std::string& local, std::int32_t flags) override
    {
        engine().undoCheckout(fresh(), local, flags);
    }
    std::shared_ptr<IVSSItem> Add(const std::string& local, const std::string& comment, std::int32_t flags) override
    {
        return makeItem(m_session, engine().addFile(fresh(), local, comment, flags));
    }
    std::shared_ptr<IVSSItem> NewSubproject(const std::string& name, const std::string& comment) override
    {
        return makeItem(m_session, engine().newProject(fresh(), name, comment));
    }
    void Share(const std::shared_ptr<IVSSItem>& item, const std::string& comment, std::int32_t) override
    {
        // The other item is refreshed through its own object, so it must come from this library
        // and must not have been destroyed. The flags are not used.
        engine().share(fresh(), engineItemOf(item), comment);
    }
    void Move(const std::shared_ptr<IVSSItem>& newParent) override
    {
        // Keeps the item the engine returns for the new place, as SetName does for the new name.
        m_item = engine().move(fresh(), engineItemOf(newParent));
    }
    void Destroy() override
    {
        // The mark is set only after the engine has succeeded, so a failed destroy leaves the
        // object usable. After a successful one fresh() refuses each later call on this object.
        engine().destroy(fresh());
        m_destroyed = true;
    }
    void Label(const std::string& label, const std::string& comment) override
    {
        engine().label(fresh(), label, comment);
    }
    std::shared_ptr<IVSSVersions> Versions(std::int32_t flags) override
    {
        return std::make_shared<VersionsObject>(m_session, engine().history(fresh(), flags));
    }
    std::shared_ptr<IVSSItem> Version(int number) override
    {
        return makeItem(m_session, engine().atVersion(fresh(), number));
    }
    std::shared_ptr<IVSSItem> Version(const std::string& label) override
    {
        return makeItem(m_session, engine().atLabel(fresh(), label));
    }

protected:
    vss::Database& engine() { return m_session->engine(); }

    // The item as the store holds it now: read again, and what was read with
    // it dropped, whenever the store may have changed since.
    const vss::Item& fresh()
    {
        if (m_destroyed)
            throw VSSError(VSS_E_DESTROYED, "The item " + m_item.spec + " has been destroyed");
        // An unset m_generation differs from any number, so an item made without one is read again
        // on first use.
        const std::uint64_t now = engine().generation();
        if (m_generation != now) {
            // The order matters if refresh throws: the old status is already gone, and
            // m_generation still holds the old value, so the next call tries again.
            m_status.reset();
            m_item = engine().refresh(m_item);
            m_generation = now;
        }
        return m_item;
    }

    std::string localOrFail(const vss::Item& item)
    {
        // For callers that need a real path: an empty LocalSpec becomes an error that names the
        // item.
        const std::string local = LocalSpec();
        if (local.empty())
            throw VSSError(VSS_E_INVALIDARG, "No working folder is set for " + item.spec);
        return local;
    }

    SessionPtr m_session;
    vss::Item m_item;
    std::optional<vss::FileStatus> m_status;
    std::optional<std::uint64_t> m_generation; // of the store when m_item (and m_status) were read
    bool m_destroyed = false;
};

// Adds what only version 6 objects offer; the rest, with its state, comes from ItemObject.
class Item6Object : public ItemObject<IVSSItem6> {
public:
    using ItemObject<IVSSItem6>::ItemObject;

    std::shared_ptr<IVSSItems> Links() override
    {
        // Uses the fixed-list form of ItemsObject: the links are read now, and looking one up by
        // name searches that list only.
        return std::make_shared<ItemsObject>(m_session, engine().links(fresh()));
    }
    std::shared_ptr<IVSSItem> Branch(const std::string& comment, std::int32_t) override
    {
        return makeItem(m_session, engine().branch(fresh(), comment));
    }
};

// Holds the session's shared syncs open; the last one to go flushes them.
class BatchObject : public IVSSBatch, public std::enable_shared_from_this<BatchObject> {
public:
    BatchObject(SessionPtr session, std::shared_ptr<vss::Database::SharedSyncs> syncs)
        : m_session(std::move(session)), m_syncs(std::move(syncs))
    {
    }

    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID& iid) override
    {
        return iid == IID_IVSSUnknown || iid == IID_IVSSBatch ? shared_from_this() : nullptr;
    }
    // Writes out what is pending and reports the failures while the batch stays open. The syncs
    // are shared, so this covers the work of the session's other open batches too.
    std::vector<VSSBatchFailure> Flush() override { return m_syncs->flush(); }

private:
    SessionPtr m_session; // keeps the database the syncs belong to
    // Declared after m_session so that it is destroyed first: the last flush then still finds its
    // database alive.
    std::shared_ptr<vss::Database::SharedSyncs> m_syncs;
};

// The batches of whatever session the database object has when asked.
class BatchesObject : public IVSSBatches, public std::enable_shared_from_this<BatchesObject> {
public:
    explicit BatchesObject(std::function<SessionPtr()> session) : m_session(std::move(session)) {}

    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID& iid) override
    {
        return iid == IID_IVSSUnknown || iid == IID_IVSSBatches ? shared_from_this() : nullptr;
    }
    std::shared_ptr<IVSSBatch> OpenBatch() override
    {
        // Asked for at each call, so a batch opened after another Open belongs to the new session.
        // The local copy keeps that session alive to the end of the call.
        const SessionPtr session = m_session();
        // The session holds the syncs weakly, so only the batches keep them open. While one batch
        // lives, further ones join its syncs; once all are gone the lock gives null and new syncs
        // are made. With no open database, engine() throws here.
        auto syncs = session->batch.lock();
        if (!syncs) {
            syncs = std::make_shared<vss::Database::SharedSyncs>(session->engine());
            session->batch = syncs;
        }
        return std::make_shared<BatchObject>(session, std::move(syncs));
    }

private:
    std::function<SessionPtr()> m_session;
};

// The entry point to the library. It owns the current session, which Open and Close replace as a
// whole and never alter in place.
template <class Base>
class DatabaseObject : public Base, public std::enable_shared_from_this<DatabaseObject<Base>> {
public:
    // Starts with a session that has no database, so m_session is never null and calls needing the
    // engine fail with VSS_E_NOT_OPEN.
    explicit DatabaseObject(int version) : m_session(std::make_shared<Session>()) { m_session->version = version; }

    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID& iid) override
    {
        if (iid == IID_IVSSUnknown || iid == IID_IVSSDatabase)
            return this->shared_from_this();
        if constexpr (std::is_base_of_v<IVSSDatabase6, Base>)
            if (iid == IID_IVSSDatabase6)
                return this->shared_from_this();
        // Batches come as a separate object that refers to this one weakly: holding it does not
        // keep the database object alive. The function reads m_session when called, so it follows
        // a later Open or Close.
        if (iid == IID_IVSSBatches)
            return std::make_shared<BatchesObject>(
                [self = std::weak_ptr<DatabaseObject>(this->shared_from_this())]() -> SessionPtr {
                    const auto database = self.lock();
                    if (!database)
                        throw VSSError(VSS_E_NOT_OPEN, "The SourceSafe database has not been opened");
                    return database->m_session;
                });
        return nullptr;
    }

    void Open(const std::string& srcSafeIni, const std::string& userName, const std::string& password) override
    {
        // Checked before anything is opened: 31 characters pass, 32 are refused.
        if (password.size() > 31)
            throw VSSError(VSS_E_PASSWORD_TOO_LONG, "Password too long");
        if (srcSafeIni.empty())
            throw VSSError(VSS_E_INVALIDARG, "No SourceSafe database given");
        // Opened and logged on in a local variable. If either step throws, m_session is untouched
        // and the database opened before stays in use.
        auto database = std::make_unique<vss::Database>(srcSafeIni);
        database->logOn(userName.empty() ? processUserName() : userName, password);
        // A new session: objects of the old one keep working on their own.
        auto session = std::make_shared<Session>();
        // The version must be carried over, because makeItem and VersionsObject choose their
        // interfaces by it.
        session->version = m_session->version;
        session->database = std::move(database);
        m_session = session;
    }
    // Empty while nothing is open, as are DatabaseName and UserName; the project calls go through
    // engine() and throw instead.
    std::string SrcSafeIni() override { return m_session->database ? m_session->database->iniPath() : std::string(); }
    std::string DatabaseName() override
    {
        if (!m_session->database)
            return {};
        const std::string folder = m_session->database->folder();
        // The last part of the path: /srv/vss/main gives main. Without a slash rfind returns npos,
        // npos + 1 wraps to 0 and the whole string is returned.
        return folder.substr(folder.rfind('/') + 1);
    }
    std::string UserName() override { return m_session->database ? m_session->database->userName() : std::string(); }
    std::string CurrentProject() override { return m_session->engine().currentProject(); }
    void SetCurrentProject(const std::string& project) override { m_session->engine().setCurrentProject(project); }
    std::shared_ptr<IVSSItem> VSSItem(const std::string& spec, bool deleted) override
    {
        return makeItem(m_session, m_session->engine().item(spec, deleted));
    }
    // Overrides IVSSDatabase6's when Base is that interface.
    void Close()
    {
        // Closing swaps in a session without a database. Items still held elsewhere share the old
        // session, so its database goes only when the last of them does.
        auto session = std::make_shared<Session>();
        session->version = m_session->version;
        m_session = session;
    }

private:
    SessionPtr m_session;
};

} // namespace

// The one check that a database is open; methods that need the engine reach it through here, so
// they need no test of their own.
vss::Database& Session::engine() const
{
    if (!database)
        throw VSSError(VSS_E_NOT_OPEN, "The SourceSafe database has not been opened");
    return *database;
}

// For an item on its own: it carries no generation, so its first use reads it from the store
// again.
std::shared_ptr<IVSSItem> makeItem(const SessionPtr& session, const vss::Item& item)
{
    if (session->version >= 6)
        return std::make_shared<Item6Object>(session, item);
    return std::make_shared<ItemObject<IVSSItem>>(session, item);
}

namespace {

// For items listed with their project: while the store is still at the given generation, they
// answer without being read again.
std::shared_ptr<IVSSItem> makeItem(const SessionPtr& session, const vss::Item& item,
                                   std::optional<vss::FileStatus> status, std::uint64_t generation)
{
    if (session->version >= 6)
        return std::make_shared<Item6Object>(session, item, std::move(status), generation);
    return std::make_shared<ItemObject<IVSSItem>>(session, item, std::move(status), generation);
}

} // namespace

// The version given here is kept in the session and decides the interfaces of the items and
// versions reached from this object. Anything below 6 gets the version 5 set.
std::shared_ptr<IVSSDatabase> makeDatabase(int version)
{
    if (version >= 6)
        return std::make_shared<DatabaseObject<IVSSDatabase6>>(version);
    return std::make_shared<DatabaseObject<IVSSDatabase>>(version);
}

} // namespace vssapi
