// qvn-ide: a small IDE for Delphi 5 and C++Builder 5 projects that offers the
// Open Tools API to its add-ins.
#include "Addins.h"
#include "vcl/Application.h"
#include "EditWindow.h"
#include "Ide.h"
#include "MainWindow.h"
#include "Profile.h"
#include "vcl/Prompts.h"
#include "Script.h"
#include "TestHooks.h"
#include "win/WindowDirectory.h"
#include "Windows.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <cstdio>

namespace {

// First-run layout: main window across the top, the Project Manager on the
// left under it and the editor beside it, as the IDE arranges them.
void placeWindows(host::Ide& ide)
{
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1280, 1024);
    const int top = screen.top() + 170;
    if (ide.mainWindow()->pos() == QPoint(0, 0))
        ide.mainWindow()->setGeometry(screen.left(), screen.top(), std::min(screen.width(), 1100), 130);
    auto place = [&](QWidget* window, QRect rect) {
        if (window->geometry().topLeft() == QPoint(0, 0))
            window->setGeometry(rect);
    };
    place(ide.projectManager(), QRect(screen.left(), top, 300, std::min(560, screen.height() - top)));
    place(ide.editWindow(), QRect(screen.left() + 310, top, std::min(760, screen.width() - 310), std::min(600, screen.height() - top)));
    place(ide.toDoWindow(), QRect(screen.left() + 310, top + 300, 560, 220));
}

} // namespace

// The offscreen platform reports every window call it cannot do; a headless
// run has no use for those lines.
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")) ||
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

int main(int argc, char** argv)
{
    bool headless = false;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--headless") == 0)
            headless = true;
    if (headless) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quietOffscreen);
    }
    else if (qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb"); // window placement and raising need X11

    // The command line is read before the application starts, so usage and
    // argument errors need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A Delphi 5 / C++Builder 5 IDE for Quorvane"));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption profileOption(QStringLiteral("profile"), QStringLiteral("delphi (default) or cbuilder"),
                                           QStringLiteral("name"), QStringLiteral("delphi"));
    const QCommandLineOption addinOption(QStringLiteral("addin"), QStringLiteral("Load this add-in library"), QStringLiteral("path"));
    parser.addOptions({profileOption, addinOption});
    const host::TestHookOptions testHooks;
    testHooks.addTo(parser);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Files or projects to open"));
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "qvn-ide: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        // Without an application the usage line cannot name the program itself.
        const QString usage = parser.helpText().replace(QLatin1String("<executable_name>"), QLatin1String("qvn-ide"));
        std::fputs(qPrintable(usage + testHooks.help()), stdout);
        return 0;
    }
    if (!headless && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("qvn-ide: no display (DISPLAY is not set); --headless runs a script without one\n", stderr);
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qvn-ide"));
    QApplication::setQuitOnLastWindowClosed(false);

    const host::Profile profile = host::Profile::named(parser.value(profileOption));
    if (profile.name.isEmpty()) {
        std::fprintf(stderr, "qvn-ide: unknown profile '%s' (delphi or cbuilder)\n", qPrintable(parser.value(profileOption)));
        return 2;
    }
    vcl::Application::instance();
    std::shared_ptr<host::Ide> ide = host::Ide::create(profile);
    testHooks.apply(parser, ide->testHooks());
    placeWindows(*ide);
    ide->mainWindow()->show();
    ide->projectManager()->show();
    if (!headless) // other programs find the IDE by its title
        win::publishWindow(ide->mainWindow());

    int code = 0;
    auto start = [&] {
        for (const QString& file : parser.positionalArguments())
            vcl::guarded(nullptr, [&] { ide->openFile(file); });
        for (const QString& addin : host::registeredAddins(*ide) + parser.values(addinOption))
            host::loadAddin(*ide, addin);
    };
    if (parser.isSet(testHooks.script)) {
        // Start-up runs with the script's prompts in place: a prompt it shows
        // fails the script instead of waiting for a person.
        code = host::runScript(*ide, parser.value(testHooks.script), start);
    } else {
        start();
        code = app.exec();
    }
    ide->shutdown();
    ide.reset();
    return code;
}
