// The merges at check-in before the merge windows exist: each stops its file
// with a message naming where the user's text is, and the visual merge
// control is never offered.
#include "QVNDiffMergeDialog.h"
#include "uQVNFactories.h"
#include "uQVNUtils.h"
#include "uQVNViewCommands.h"

#include <gtest/gtest.h>

TEST(ViewCommands, MergesReportThatTheyAreNotAvailableAndKeepTheUsersTextsPlace)
{
    const auto commands = QVNCommandsFactory->CreateViewCommands();
    EXPECT_FALSE(commands->MergeDialog().IsAvailable());
    try {
        commands->InternalMerge(QStringLiteral("/work/Unit1.org"), QStringLiteral("/work/Unit1.pas"), nullptr);
        ADD_FAILURE() << "the built-in merge ran";
    } catch (const EQVNException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The merge window is not available yet; the file holds the conflict "
                                              "markers and your text is in /work/Unit1.org"));
    }
    QString result = QStringLiteral("untouched");
    EXPECT_THROW(commands->Merge(QStringLiteral("/work/Unit1.pas"), nullptr, result, nullptr), EQVNException);
    EXPECT_EQ(result, QStringLiteral("untouched"));
}
