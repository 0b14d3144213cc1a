#pragma once
// What the IDE keeps in the registry store under its base key: window
// placements ("<base>\Placement\<window>": Left, Top, Width, Height) and the
// editor options ("<base>\Editor\Options": "Editor Font", "Font Size";
// "<base>\Editor\Highlight\<element>": "Foreground Color" as a Windows colour
// value, "Bold" 0/1) and the main window's tool bars ("<base>\Toolbars":
// "Layout", where each bar docks and whether it shows, keyed by the bars'
// names; "Names", the bars it holds, one a line).
#include "Profile.h"

#include <QColor>
#include <QFont>
#include <QMap>
#include <QString>

class QMainWindow;
class QWidget;

namespace host {

void restorePlacement(QWidget* window, const Profile& profile);
void savePlacement(QWidget* window, const Profile& profile);

struct SavedToolBars {
    QByteArray layout;
    QStringList names;
};
SavedToolBars readToolBars(const Profile& profile);
void saveToolBars(QMainWindow* window, const Profile& profile);

struct HighlightStyle {
    QColor foreground;
    bool bold = false;
};

struct EditorOptions {
    QString fontName = QStringLiteral("Courier New");
    int fontSize = 10;
    // Elements: "Comment", "Reserved word", "String", "Number", "Preprocessor".
    QMap<QString, HighlightStyle> highlight;

    QFont font() const;
    static EditorOptions read(const Profile& profile);
    void write(const Profile& profile) const;
};

} // namespace host
