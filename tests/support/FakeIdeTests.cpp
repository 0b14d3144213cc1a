// The guard that installs a fake IDE: a test that fails half-way by an
// exception still leaves the IDE the next test expects.
#include "FakeIde.h"

#include <gtest/gtest.h>

TEST(IdeInstalled, PutsThePreviousServicesBackAlsoWhenTheScopeEndsByAnException)
{
    const auto outer = std::make_shared<fake::Host>("Software\\Borland\\Delphi\\5.0", "Delphi");
    fake::ToolServicesFake outerTools;
    const fake::IdeInstalled installed(outer, &outerTools);
    ASSERT_EQ(BorlandIDEServices, outer);
    ASSERT_EQ(ToolServices, &outerTools);

    const auto inner = std::make_shared<fake::Ide>();
    fake::ToolServicesFake innerTools;
    EXPECT_THROW(
        {
            const fake::IdeInstalled again(inner, &innerTools);
            EXPECT_EQ(BorlandIDEServices, inner);
            EXPECT_EQ(ToolServices, &innerTools);
            throw std::runtime_error("a test failing half-way");
        },
        std::runtime_error);
    EXPECT_EQ(BorlandIDEServices, outer);
    EXPECT_EQ(ToolServices, &outerTools);

    {
        const fake::IdeInstalled withoutTools(inner);
        EXPECT_EQ(BorlandIDEServices, inner);
        EXPECT_EQ(ToolServices, &outerTools) << "no tool services given: the installed ones stay";
    }
    EXPECT_EQ(BorlandIDEServices, outer);
}
