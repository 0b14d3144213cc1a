// Looking up files by name through the automation objects, as the add-in
// does (project->Items(false)->Item(name)), against the direct look-up by
// path (VSSItem(spec)): 1,000 look-ups in a project of 1,000 files, the
// median of several runs, printed with the ratio.
#include "Automation.h"
#include "BenchSupport.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace bench;

namespace {

// Both the size of the project and the number of look-ups in one timed pass.
constexpr int kFiles = 1000;
constexpr int kRuns = 5;

std::string fileName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "Unit%04d.pas", i);
    return name;
}

// Each of the kRuns passes times the whole body, so the result is the milliseconds for all 1,000
// look-ups, not for one. The first pass counts like the others.
double medianMs(const std::function<void()>& body)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(millisecondsSince(start));
    }
    return median(times);
}

} // namespace

int main()
{
    const fs::path top = fs::temp_directory_path() / ("vss-lookup-bench-" + std::to_string(getpid()));
    const bool done = runIn(top, [&] {
        const std::string ini = vss::Database::create((top / "db").string());
        {
            // This engine object fills the project and is destroyed at the end of the block,
            // before the automation database opens the same ini.
            vss::Database db(ini);
            db.logOn("Admin", "");
            const vss::Item project = db.newProject(db.item("$/", false), "P", "");
            for (int i = 0; i < kFiles; ++i)
                db.addFileContent(project, fileName(i), vss::Bytes{'x'}, false, "");
        }
        auto database = vssapi::makeDatabase(6);
        database->Open(ini, "Admin", "");
        auto project = database->VSSItem("$/P", false);
        const double byName = medianMs([&] {
            // Items(false) is called again for each name, so its cost is part of every look-up
            // timed here; fetching it once before the loop would measure something else.
            for (int i = 0; i < kFiles; ++i)
                project->Items(false)->Item(fileName(i));
        });
        const double bySpec = medianMs([&] {
            // The same names in the same order, so the two passes differ in the route to the file.
            for (int i = 0; i < kFiles; ++i)
                database->VSSItem("$/P/" + fileName(i), false);
        });
        std::printf("Automation look-ups: %d by name in a project of %d files\n", kFiles, kFiles);
        std::printf("%-40s %9s\n", "measurement", "ms");
        std::printf("%-40s %9.1f\n", "Items(false)->Item(name)", byName);
        std::printf("%-40s %9.1f\n", "VSSItem(spec)", bySpec);
        // Above 1 the look-up by name is the slower: 30 ms against 10 ms prints 3.00.
        std::printf("%-40s %9.2f\n", "by name / by spec", byName / bySpec);
    });
    return done ? 0 : 1;
}
