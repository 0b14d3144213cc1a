#pragma once
// The components every window shares: the one image list that lists, trees,
// tool bars and to-do entries draw from. Created on first use and kept until
// the add-in shuts down.
#include "vcl/ImageList.h"

#include <QObject>
#include <cstdint>

class TDmGlobalComps : public QObject {
    Q_OBJECT
public:
    // Indexes the code relies on; the others are tool bar and menu pictures.
    enum : int {
        ImageComment = 2,
        ImageStateFirst = 20, // 20 + a TQVNCheckOutState
        ImageSortedDescending = 24,
        ImageSortedAscending = 25,
        ImageFolderClosed = 26,
        ImageFolderOpen = 27,
    };

    explicit TDmGlobalComps(QObject* Owner = nullptr);

    // The picture of an item's check-out state; -1 for a value that is no state.
    static int GetStateImageIndex(std::uint8_t State);
    static int GetStateImageIndex(int State);

    vcl::ImageList* imglImages = nullptr;
};

// The data module, created on the first call.
TDmGlobalComps* DmGlobalComps();
// Frees the data module (at shut-down); the next call to DmGlobalComps makes a new one.
void FreeDmGlobalComps();
