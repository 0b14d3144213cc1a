// libsecret's headers come first: Qt's keyword macros clash with GLib's names.
#include <libsecret/secret.h>

#include "Credentials.h"

#include <QByteArray>

namespace win::credentials {

namespace {

// How long the reachability probe may take before the store counts as absent.
constexpr int ProbeTimeoutMs = 2000;
constexpr char ServiceName[] = "org.freedesktop.secrets";

const SecretSchema* schema()
{
    static const SecretSchema s = {
        "org.brindlecote.Quorvane.Password",
        SECRET_SCHEMA_NONE,
        {
            {"database", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// Owns one reference of a GObject (or frees a GLib value) for a scope.
template <typename T, auto Free>
class Owned {
public:
    explicit Owned(T* p = nullptr) : m_p(p) {}
    ~Owned()
    {
        if (m_p)
            Free(m_p);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get() const { return m_p; }
    T** out() { return &m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p;
};

void freeItemList(GList* list)
{
    g_list_free_full(list, g_object_unref);
}

using OwnedError = Owned<GError, g_error_free>;
using OwnedVariant = Owned<GVariant, g_variant_unref>;
using OwnedService = Owned<SecretService, g_object_unref>;
using OwnedCollection = Owned<SecretCollection, g_object_unref>;
using OwnedItem = Owned<SecretItem, g_object_unref>;
using OwnedItems = Owned<GList, freeItemList>;
using OwnedAttributes = Owned<GHashTable, g_hash_table_unref>;
using OwnedValue = Owned<SecretValue, secret_value_unref>;
using OwnedConnection = Owned<GDBusConnection, g_object_unref>;

bool busAnswersFor(GDBusConnection* bus, const char* method, GVariant* parameters, const GVariantType* reply,
                   OwnedVariant& result)
{
    OwnedError error;
    *result.out() = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", method, parameters, reply,
                                                G_DBUS_CALL_FLAGS_NONE, ProbeTimeoutMs, nullptr, error.out());
    return bool(result);
}

// A quick look before libsecret's own (long) time-outs come into play: the
// session bus is reachable and the service runs or can be started on it.
bool serviceReachable()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    OwnedError error;
    OwnedConnection bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus)
        return false;
    OwnedVariant owned;
    if (!busAnswersFor(bus.get(), "NameHasOwner", g_variant_new("(s)", ServiceName), G_VARIANT_TYPE("(b)"), owned))
        return false;
    gboolean hasOwner = FALSE;
    g_variant_get(owned.get(), "(b)", &hasOwner);
    if (hasOwner)
        return true;
    OwnedVariant activatable;
    if (!busAnswersFor(bus.get(), "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), activatable))
        return false;
    OwnedVariant names(g_variant_get_child_value(activatable.get(), 0));
    const gsize count = g_variant_n_children(names.get());
    for (gsize i = 0; i < count; ++i) {
        const char* name = nullptr;
        g_variant_get_child(names.get(), i, "&s", &name);
        if (name && g_strcmp0(name, ServiceName) == 0)
            return true;
    }
    return false;
}

SecretService* openService()
{
    if (!serviceReachable())
        return nullptr;
    OwnedError error;
    return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out());
}

GHashTable* attributesFor(const QString& database, const QString& user)
{
    const QByteArray db = database.toUtf8();
    const QByteArray name = user.toUtf8();
    return secret_attributes_build(schema(), "database", db.constData(), "user", name.constData(), nullptr);
}

// The unlocked items saved for this database and user. Locked items are left
// out, and asking for them never unlocks anything, so no prompt can appear.
GList* unlockedItems(SecretService* service, const QString& database, const QString& user, bool loadSecrets)
{
    OwnedAttributes attributes(attributesFor(database, user));
    OwnedError error;
    const int flags = loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : SECRET_SEARCH_NONE;
    return secret_service_search_sync(service, schema(), attributes.get(), SecretSearchFlags(flags), nullptr,
                                      error.out());
}

} // namespace

bool available()
{
    OwnedService service(openService());
    return bool(service);
}

std::optional<QString> lookup(const QString& database, const QString& user)
{
    OwnedService service(openService());
    if (!service)
        return std::nullopt;
    OwnedItems items(unlockedItems(service.get(), database, user, true));
    for (GList* it = items.get(); it; it = it->next) {
        SecretItem* item = SECRET_ITEM(it->data);
        if (secret_item_get_locked(item))
            continue;
        OwnedValue value(secret_item_get_secret(item));
        if (!value)
            continue;
        if (const char* text = secret_value_get_text(value.get()))
            return QString::fromUtf8(text);
    }
    return std::nullopt;
}

bool store(const QString& database, const QString& user, const QString& password)
{
    OwnedService service(openService());
    if (!service)
        return false;
    OwnedError error;
    OwnedCollection collection(secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                                                SECRET_COLLECTION_NONE, nullptr, error.out()));
    // Writing into a locked (or missing) collection would ask the user to
    // unlock (or create) it: the password is then simply not saved.
    if (!collection || secret_collection_get_locked(collection.get()))
        return false;
    OwnedAttributes attributes(attributesFor(database, user));
    const QByteArray secret = password.toUtf8();
    OwnedValue value(secret_value_new(secret.constData(), secret.size(), "text/plain"));
    const QByteArray label = QStringLiteral("Quorvane password of %1 for %2").arg(user, database).toUtf8();
    OwnedItem item(secret_item_create_sync(collection.get(), schema(), attributes.get(), label.constData(),
                                           value.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, error.out()));
    return bool(item);
}

bool remove(const QString& database, const QString& user)
{
    OwnedService service(openService());
    if (!service)
        return false;
    OwnedItems items(unlockedItems(service.get(), database, user, false));
    bool removed = false;
    for (GList* it = items.get(); it; it = it->next) {
        OwnedError error;
        if (secret_item_delete_sync(SECRET_ITEM(it->data), nullptr, error.out()))
            removed = true;
    }
    return removed;
}

} // namespace win::credentials
