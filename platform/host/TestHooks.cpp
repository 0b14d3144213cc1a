#include "TestHooks.h"

#include "ModuleFiles.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace host {

namespace {

QCommandLineOption hiddenOption(const QString& name, const QString& description, const QString& valueName = {})
{
    QCommandLineOption option(name, description, valueName);
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

} // namespace

void TestHooks::setFailingEditor(const QString& fileName, int index)
{
    m_failingFile = fileName;
    m_failingIndex = index;
}

bool TestHooks::editorFails(const QString& moduleFile, int index) const
{
    if (m_failingIndex < 0 || index != m_failingIndex)
        return false;
    return sameFile(moduleFile, m_failingFile) || sameFile(QFileInfo(moduleFile).fileName(), m_failingFile);
}

TestHookOptions::TestHookOptions()
    : script(hiddenOption(QStringLiteral("script"),
                          QStringLiteral("Run this JavaScript file, then exit; it answers the prompts"),
                          QStringLiteral("file"))),
      headless(hiddenOption(QStringLiteral("headless"), QStringLiteral("No display (offscreen)"))),
      failEditor(hiddenOption(QStringLiteral("fail-editor"),
                              QStringLiteral("The module of FILE fails for editor INDEX as an access violation would"),
                              QStringLiteral("file:index")))
{
}

void TestHookOptions::addTo(QCommandLineParser& parser) const { parser.addOptions({script, headless, failEditor}); }

QString TestHookOptions::help() const
{
    QList<std::pair<QString, QString>> rows;
    qsizetype width = 0;
    for (const QCommandLineOption* option : {&script, &headless, &failEditor}) {
        QString name = QStringLiteral("--") + option->names().first();
        if (!option->valueName().isEmpty())
            name += QStringLiteral(" <%1>").arg(option->valueName());
        width = std::max(width, name.size());
        rows.append({name, option->description()});
    }
    QString text = QStringLiteral("\nTest hooks (for tests and scripted runs):\n");
    for (const auto& [name, description] : rows)
        text += QStringLiteral("  %1  %2\n").arg(name, -int(width)).arg(description);
    return text;
}

void TestHookOptions::apply(const QCommandLineParser& parser, TestHooks& hooks) const
{
    if (parser.isSet(failEditor)) {
        const QString value = parser.value(failEditor);
        const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
        hooks.setFailingEditor(value.left(colon), value.mid(colon + 1).toInt());
    }
}

} // namespace host
