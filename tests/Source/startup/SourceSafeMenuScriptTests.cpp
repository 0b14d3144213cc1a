// End-to-end: qvn-ide as scripts/run starts it (the demo project bound to its
// demo SourceSafe database), driven by a script through the real menu, the
// keyboard and the editor: the SourceSafe menu follows the front file's
// state, Check Out and Check In with a comment go through their dialogs, the
// editor's status panel follows, and SS.EXE reads the comment back.
#include "TestSupport.h"
#include "win/Registry.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

constexpr int TimeoutMs = 120000;

struct Finished {
  int code;
  QString output;
};

Finished runProcess(const QString &program, const QStringList &arguments,
                    const QProcessEnvironment &env) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(program, arguments);
  if (!process.waitForFinished(TimeoutMs)) {
    process.kill();
    process.waitForFinished();
    return {-1, program + QStringLiteral(" did not finish: ") +
                    QString::fromLocal8Bit(process.readAll())};
  }
  const int code =
      process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return {code, QString::fromLocal8Bit(process.readAll())};
}

} // namespace

TEST(SourceSafeMenuScript,
     ChecksTheFrontFileOutAndInThroughTheMenuAndItsDialogs) {
  // No tip window and no update check: nobody is there to close a window.
  const std::string settings =
      std::string(qvntest::ProductKey) + "\\Delphi\\5.0";
  auto &registry = win::Registry::instance();
  registry.setValue(win::RootKey::CurrentUser, settings + "\\Tips", "JoinList",
                    win::RegValue::fromDWord(0));
  registry.setValue(win::RootKey::CurrentUser, settings + "\\Options",
                    "CheckEvery", win::RegValue::fromDWord(0));

  const QString folder =
      QString::fromStdString(qvntest::makeDir("menu-script").string());
  const QString demo =
      qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/quorvane-demo");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("BUILD"), QStringLiteral(QVN_BUILD));
  // The demo database's user: the silent log-on when the menu first opens.
  env.insert(QStringLiteral("SSUSER"), QStringLiteral("Admin"));
  env.insert(QStringLiteral("SSPWD"), QString());

  const QString script = folder + QStringLiteral("/menu.js");
  QFile out(script);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(QStringLiteral(R"js(
        var main = "%1/Main.pas";
        function check(ok, what) { if (!ok) throw new Error(what); }
        function panels() { ide.processEvents(); return ide.find("StatusBar").items; }
        function openMenu() {
            ide.find("QVNMenu").trigger();
            return {
                checkOut: ide.find("QVNMnuCheckOutCurrentFile"),
                checkIn: ide.find("QVNMnuCheckInCurrentFile")
            };
        }

        var editor = ide.activeEditor();
        check(editor && editor.fileName === main, "front file " + (editor && editor.fileName));
        check(editor.readOnly, "a checked-in copy is read-only");
        check(panels().indexOf("Checked in") >= 0, "panels before " + panels());

        var menu = openMenu();
        check(menu.checkOut.caption === "Check &Out Main.pas", "check out caption " + menu.checkOut.caption);
        check(menu.checkOut.enabled, "check out disabled on a checked-in file");
        check(menu.checkIn.caption === "Check &In Main.pas", "check in caption " + menu.checkIn.caption);
        check(!menu.checkIn.enabled, "check in enabled on a checked-in file");

        ide.answer("^Check Out$", function (form) {
            ide.find("btnOK").click();
            return "OK";
        });
        menu.checkOut.trigger();
        check(ide.prompts.indexOf("Check Out") >= 0, "no Check Out dialog: " + ide.prompts);
        check(panels().indexOf("Checked out") >= 0, "panels after check out " + panels());
        check(!ide.activeEditor().readOnly, "still read-only after check out");

        menu = openMenu();
        check(!menu.checkOut.enabled, "check out enabled on a file checked out to me");
        check(menu.checkIn.enabled, "check in disabled on a file checked out to me");

        editor = ide.activeEditor();
        editor.setCursor(editor.text.indexOf("Inc(FCount)"));
        editor.type("// counted\n");
        check(ide.save(main), "save");
        check(ide.fileText(main).indexOf("// counted") >= 0, "the line is not on disk");

        ide.answer("^Check In$", function (form) {
            ide.find("mmComment").type("Counted the clicks");
            ide.find("btnOK").click();
            return "OK";
        });
        menu.checkIn.trigger();
        check(ide.prompts.indexOf("Check In") >= 0, "no Check In dialog: " + ide.prompts);
        check(panels().indexOf("Checked in") >= 0, "panels after check in " + panels());
        check(ide.prompts.length === 2, "prompts " + ide.prompts);
    )js")
                .arg(demo)
                .toUtf8());
  out.close();

  const Finished ide = runProcess(
      QStringLiteral(QVN_RUN),
      {QStringLiteral("--headless"), QStringLiteral("--script"), script}, env);
  ASSERT_EQ(ide.code, 0) << ide.output.toStdString();

  env.insert(QStringLiteral("SSDIR"), demo + QStringLiteral("-vss"));
  const Finished history = runProcess(
      QStringLiteral(QVN_SS),
      {QStringLiteral("History"), QStringLiteral("$/Demo/Main.pas")}, env);
  ASSERT_EQ(history.code, 0) << history.output.toStdString();
  EXPECT_TRUE(history.output.contains(QStringLiteral("Counted the clicks")))
      << history.output.toStdString();
  EXPECT_TRUE(history.output.contains(QStringLiteral("Version 2")))
      << history.output.toStdString();
}
