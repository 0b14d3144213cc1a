/*
 * Checks that passwords are saved, found, replaced and removed by database and user, with an open
 * keyring, a locked one and no reachable session bus. The WithKeyring tests only hand the name of
 * an InsideKeyring test to runUnderKeyring; the checks themselves are in the test named. The last
 * test needs no keyring and changes the bus address in its own process instead. libsecret is
 * included first because GLib headers use "signals" as a member name, which Qt defines as a macro.
 */
#include <libsecret/secret.h>

#include "win/Credentials.h"
#include "ChildTests.h"
#include "TestSupport.h"

#include <gtest/gtest.h>


namespace creds = win::credentials;

namespace {

// Serves only as a lookup key; no file is created at this path.
const QString Database = "/srv/vss/Main/srcsafe.ini";

TEST(CredentialsWithKeyring, SaveFindReplaceRemove)
{
    // The text has to match the suite and test name of the inner test exactly, so rename both
    // together.
    qvntest::runUnderKeyring("CredentialsInsideKeyring.SaveFindReplaceRemove");
}

TEST(CredentialsWithKeyring, LockedCollectionGivesNoAnswerAndNoPrompt)
{
    qvntest::runUnderKeyring("CredentialsInsideKeyring.LockedCollectionGivesNoAnswerAndNoPrompt");
}

TEST(CredentialsInsideKeyring, SaveFindReplaceRemove)
{
    QVN_INSIDE_CHILD_ONLY();
    ASSERT_TRUE(creds::available());
    EXPECT_EQ(creds::lookup(Database, "Admin"), std::nullopt);
    EXPECT_FALSE(creds::remove(Database, "Admin"));

    // Standard error is captured around both saves and lookups, to prove that neither password
    // ends up in a diagnostic message.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(creds::store(Database, "Admin", "first secret"));
    EXPECT_EQ(creds::lookup(Database, "Admin"), QString("first secret"));
    // Saving under the same key replaces the first password. The new one holds a two-byte and a
    // three-byte UTF-8 character, so it comes back equal only if the encoding is kept.
    ASSERT_TRUE(creds::store(Database, "Admin", QString::fromUtf8("zweites Geheimnis \xc3\xa4\xe2\x82\xac")));
    EXPECT_EQ(creds::lookup(Database, "Admin"), QString::fromUtf8("zweites Geheimnis \xc3\xa4\xe2\x82\xac"));
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_EQ(diagnostics.find("first secret"), std::string::npos) << diagnostics;
    EXPECT_EQ(diagnostics.find("Geheimnis"), std::string::npos) << diagnostics;

    // Keyed by both the database and the user.
    ASSERT_TRUE(creds::store(Database, "Guest", ""));
    EXPECT_EQ(creds::lookup(Database, "Guest"), QString(""));
    EXPECT_EQ(creds::lookup("/srv/vss/Other/srcsafe.ini", "Admin"), std::nullopt);
    // User names are compared with case, so "admin" does not find the entry of "Admin".
    EXPECT_EQ(creds::lookup(Database, "admin"), std::nullopt);

    EXPECT_TRUE(creds::remove(Database, "Admin"));
    EXPECT_EQ(creds::lookup(Database, "Admin"), std::nullopt);
    // Removing what is already gone reports false, and the entry of the other user stays.
    EXPECT_FALSE(creds::remove(Database, "Admin"));
    EXPECT_EQ(creds::lookup(Database, "Guest"), QString(""));
}

TEST(CredentialsInsideKeyring, LockedCollectionGivesNoAnswerAndNoPrompt)
{
    QVN_INSIDE_CHILD_ONLY();
    // Saved before the lock, so that the calls below fail because of the lock and not because
    // nothing is there.
    ASSERT_TRUE(creds::store(Database, "Admin", "kept"));

    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr);
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr);
    GList* objects = g_list_append(nullptr, collection);
    // Returns the number of objects locked, here the one collection. Freeing the list afterwards
    // leaves the collection itself alive until its unref at the end.
    ASSERT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
    g_list_free(objects);

    // Nothing found, nothing saved or removed; no unlock is asked for (with no
    // display a prompt could never be answered and these calls would not return).
    EXPECT_EQ(creds::lookup(Database, "Admin"), std::nullopt);
    EXPECT_FALSE(creds::store(Database, "Admin", "replaced"));
    EXPECT_FALSE(creds::remove(Database, "Admin"));

    // The saved item is still there, only locked.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, (gpointer) "user", (gpointer) "Admin");
    // libsecret also matches on the schema name, so it has to be the one the password was saved
    // under, or the search finds nothing.
    const SecretSchema schema = {"org.brindlecote.Quorvane.Password", SECRET_SCHEMA_NONE,
                                 {{"database", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // Without SECRET_SEARCH_ALL at most one item would come back and the count would prove
    // nothing. With it, a count of 1 shows that the refused store added no second item. No unlock
    // flag is given, so the item stays locked.
    GList* all = secret_service_search_sync(service, &schema, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    ASSERT_EQ(g_list_length(all), 1u);
    EXPECT_TRUE(secret_item_get_locked(SECRET_ITEM(all->data)));
    g_list_free_full(all, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(collection);
    g_object_unref(service);
}

TEST(CredentialsWithoutStore, NothingSavedNothingBreaks)
{
    // A null array means the variable was not set, and the end of the test uses that to choose
    // between unsetting and restoring it.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The path lies in a folder made for this test where nothing listens, so the address is well
    // formed but connecting fails.
    const QString nowhere = QString::fromStdString((qvntest::makeDir("no-bus") / "socket").string());
    const struct {
        const char* name;
        QByteArray address;
    } cases[] = {
        {"unset", {}},
        {"no socket", ("unix:path=" + nowhere).toUtf8()},
        {"malformed", "not an address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.address.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", c.address);
        EXPECT_FALSE(creds::available());
        EXPECT_FALSE(creds::store(Database, "Admin", "secret"));
        EXPECT_EQ(creds::lookup(Database, "Admin"), std::nullopt);
        EXPECT_FALSE(creds::remove(Database, "Admin"));
    }
    if (saved.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

} // namespace
