// The administrator window over a real database, offscreen.
#include "ssadmin/AdminWindow.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(AdminWindow, ShowsUsersAndWritesOptions)
{
    // QApplication keeps references to argc and argv, so these locals are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    const std::string ini = vss::Database::create((qvntest::makeDir("window") / "db").string());
    vss::Database db(ini);
    db.logOn("Admin", "");
    db.addUser("joe", "pw");

    ssadmin::AdminWindow window(db);
    // The widgets are looked up by Qt object name; renaming one in the window makes findChild
    // return null here.
    auto* users = window.findChild<QListWidget*>("lstUsers");
    ASSERT_NE(users, nullptr);
    // One row is the Admin user a new database starts with, the other is joe.
    ASSERT_EQ(users->count(), 2);
    EXPECT_EQ(users->item(0)->text(), "Admin");
    EXPECT_EQ(users->item(1)->text(), "joe");

    auto* multiple = window.findChild<QCheckBox*>("chkMultipleCheckouts");
    auto* masks = window.findChild<QLineEdit*>("edExpandKeywords");
    ASSERT_TRUE(multiple && masks);
    EXPECT_FALSE(multiple->isChecked());
    multiple->setChecked(true);
    masks->setText(" *.pas, *.txt ");
    window.findChild<QPushButton*>("btnApply")->click();

    // A second Database object on the same ini shows that Apply wrote the options to disk and not
    // just into db. The masks typed with blanks around them must come back without any.
    vss::Database reread(ini);
    EXPECT_TRUE(reread.ini().multipleCheckouts());
    EXPECT_EQ(reread.ini().keywordMasks(), (std::vector<std::string>{"*.pas", "*.txt"}));
}

// A wrong password typed into the window's log-on says so before asking again.
TEST(AdminWindow, WrongAdminPasswordIsReported)
{
    const std::string ini = vss::Database::create((qvntest::makeDir("window-logon") / "db").string());
    {
        // This object is gone before db is opened below, so db starts from the stored password.
        vss::Database admin(ini);
        admin.setPassword("Admin", "boss");
    }
    vss::Database db(ini);
    std::vector<std::string> prompts;
    // The callback hands these out front to back, one per prompt, so logOnForWindow has to stop
    // asking after the second.
    std::vector<std::string> typed = {"wrong", "boss"};
    const bool loggedOn = ssadmin::logOnForWindow(db, "", [&](const std::string& prompt) {
        prompts.push_back(prompt);
        std::optional<std::string> answer = typed.front();
        typed.erase(typed.begin());
        return answer;
    });
    EXPECT_TRUE(loggedOn);
    EXPECT_TRUE(db.loggedOn());
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0].find("Invalid"), std::string::npos) << prompts[0];
    EXPECT_NE(prompts[1].find("Invalid SourceSafe user name or password"), std::string::npos) << prompts[1];
    EXPECT_NE(prompts[1], prompts[0]);

    vss::Database again(ini);
    // An empty optional means the user gave no answer, which ends the log-on with false.
    EXPECT_FALSE(ssadmin::logOnForWindow(again, "", [](const std::string&) { return std::nullopt; }));
}

} // namespace
