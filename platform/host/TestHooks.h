#pragma once
// The host's test hooks: the only code paths that exist for tests, so they can
// make happen what a person cannot on purpose. Each is off unless a test turns
// it on, in the test process or through the command line's test hook options
// (listed in a section of their own in qvn-ide --help).
#include <QCommandLineOption>
#include <QString>

class QCommandLineParser;

namespace host {

class TestHooks {
public:
    // The module of this file (a full path or a file name, ignoring case)
    // fails for that editor index as an access violation would.
    void setFailingEditor(const QString& fileName, int index);
    bool editorFails(const QString& moduleFile, int index) const;

private:
    QString m_failingFile;
    int m_failingIndex = -1;
};

// The command line's test hook options: --script FILE and --headless (a run
// driven by a script, its prompts and modal forms answered by the script, with
// no display) and --fail-editor FILE:INDEX.
class TestHookOptions {
public:
    TestHookOptions();
    // Adds the options, hidden from the parser's own list.
    void addTo(QCommandLineParser& parser) const;
    // Their section of the help.
    QString help() const;
    // Turns on the hooks the command line asked for.
    void apply(const QCommandLineParser& parser, TestHooks& hooks) const;

    const QCommandLineOption script;
    const QCommandLineOption headless;
    const QCommandLineOption failEditor;
};

} // namespace host
