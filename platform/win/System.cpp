#include "System.h"

#include "Files.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

namespace win {

namespace {

// -1: no override; 0/1: the state tests asked for.
std::atomic<int> g_shiftOverride{-1};

QString mutexFile(const QString& name)
{
    // A name is one file in that folder, whatever it holds.
    QString fileName = name;
    fileName.replace(u'/', u'_');
    return QDir(runtimeFolder()).filePath(fileName + QStringLiteral(".lock"));
}

int openLockFile(const QString& path, int flags)
{
    return ::open(QFile::encodeName(path).constData(), flags | O_RDWR | O_CLOEXEC, 0600);
}

} // namespace

QString getEnv(const QString& name)
{
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

void setEnv(const QString& name, const QString& value)
{
    qputenv(name.toLocal8Bit().constData(), value.toLocal8Bit());
}

QString runtimeFolder()
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !folder.isEmpty() && QDir(folder).exists() ? folder : tempFolder();
}

bool shiftPressed()
{
    const int forced = g_shiftOverride.load();
    if (forced >= 0)
        return forced == 1;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void setShiftPressedOverride(std::optional<bool> pressed)
{
    g_shiftOverride.store(pressed ? int(*pressed) : -1);
}

QString userName()
{
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QString fromEnv = qEnvironmentVariable("USER");
    return fromEnv.isEmpty() ? QString::number(::geteuid()) : fromEnv;
}

NamedMutex::NamedMutex(const QString& name)
{
    // Each holder takes a share: the name stays held until the last holder goes.
    m_fd = openLockFile(mutexFile(name), O_CREAT);
    if (m_fd >= 0 && ::flock(m_fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

NamedMutex::~NamedMutex()
{
    // The file stays: removing it could let two holders lock different files.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool NamedMutex::owned() const
{
    return m_fd >= 0;
}

bool NamedMutex::isHeld(const QString& name)
{
    const int fd = openLockFile(mutexFile(name), 0);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

ProcessResult shellOpen(const QString& target, WaitMode mode, const ProcessTimeouts& timeouts)
{
    ProcessRequest request;
    QStringList opener = splitCommandLine(qEnvironmentVariable("QVN_OPEN_COMMAND"));
    if (opener.isEmpty())
        opener = {QStringLiteral("xdg-open")};
    request.program = opener.takeFirst();
    request.arguments = opener;
    request.arguments.append(target);
    return startProcess(request, mode, timeouts);
}

QString loadedLibraryPath(const void* address)
{
    Dl_info info{};
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    const QFileInfo file(QFile::decodeName(info.dli_fname));
    // The main program may be reported by the name it was started with.
    if (!file.exists())
        return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return file.absoluteFilePath();
}

namespace {

// Our binaries carry one note "QVN", type 1, in this section; its descriptor
// is the file version text.
constexpr char VersionSection[] = ".note.qvn.version";
constexpr char VersionNoteName[] = "QVN";
constexpr uint32_t VersionNoteType = 1;
constexpr uint32_t SectionTypeNote = 7;

// Bounds-checked little-endian reads over a mapped file.
class ElfView {
public:
    ElfView(const uchar* data, qint64 size) : m_data(data), m_size(uint64_t(size)) {}
    bool has(uint64_t offset, uint64_t length) const
    {
        return offset <= m_size && length <= m_size - offset;
    }
    uint64_t read(uint64_t offset, int bytes) const
    {
        uint64_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = (value << 8) | m_data[offset + uint64_t(i)];
        return value;
    }
    const uchar* at(uint64_t offset) const { return m_data + offset; }

private:
    const uchar* m_data;
    uint64_t m_size;
};

uint64_t align4(uint64_t n)
{
    return (n + 3) & ~uint64_t(3);
}

QString versionInNotes(const ElfView& elf, uint64_t offset, uint64_t size)
{
    const uint64_t end = offset + size;
    while (offset < end && end - offset >= 12) {
        const uint64_t nameSize = elf.read(offset, 4);
        const uint64_t descSize = elf.read(offset + 4, 4);
        const uint64_t type = elf.read(offset + 8, 4);
        const uint64_t nameAt = offset + 12;
        const uint64_t descAt = nameAt + align4(nameSize);
        const uint64_t next = descAt + align4(descSize);
        if (next > end)
            return {};
        if (type == VersionNoteType && nameSize == sizeof VersionNoteName
            && std::memcmp(elf.at(nameAt), VersionNoteName, sizeof VersionNoteName) == 0) {
            const char* desc = reinterpret_cast<const char*>(elf.at(descAt));
            return QString::fromUtf8(desc, int(::strnlen(desc, descSize)));
        }
        offset = next;
    }
    return {};
}

QString versionInElf(const ElfView& elf)
{
    static const uchar magic[] = {0x7f, 'E', 'L', 'F', 2 /* 64-bit */, 1 /* little-endian */};
    if (!elf.has(0, 64) || std::memcmp(elf.at(0), magic, sizeof magic) != 0)
        return {};
    const uint64_t sectionsAt = elf.read(0x28, 8);
    const uint64_t entrySize = elf.read(0x3a, 2);
    uint64_t count = elf.read(0x3c, 2);
    uint64_t namesIndex = elf.read(0x3e, 2);
    if (entrySize < 64 || !elf.has(sectionsAt, entrySize))
        return {};
    // Many sections: the real count and name index live in section 0.
    if (count == 0)
        count = elf.read(sectionsAt + 0x20, 8);
    if (namesIndex == 0xffff)
        namesIndex = elf.read(sectionsAt + 0x28, 4);
    if (count == 0 || count > (UINT64_MAX / entrySize) || !elf.has(sectionsAt, count * entrySize)
        || namesIndex >= count)
        return {};
    auto header = [&](uint64_t index) { return sectionsAt + index * entrySize; };
    const uint64_t namesAt = elf.read(header(namesIndex) + 0x18, 8);
    const uint64_t namesSize = elf.read(header(namesIndex) + 0x20, 8);
    if (!elf.has(namesAt, namesSize))
        return {};
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t h = header(i);
        const uint64_t nameOffset = elf.read(h, 4);
        if (elf.read(h + 4, 4) != SectionTypeNote || nameOffset >= namesSize)
            continue;
        const char* name = reinterpret_cast<const char*>(elf.at(namesAt + nameOffset));
        if (::strnlen(name, namesSize - nameOffset) != sizeof VersionSection - 1
            || std::memcmp(name, VersionSection, sizeof VersionSection - 1) != 0)
            continue;
        const uint64_t offset = elf.read(h + 0x18, 8);
        const uint64_t size = elf.read(h + 0x20, 8);
        if (!elf.has(offset, size))
            return {};
        return versionInNotes(elf, offset, size);
    }
    return {};
}

} // namespace

QString fileVersion(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return {};
    const uchar* data = file.map(0, file.size());
    if (!data)
        return {};
    return versionInElf(ElfView(data, file.size()));
}

void freezeDesktopDrawing(bool frozen)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->setUpdatesEnabled(!frozen);
}

void releaseMouseCapture()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
}

void debugOutput(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace win
