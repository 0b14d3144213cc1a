#include "Placement.h"

#include "vcl/ImageList.h"
#include "win/Registry.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMainWindow>
#include <QToolBar>
#include <QScreen>
#include <QWidget>

namespace host {

namespace {

std::string key(const Profile& profile, const QString& tail)
{
    return (profile.baseRegistryKey + QLatin1Char('\\') + tail).toStdString();
}

std::optional<int> readInt(const std::string& path, const char* name)
{
    try {
        const auto value = win::Registry::instance().value(win::RootKey::CurrentUser, path, name);
        if (value && value->type == win::ValueType::DWord)
            return static_cast<int>(value->number);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void writeInt(const std::string& path, const char* name, int value)
{
    try {
        win::Registry::instance().setValue(win::RootKey::CurrentUser, path, name,
                                           win::RegValue::fromDWord(static_cast<std::uint32_t>(value)));
    } catch (const std::exception&) {
        // A read-only store keeps the old placement; nothing else depends on it.
    }
}

const QMap<QString, HighlightStyle>& defaultHighlight()
{
    static const QMap<QString, HighlightStyle> styles{
        {QStringLiteral("Comment"), {QColor(0, 0, 128), false}},
        {QStringLiteral("Reserved word"), {QColor(0, 0, 0), true}},
        {QStringLiteral("String"), {QColor(0, 0, 255), false}},
        {QStringLiteral("Number"), {QColor(0, 0, 255), false}},
        {QStringLiteral("Preprocessor"), {QColor(0, 128, 0), false}},
    };
    return styles;
}

} // namespace

void restorePlacement(QWidget* window, const Profile& profile)
{
    const std::string path = key(profile, QStringLiteral("Placement\\") + window->objectName());
    const auto left = readInt(path, "Left"), top = readInt(path, "Top");
    const auto width = readInt(path, "Width"), height = readInt(path, "Height");
    if (!left || !top || !width || !height)
        return;
    QRect rect(*left, *top, std::max(*width, 100), std::max(*height, 60));
    // Only where a screen still shows it.
    if (QScreen* screen = QGuiApplication::screenAt(rect.center()); !screen)
        return;
    window->setGeometry(rect);
}

void savePlacement(QWidget* window, const Profile& profile)
{
    const std::string path = key(profile, QStringLiteral("Placement\\") + window->objectName());
    const QRect rect = window->geometry();
    writeInt(path, "Left", rect.x());
    writeInt(path, "Top", rect.y());
    writeInt(path, "Width", rect.width());
    writeInt(path, "Height", rect.height());
}

SavedToolBars readToolBars(const Profile& profile)
{
    SavedToolBars saved;
    try {
        win::Registry& registry = win::Registry::instance();
        const std::string path = key(profile, QStringLiteral("Toolbars"));
        if (auto layout = registry.value(win::RootKey::CurrentUser, path, "Layout"); layout && layout->type == win::ValueType::Binary)
            saved.layout = QByteArray(reinterpret_cast<const char*>(layout->bytes.data()), static_cast<qsizetype>(layout->bytes.size()));
        if (auto names = registry.value(win::RootKey::CurrentUser, path, "Names"); names && names->type == win::ValueType::String)
            saved.names = QString::fromStdString(names->text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    } catch (const std::exception&) {
    }
    return saved;
}

void saveToolBars(QMainWindow* window, const Profile& profile)
{
    QStringList names;
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        if (!bar->objectName().isEmpty())
            names.append(bar->objectName());
    const QByteArray layout = window->saveState();
    try {
        win::Registry& registry = win::Registry::instance();
        const std::string path = key(profile, QStringLiteral("Toolbars"));
        registry.setValue(win::RootKey::CurrentUser, path, "Layout",
                          win::RegValue::fromBinary(std::vector<unsigned char>(layout.begin(), layout.end())));
        registry.setValue(win::RootKey::CurrentUser, path, "Names",
                          win::RegValue::fromString(names.join(QLatin1Char('\n')).toStdString()));
    } catch (const std::exception&) {
        // A read-only store keeps the old layout, as it keeps window placements.
    }
}

QFont EditorOptions::font() const
{
    QFont f(fontName, fontSize);
    f.setStyleHint(QFont::TypeWriter);
    if (!QFontDatabase::families().contains(fontName))
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(fontSize);
    return f;
}

EditorOptions EditorOptions::read(const Profile& profile)
{
    EditorOptions options;
    options.highlight = defaultHighlight();
    try {
        win::Registry& registry = win::Registry::instance();
        const std::string path = key(profile, QStringLiteral("Editor\\Options"));
        if (auto font = registry.value(win::RootKey::CurrentUser, path, "Editor Font");
            font && font->type == win::ValueType::String && !font->text.empty())
            options.fontName = QString::fromStdString(font->text);
        if (auto size = readInt(path, "Font Size"); size && *size >= 6 && *size <= 72)
            options.fontSize = *size;
        for (auto it = options.highlight.begin(); it != options.highlight.end(); ++it) {
            const std::string element = key(profile, QStringLiteral("Editor\\Highlight\\") + it.key());
            if (auto color = readInt(element, "Foreground Color"))
                it->foreground = vcl::colorFromWindows(static_cast<unsigned>(*color));
            if (auto bold = readInt(element, "Bold"))
                it->bold = *bold != 0;
        }
    } catch (const std::exception&) {
    }
    return options;
}

void EditorOptions::write(const Profile& profile) const
{
    try {
        win::Registry& registry = win::Registry::instance();
        const std::string path = key(profile, QStringLiteral("Editor\\Options"));
        registry.setValue(win::RootKey::CurrentUser, path, "Editor Font", win::RegValue::fromString(fontName.toStdString()));
        writeInt(path, "Font Size", fontSize);
        for (auto it = highlight.begin(); it != highlight.end(); ++it) {
            const std::string element = key(profile, QStringLiteral("Editor\\Highlight\\") + it.key());
            writeInt(element, "Foreground Color", static_cast<int>(vcl::windowsColor(it->foreground)));
            writeInt(element, "Bold", it->bold ? 1 : 0);
        }
    } catch (const std::exception&) {
    }
}

} // namespace host
