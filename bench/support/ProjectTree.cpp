/*
 * Builds a source tree from its relative paths alone and puts it on disk or into a new database.
 * projectFiles fixes the list and its order, and projectFileText derives each text from the path,
 * so writeProject and makeProjectDatabase start from the same bytes within one process.
 * changeProject picks files by their position in that list, so it needs a root already filled with
 * the whole tree.
 */
#include "ProjectTree.h"

#include "vss/vssengine.h"

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sys/stat.h>

namespace bench {

namespace fs = std::filesystem;

namespace {

constexpr int kTopFolders = 5;
// 50 / 5 gives 10 parts under each top folder; a count that is no multiple of kTopFolders would
// lose the rest. Each part holds 80 units, 80 forms and 40 includes, 200 files.
constexpr int kSubFolders = kProjectFolders / kTopFolders;
constexpr int kUnitsPerFolder = 80; // each with its form
constexpr int kIncludesPerFolder = 40;
const char* const kTopNames[kTopFolders] = {"Core", "Forms", "Data", "Reports", "Tools"};

} // namespace

std::vector<fs::path> projectFiles()
{
    std::vector<fs::path> files;
    for (const char* top : kTopNames)
        for (int sub = 0; sub < kSubFolders; ++sub) {
            const fs::path folder = fs::path(top) / ("Part" + std::to_string(sub));
            for (int i = 0; i < kUnitsPerFolder; ++i) {
                const std::string unit = std::string("u") + top + std::to_string(sub) + "_" + std::to_string(i);
                files.push_back(folder / (unit + ".pas"));
                files.push_back(folder / (unit + ".dfm"));
            }
            for (int i = 0; i < kIncludesPerFolder; ++i)
                files.push_back(folder / ("defs" + std::to_string(i) + ".inc"));
        }
    return files;
}

std::string projectFileText(const fs::path& file)
{
    // The path is the seed, so a file gets the same numbers each time its text is asked for in
    // this process.
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>{}(file.string())));
    std::uniform_int_distribution<int> value(0, 99999);
    const std::string ext = file.extension().string();
    std::string text;
    if (ext == ".pas") {
        text = "unit " + file.stem().string() + ";\r\n\r\ninterface\r\n\r\nuses Windows, SysUtils, Classes;\r\n\r\n"
               "implementation\r\n\r\n";
        // The size is tested only between whole procedures, so the body passes 10,500 bytes by
        // less than one procedure and none is cut short.
        for (int proc = 0; text.size() < 10500; ++proc) {
            text += "procedure Step" + std::to_string(proc) + "(Value: Integer);\r\nbegin\r\n";
            for (int line = 0; line < 8; ++line)
                text += "  Total := Total + Compute(" + std::to_string(value(random)) + ", Value);\r\n";
            text += "end;\r\n\r\n";
        }
        text += "end.\r\n";
    } else if (ext == ".dfm") {
        text = "object Form" + file.stem().string() + ": TForm\r\n  Caption = 'Form'\r\n";
        for (int control = 0; text.size() < 6500; ++control)
            text += "  object Button" + std::to_string(control) + ": TButton\r\n    Left = " +
                    std::to_string(value(random) % 600) + "\r\n    Top = " + std::to_string(value(random) % 400) +
                    "\r\n    Caption = 'Button'\r\n  end\r\n";
        text += "end\r\n";
    } else {
        for (int line = 0; text.size() < 1500; ++line)
            text += "{$DEFINE OPTION" + std::to_string(line) + "_" + std::to_string(value(random)) + "}\r\n";
    }
    return text;
}

void writeProject(const fs::path& root)
{
    for (const fs::path& file : projectFiles()) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file, std::ios::binary | std::ios::trunc) << projectFileText(file);
    }
}

// The same files touched and edited in every tree.
void changeProject(const fs::path& root)
{
    const std::vector<fs::path> files = projectFiles();
    // 10,000 / 400 gives a step of 25, eight files from each folder of 200. Indexes 0 to 4,975 are
    // touched and 5,000 to 9,975 edited, so the two sets never overlap.
    const std::size_t step = files.size() / (kTouched + kEdited);
    for (int i = 0; i < kTouched + kEdited; ++i) {
        const fs::path file = root / files[static_cast<std::size_t>(i) * step];
        // The append below could not open a read-only file.
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
        // A null times argument sets both file times to now and leaves the content alone, so the
        // time differs where the text does not.
        if (i < kTouched) {
            ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0);
        } else {
            std::ofstream(file, std::ios::binary | std::ios::app) << "// edited\r\n";
        }
    }
}

std::string makeProjectDatabase(const fs::path& folder, const fs::path& work, const std::string& user,
                                const std::string& password)
{
    const std::string ini = vss::Database::create(folder.string());
    if (user != "Admin")
        vss::Database(ini).addUser(user, password);
    vss::Database db(ini);
    db.logOn(user, password);
    vss::Database::Batch batch(db);
    const vss::Item app = db.newProject(db.item("$/", false), "App", "");
    std::map<fs::path, vss::Item> projects{{fs::path(), app}};
    for (const fs::path& file : projectFiles()) {
        fs::path below;
        // Goes from the outermost folder inwards, so at(parent) finds its entry; the empty path
        // stands for $/App. The first file of Core/Part0 creates Core, then Part0, and the other
        // 199 find both in the map.
        for (const fs::path& part : file.parent_path()) {
            const fs::path parent = below;
            below /= part;
            if (!projects.count(below))
                projects.emplace(below, db.newProject(projects.at(parent), part.string(), ""));
        }
        const std::string text = projectFileText(file);
        db.addFileContent(projects.at(below), file.filename().string(), vss::Bytes(text.begin(), text.end()), false,
                          "");
    }
    batch.commit();
    db.setWorkingFolder(app, work.string());
    db.get(app, work.string(), VSSFLAG_RECURSYES);
    return ini;
}

} // namespace bench
