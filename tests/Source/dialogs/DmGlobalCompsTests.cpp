/*
 * Checks that DmGlobalComps() hands out one shared module until FreeDmGlobalComps() drops it, and
 * a filled one again afterwards. The second test maps check-out states to image indexes, with -1
 * for values outside the four known states. The first test ends by freeing the module, so it
 * leaves none behind.
 */
#include "uDmGlobalComps.h"

#include "QVNTypes.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QImage>

TEST(DmGlobalComps, SharedImageListOfDistinctPictures)
{
    qvntest::app();
    TDmGlobalComps* comps = DmGlobalComps();
    EXPECT_EQ(DmGlobalComps(), comps) << "one module until shut-down";
    vcl::ImageList* images = comps->imglImages;
    ASSERT_EQ(images->Count(), 29);
    EXPECT_EQ(images->Width(), 16);
    EXPECT_EQ(images->Height(), 16);
    for (int i = 0; i < images->Count(); ++i) {
        const QImage picture = images->GetBitmap(i).toImage();
        ASSERT_EQ(picture.size(), QSize(16, 16)) << "image " << i;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(picture, images->GetBitmap(j).toImage()) << "images " << j << " and " << i << " look alike";
    }
    FreeDmGlobalComps();
    EXPECT_EQ(DmGlobalComps()->imglImages->Count(), 29) << "a new module after it was freed";
    FreeDmGlobalComps();
}

TEST(DmGlobalComps, CheckOutStatePictures)
{
    struct Row {
        int state;
        int index;
    } rows[] = {
        {cosNotCheckedOut, 20}, {cosCheckedOutByOther, 21}, {cosCheckedOutByMe, 22}, {cosNoItem, 23},
        {4, -1}, {-1, -1}, {255, -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TDmGlobalComps::GetStateImageIndex(row.state), row.index) << row.state;
        // 4 and 255 fit a byte and go through both overloads; -1 is kept out because the cast
        // would turn it into 255.
        if (row.state >= 0 && row.state <= 255) {
            EXPECT_EQ(TDmGlobalComps::GetStateImageIndex(static_cast<std::uint8_t>(row.state)), row.index) << row.state;
        }
    }
    EXPECT_EQ(TDmGlobalComps::GetStateImageIndex(cosCheckedOutByMe), 22) << "the enum takes the byte lookup";
}
