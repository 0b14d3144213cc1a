// TRegUser's password through a real Secret Service: this program runs itself
// again inside its own session bus with an unlocked keyring.
#include "SettingsFixture.h"

#include "ChildTests.h"
#include "uQVNRegistry.h"



TEST(UserPasswordWithKeyring, RoundTrip)
{
    qvntest::runUnderKeyring("UserPasswordInsideKeyring.RoundTrip");
}

using UserPasswordInsideKeyring = SettingsTest;

TEST_F(UserPasswordInsideKeyring, RoundTrip)
{
    QVN_INSIDE_CHILD_ONLY();
    const QString ini = "/srv/vss/Main/SrcSafe.ini";
    TRegUser user;
    user.SetUserName(ini, "Admin");
    user.SetPassword(ini, "s3cret pass");
    EXPECT_EQ(TRegUser().GetPassword(ini), "s3cret pass");
    EXPECT_EQ(TRegUser().GetPassword("/srv/vss/Other/SrcSafe.ini"), QString());
    EXPECT_EQ(TRegUser().Registry().GetValueNames(), QStringList{ini + "-Name"}) << "nothing of it in the registry";

    // Keyed by the user as well: another user has no password until one is saved.
    user.SetUserName(ini, "Guest");
    EXPECT_EQ(TRegUser().GetPassword(ini), QString());
    user.SetUserName(ini, "Admin");
    user.SetPassword(ini, QString());
    EXPECT_EQ(TRegUser().GetPassword(ini), QString()) << "an empty password removes the saved one";
}
