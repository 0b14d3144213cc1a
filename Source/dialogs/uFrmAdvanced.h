#pragma once
// The advanced options of an item list dialog: a frame over the executor's
// option record. Each control writes its option as soon as it changes;
// LoadFlags sets the controls from the options.
#include "vcl/Forms.h"

class QComboBox;
class TQVNFlags;

class TFrmAdvanced : public vcl::Frame {
    Q_OBJECT
public:
    explicit TFrmAdvanced(QWidget* Owner = nullptr);

    void SetFlags(TQVNFlags* Flags) { FFlags = Flags; }
    TQVNFlags* Flags() const { return FFlags; }
    virtual void LoadFlags() = 0;

protected:
    // A drop-down list shows Value when it is one of its choices; otherwise it is left as it is.
    static void ShowChoice(QComboBox* Box, int Value);

    TQVNFlags* FFlags = nullptr;
};

// What an item list dialog is given to make its advanced frame: a frame of one class.
using TFrmAdvancedClass = TFrmAdvanced* (*)(QWidget* Owner);

template <class T>
TFrmAdvancedClass AdvancedFrameClass()
{
    return [](QWidget* Owner) -> TFrmAdvanced* { return new T(Owner); };
}
