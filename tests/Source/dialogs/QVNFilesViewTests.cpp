// The files view over a real database: the files of one project, each
// read when its row is first shown, sorting, and reloads on the database
// component's notices.
#include "AccessFixture.h"
#include "QVNFilesView.h"
#include "vss/vssengine.h"

#include <QHeaderView>
#include <QTest>
#include <map>

using namespace accesstest;

namespace {

// Builds a project of thirty files plus a deleted one and a subproject, then joins view, component
// and database. No project path is set here, so each test decides when the listing happens.
class FilesViewTest : public AccessTest {
protected:
    void SetUp() override
    {
        AccessTest::SetUp();
        // The database carries the name of the running test, which keeps the tests from sharing
        // one.
        ini = createDatabase(testing::UnitTest::GetInstance()->current_test_info()->name());
        // More files than the view shows, a subproject among them and a deleted file.
        addFile(ini, "$/Proj/Sub", "inner.pas", "unit inner;\n");
        addFile(ini, "$/Proj", "gone.pas", "unit gone;\n");
        {
            // The files are added through the engine directly, in a block of its own, so that this
            // session has ended before the database under test is opened on the same data.
            vss::Database store(ini.toStdString());
            store.logOn("Admin", "");
            const vss::Item project = *store.find("$/Proj", false);
            for (int i = 0; i < FileCount; ++i) {
                // Names count down while sizes count up: i = 0 gives unit29.pas with 0 bytes, i =
                // 29 gives unit00.pas with 29 bytes. Files are thus added in the reverse of name
                // order. The zero padding makes text order equal number order.
                const std::string name =
                    QStringLiteral("unit%1.pas").arg(FileCount - 1 - i, 2, 10, QLatin1Char('0')).toStdString();
                store.addFileContent(project, name, vss::Bytes(static_cast<std::size_t>(i), 'x'), false, "");
            }
        }
        database = CoVSSDatabase::Create();
        database->Open(ini.toStdString(), "Admin", "");
        database->VSSItem("$/Proj/gone.pas", false)->SetDeleted(true);

        view = std::make_unique<TQVNFilesView>();
        view->AddColumn(QStringLiteral("Name"), 120);
        view->AddColumn(QStringLiteral("Version"), 60);
        view->SetSortAscendImageIndex(25);
        view->SetSortDescendImageIndex(24);
        view->resize(260, 160);
        // Called when the view needs the contents of a row. Counting by file name lets the tests
        // tell which rows were read and how often.
        view->OnItemDataNeeded = [this](QStringList& SubItems, const std::shared_ptr<IVSSItem>& Item, int& ImageIndex) {
            ++asked[QString::fromStdString(Item->Name())];
            SubItems << QString::number(Item->VersionNumber());
            ImageIndex = 20;
        };
        component.AttachDatabase(database);
        view->SetVSSDatabase(&component);
        view->show();
    }

    // Rendering into a pixmap paints at once, so rows are read without waiting for the event loop.
    void paint() { view->grab(); }
    QStringList captions() const
    {
        QStringList rows;
        for (int row = 0; row < view->ItemCount(); ++row)
            rows << view->RowData(row).Caption;
        return rows;
    }
    void clickHeader(int column)
    {
        QHeaderView* header = view->header();
        // Aims at the middle of the section, away from its edges, where a press would start
        // resizing the column instead of sorting.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    static constexpr int FileCount = 30;
    QString ini;
    std::shared_ptr<IVSSDatabase> database;
    // Declared before the view and therefore destroyed after it, so the view never outlives the
    // component it is attached to.
    TVSSDatabase component;
    std::unique_ptr<TQVNFilesView> view;
    std::map<QString, int> asked;
};

TEST_F(FilesViewTest, ListsTheProjectsFilesAndReadsARowWhenItIsFirstShown)
{
    view->SetVSSProjectPath(QStringLiteral("$/Proj"));
    ASSERT_EQ(view->ItemCount(), FileCount) << "files only: no subproject, no deleted file";
    EXPECT_TRUE(asked.empty()) << "listing reads no row";

    paint();
    // One entry per file read so far. The extra row allowed below is the one only partly visible
    // at the bottom.
    const int shown = static_cast<int>(asked.size());
    EXPECT_GT(shown, 0);
    EXPECT_LE(shown, view->VisibleRowCount() + 1);
    for (const auto& [name, times] : asked)
        EXPECT_EQ(times, 1) << name.toStdString();
    paint();
    EXPECT_EQ(static_cast<int>(asked.size()), shown) << "a shown row is kept";

    // The collection counts from 1 and mixes subprojects with files, hence the type check. Leaving
    // out deleted items matches the view's initial setting.
    auto children = database->VSSItem("$/Proj", false)->Items(false);
    QStringList order;
    for (int i = 1; i <= children->Count(); ++i)
        if (children->Item(i)->Type() == VSSITEM_FILE)
            order << QString::fromStdString(children->Item(i)->Name());
    EXPECT_EQ(captions(), order) << "SourceSafe's order";
    EXPECT_EQ(view->RowData(0).ImageIndex, 20);
    EXPECT_EQ(QString::fromStdString(view->ItemOfRow(1)->Name()), order[1]);

    // Changing the setting lists the project again by itself, giving 30 + 1 rows.
    view->SetIncludeDeleted(true);
    EXPECT_EQ(view->ItemCount(), FileCount + 1);
    EXPECT_TRUE(captions().contains(QStringLiteral("gone.pas")));
}

TEST_F(FilesViewTest, SortingReadsEveryRowAndOrdersTheRowsThemselves)
{
    view->SetVSSProjectPath(QStringLiteral("$/Proj"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->RowRect(0).center());
    // The first click sorts ascending and the second descending, shown by the images set up in the
    // fixture. Unseen rows have to be read first, because their values are needed for comparing.
    clickHeader(0);
    EXPECT_EQ(static_cast<int>(asked.size()), FileCount) << "sorting reads every row";
    QStringList ascending = captions();
    EXPECT_EQ(ascending.first(), QStringLiteral("unit00.pas"));
    EXPECT_EQ(ascending.last(), QStringLiteral("unit29.pas"));
    EXPECT_EQ(QString::fromStdString(view->ItemOfRow(0)->Name()), QStringLiteral("unit00.pas"))
        << "the items move with their rows";
    EXPECT_EQ(view->Column(0)->ImageIndex(), 25);

    clickHeader(0);
    EXPECT_EQ(captions().first(), QStringLiteral("unit29.pas"));
    EXPECT_EQ(view->Column(0)->ImageIndex(), 24);

    // Values arrive as text, and as text 10 would come before 9, so they are compared as numbers.
    // The sign of the difference gives the order.
    view->OnCompareItems = [](const QString& A, const QString& B, int) { return A.toInt() - B.toInt(); };
    view->SortByColumn(1);
    EXPECT_EQ(view->Column(0)->ImageIndex(), -1);
    EXPECT_EQ(view->Column(1)->ImageIndex(), 25);
    // SubItems starts after the caption, so column 1 is found at index 0.
    for (int row = 1; row < view->ItemCount(); ++row)
        EXPECT_LE(view->RowData(row - 1).SubItems.value(0).toInt(), view->RowData(row).SubItems.value(0).toInt());

    view->setFocus();
    // Typing looks up a row by the start of its name, ignoring case. Ten names begin with unit1,
    // so only the prefix is checked.
    QTest::keyClicks(view.get(), QStringLiteral("UNIT1"));
    ASSERT_NE(view->SelectedItem(), nullptr);
    EXPECT_TRUE(QString::fromStdString(view->SelectedItem()->Name()).startsWith(QLatin1String("unit1")));

    view->Reload();
    EXPECT_EQ(view->Column(1)->ImageIndex(), -1) << "a reload is unsorted";
    EXPECT_EQ(view->SelectedItem(), nullptr);
}

TEST_F(FilesViewTest, AFilesPathIsRefusedAndAMissingProjectShowsNothing)
{
    // Written out instead of using EXPECT_THROW because the message is checked too. The failure
    // line is reached only if nothing was thrown.
    try {
        view->SetVSSProjectPath(QStringLiteral("$/Proj/unit01.pas"));
        ADD_FAILURE() << "a file is no project";
    } catch (const EVSSFilesView& e) {
        EXPECT_STREQ(e.what(), "VssProject must be a SourceSafe project");
    }
    EXPECT_EQ(view->ItemCount(), 0);
    EXPECT_THROW(view->SetProject(database->VSSItem("$/Proj/unit02.pas", false)), EVSSFilesView);

    // Unlike the path of a file, a path that leads nowhere is no error and gives an empty list.
    view->SetVSSProjectPath(QStringLiteral("$/Nowhere"));
    EXPECT_EQ(view->ItemCount(), 0);
    // Setting the project by its item has to update the path as well.
    view->SetProject(database->VSSItem("$/Proj/Sub", false));
    EXPECT_EQ(view->GetVSSProjectPath(), QStringLiteral("$/Proj/Sub"));
    EXPECT_EQ(captions(), QStringList{QStringLiteral("inner.pas")});
}

TEST_F(FilesViewTest, ReloadsWhenItsDatabaseClosesOpensOrGoes)
{
    view->SetVSSProjectPath(QStringLiteral("$/Proj"));
    paint();
    ASSERT_EQ(view->ItemCount(), FileCount);

    component.SetActive(false);
    EXPECT_EQ(view->ItemCount(), 0) << "a closed database shows nothing";
    paint();

    // A second session under another user. The file is added after it was opened but before it is
    // attached, so the listing must come from the store at that moment: 30 + 1 files.
    auto other = CoVSSDatabase::Create();
    other->Open(ini.toStdString(), "Joe", "secret");
    addFile(ini, "$/Proj", "late.pas", "unit late;\n");
    // Emptied so that any entry found afterwards comes from a new read.
    asked.clear();
    component.AttachDatabase(other);
    // The project path was not set again, so the view must have kept it while its database was
    // closed.
    EXPECT_EQ(view->ItemCount(), FileCount + 1) << "listed again from the attached database";
    paint();
    EXPECT_FALSE(asked.empty()) << "and its rows are read again";

    auto gone = std::make_unique<TVSSDatabase>();
    gone->AttachDatabase(database);
    view->SetVSSDatabase(gone.get());
    EXPECT_EQ(view->ItemCount(), FileCount + 1);
    // Frees the component while the view still points to it; the view has to forget both the
    // pointer and its rows.
    gone.reset();
    EXPECT_EQ(view->GetVSSDatabase(), nullptr);
    EXPECT_EQ(view->ItemCount(), 0) << "a freed component leaves an empty list";
    paint();
}

} // namespace
