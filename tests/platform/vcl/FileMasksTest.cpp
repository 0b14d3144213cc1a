// File masks: wildcards, sets and ranges, and letter case folded for the ASCII
// letters only.
#include "vcl/FileMasks.h"

#include <gtest/gtest.h>

using vcl::matchesMask;

TEST(FileMasks, MatchesMask)
{
    const struct {
        const char* name;
        const char* mask;
        bool matches;
    } rows[] = {
        {"Unit1.pas", "*.pas", true},       {"UNIT1.PAS", "*.pas", true},      {"Unit1.pas", "*.dfm", false},
        {"Unit1.pas", "Unit?.pas", true},   {"Unit12.pas", "Unit?.pas", false}, {"Unit1.pas", "*", true},
        {"", "*", true},                    {"", "?", false},                   {"a.b.c", "*.c", true},
        {"abc", "a*b*c", true},             {"abbbc", "a*b*c", true},           {"acb", "a*b*c", false},
        {"Unit1.pas", "Unit[0-9].pas", true}, {"UnitA.pas", "Unit[0-9].pas", false},
        {"UnitA.pas", "Unit[!0-9].pas", true}, {"Unitb.pas", "Unit[ABC].pas", true},
        {"Unit1.pas", "Unit[0-9.pas", false}, // a malformed mask matches nothing
        {"/src/x.res", "*.res", true},       {"x.res.bak", "*.res", false},
        // Only ASCII letters fold, as everywhere names are compared.
        {"Ärger.pas", "ä*.pas", false},      {"ärger.PAS", "ä*.pas", true},     {"Maße.pas", "MASSE.*", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(matchesMask(row.name, row.mask), row.matches) << row.name << " ~ " << row.mask;
}
