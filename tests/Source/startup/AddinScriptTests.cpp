// End-to-end: qvn-ide, headless and driven by a script, loads the built
// libquorvane.so through --addin, shows the SourceSafe menu and closes cleanly.
#include "win/Registry.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// One IDE the test runs against. The profile serves as the --profile argument, the folder name and
// the test's name suffix, so it has to suit all three.
struct Host {
    const char* profile;
    const char* key; // the host's settings key under the product key
};

// GoogleTest finds this by argument-dependent lookup and prints the profile instead of the
// struct's raw bytes.
void PrintTo(const Host& host, std::ostream* os) { *os << host.profile; }

// The registry links the test and the qvn-ide process: SetUp writes settings before run() starts
// the IDE, and stored() reads afterwards what the IDE left there.
class AddinScript : public testing::TestWithParam<Host> {
protected:
    void SetUp() override
    {
        m_folder = QString::fromStdString(qvntest::makeDir(GetParam().profile).string());
        // No tip window and no update check: nobody is there to close a window.
        setInt("Tips", "JoinList", 0);
        setInt("Options", "CheckEvery", 0);
    }

    // For the delphi host, key("Tips") gives the product key followed by \Delphi\5.0\Tips; without
    // an argument it stops at 5.0.
    std::string key(const char* subKey = nullptr) const
    {
        std::string path = std::string(qvntest::ProductKey) + "\\" + GetParam().key;
        if (subKey)
            path += std::string("\\") + subKey;
        return path;
    }
    void setInt(const char* subKey, const char* name, int value) const
    {
        win::Registry::instance().setValue(win::RootKey::CurrentUser, key(subKey), name,
                                           win::RegValue::fromDWord(static_cast<std::uint32_t>(value)));
    }
    QString stored(const char* name) const
    {
        const auto value = win::Registry::instance().value(win::RootKey::CurrentUser, key(), name);
        // A missing value reads as an empty string, so an expectation on it fails normally instead
        // of dereferencing an empty optional.
        return value ? QString::fromStdString(value->text) : QString();
    }

    // Runs qvn-ide with the add-in on the script; its exit code and output.
    std::pair<int, QString> run(const QString& script) const
    {
        const QString file = m_folder + QStringLiteral("/script.js");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {-1, QStringLiteral("cannot write the script")};
        out.write(script.toUtf8());
        // Closing flushes the buffered text, so the IDE reads the whole script.
        out.close();
        QProcess ide;
        ide.setWorkingDirectory(m_folder);
        // Error output joins standard output, so the caller's searches for failure messages cover
        // both.
        ide.setProcessChannelMode(QProcess::MergedChannels);
        ide.start(QStringLiteral(QVN_IDE), {QStringLiteral("--headless"), QStringLiteral("--profile"),
                                            QString::fromLatin1(GetParam().profile), QStringLiteral("--addin"),
                                            QStringLiteral(QVN_ADDIN), QStringLiteral("--script"), file});
        // False after 60 seconds, but also when the program could not be started. The second wait
        // lets the killed process end before its remaining output is read.
        if (!ide.waitForFinished(60000)) {
            ide.kill();
            ide.waitForFinished();
            return {-1, QStringLiteral("qvn-ide did not finish: ") + QString::fromLocal8Bit(ide.readAll())};
        }
        // After a crash exitCode() means nothing, so -1 stands in and cannot pass for success.
        const int code = ide.exitStatus() == QProcess::NormalExit ? ide.exitCode() : -1;
        return {code, QString::fromLocal8Bit(ide.readAll())};
    }

    QString m_folder;
};

} // namespace

TEST_P(AddinScript, LoadsWithTheSourceSafeMenuAfterToolsAndClosesCleanly)
{
    // If ToolsMenu is the last entry, menu[tools + 1] is undefined and the script throws as well.
    const auto [code, output] = run(QStringLiteral(R"(
        var menu = ide.mainMenu();
        var tools = menu.indexOf("ToolsMenu");
        if (tools < 0 || menu[tools + 1] !== "QVNMenu") throw new Error("menu " + menu);
        var item = ide.find("QVNMenu");
        if (item.caption !== "S&ourceSafe") throw new Error("caption " + item.caption);
        if (ide.prompts.length !== 0) throw new Error("prompts " + ide.prompts);
    )"));
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Can't load"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("failed to start"))) << output.toStdString();

    // The first start recorded the add-in's folder and library.
    EXPECT_TRUE(stored("PATH").endsWith(QStringLiteral("/quorvane"))) << stored("PATH").toStdString();
    EXPECT_EQ(stored("DllName"), QStringLiteral(QVN_ADDIN));
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique;
// the profile qualifies, while the key has a backslash and a dot.
INSTANTIATE_TEST_SUITE_P(Hosts, AddinScript,
                         testing::Values(Host{"delphi", "Delphi\\5.0"}, Host{"cbuilder", "C++Builder\\5.0"}),
                         [](const testing::TestParamInfo<Host>& info) { return std::string(info.param.profile); });
