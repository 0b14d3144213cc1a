#pragma once
// The SourceSafe visual merge control, used by the visual merge at check-in.
class TQVNDiffMergeDialog {
public:
    virtual ~TQVNDiffMergeDialog();
    // Whether the merge control can be created. No SourceSafe installation
    // here ships it, so check-in falls back to the built-in merge.
    virtual bool IsAvailable();
};
