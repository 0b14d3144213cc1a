#pragma once
// Writes a SourceSafe keyword (such as "$Archive: $") into the editor buffer
// of a file, replacing the selection.
#include "ota/ToolsAPI.h"

#include <QLatin1String>
#include <QString>
#include <array>
#include <memory>

// A keyword the SourceSafe menu offers, with its menu item.
struct TQVNKeywordMenuItem {
    QLatin1String Keyword;
    QLatin1String Name;    // component name of the menu item
    QLatin1String Caption;
};

inline constexpr std::array<TQVNKeywordMenuItem, 9> QVNKeywordMenuItems = {{
    {QLatin1String("Archive"), QLatin1String("QVNMnuArchiveName"), QLatin1String("Archive &Name")},
    {QLatin1String("Author"), QLatin1String("QVNMnuFileAuthor"), QLatin1String("File &Author")},
    {QLatin1String("Date"), QLatin1String("QVNMnuLastCheckInDate"), QLatin1String("Last &Check In Date")},
    {QLatin1String("Header"), QLatin1String("QVNMnuFileHeader"), QLatin1String("File Hea&der")},
    {QLatin1String("History"), QLatin1String("QVNMnuFileHistory"), QLatin1String("File &History")},
    {QLatin1String("Modtime"), QLatin1String("QVNMnuLastModificationDate"), QLatin1String("Last &Modification Date")},
    {QLatin1String("Revision"), QLatin1String("QVNMnuSourceSafeVersion"), QLatin1String("SourceSafe &Version")},
    {QLatin1String("JustDate"), QLatin1String("QVNMnuDateWithoutTime"), QLatin1String("Date (Without &Time)")},
    {QLatin1String("NoKeywords"), QLatin1String("QVNMnuStopKeywordExpansion"), QLatin1String("Stop &Keyword Expansion")},
}};

class TQVNKeywordInserter {
public:
    // Finds the IDE's editor of the file; none when the file is not open.
    explicit TQVNKeywordInserter(const QString& LocalPath);

    // Replaces the selection (or inserts at the cursor) with "$Keyword: $",
    // or "$Keyword:: $" while Shift is held. Nothing happens when the file
    // has no source editor.
    void Insert(const QString& Keyword);

private:
    std::shared_ptr<IOTAEditor> FEditor;
};
