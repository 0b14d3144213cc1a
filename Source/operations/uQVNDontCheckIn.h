#pragma once
// The file masks that must never be checked in or added ("DontCheckIn").
#include <QString>
#include <QStringList>

class TQVNDontCheckIn {
public:
    // Loads the masks from the options.
    TQVNDontCheckIn();

    // False when the full local path matches one of the masks ("*", "?",
    // "[set]", ignoring case); true otherwise, also without masks.
    bool IsAllowed(const QString& FileName) const;
    QStringList Masks() const { return FMasks; }

private:
    QStringList FMasks;
};
