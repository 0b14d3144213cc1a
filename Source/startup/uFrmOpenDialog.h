#pragma once
// Docks the "open from SourceSafe" strip under the IDE's file-open dialog.
class TQVNOpenDialog {
public:
    virtual ~TQVNOpenDialog();
};
