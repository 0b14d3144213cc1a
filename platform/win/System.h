#pragma once
// Small Windows services: environment, keyboard state, user name, named mutex,
// shell open, loaded library path, version info, desktop, debugger output.
#include "Process.h"

#include <QString>
#include <memory>
#include <optional>

namespace win {

QString getEnv(const QString& name);
void setEnv(const QString& name, const QString& value);

// Shift held at this moment (Qt's modifier state); tests may override it.
bool shiftPressed();
void setShiftPressedOverride(std::optional<bool> pressed);

// The login name of the process owner.
QString userName();

// $XDG_RUNTIME_DIR, else the temp folder: where per-session files live.
QString runtimeFolder();

// A lock file in $XDG_RUNTIME_DIR (else the temp folder) held with a shared
// flock for the life of the object: like a Windows named mutex that every
// holder opens, the name is held while any holder, in any process, is alive.
class NamedMutex {
public:
    explicit NamedMutex(const QString& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    bool owned() const;                      // this object holds its share
    static bool isHeld(const QString& name); // some process holds it

private:
    int m_fd = -1;
};

// Opens a document, URL or mailto through the desktop's opener (xdg-open, or
// $QVN_OPEN_COMMAND). Tells how the wait for the opener ended, as
// startProcess does; throws ProcessError when it cannot be started.
ProcessResult shellOpen(const QString& target, WaitMode mode, const ProcessTimeouts& timeouts = {});

// The path of the shared library (or program) that holds this address (dladdr).
QString loadedLibraryPath(const void* address);

// The file version carried in the ELF note of one of our binaries; empty when none.
QString fileVersion(const QString& path);

// Suspends (or resumes) drawing of every top-level window.
void freezeDesktopDrawing(bool frozen);
// Releases the current mouse grabber, if any.
void releaseMouseCapture();

// Debugger output: standard error.
void debugOutput(const QString& text);

} // namespace win
