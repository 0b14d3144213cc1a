// SourceSafe keywords written into the buffers of the real host IDE, in this process.
#include "uQVNKeywordInserter.h"

#include "IDEHelpers.h"
#include "uQVNConsts.h"
#include "uQVNUtils.h"

#include "vcl/AnsiText.h"
#include "host/Editors.h"
#include "host/EditWindow.h"
#include "host/Ide.h"
#include "win/System.h"
#include "TestApp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <optional>
#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the global
// namespace, where QString is declared. Inside the unnamed namespace below it would not be found,
// and failed comparisons would print the text in a much less readable form.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

const QString UnitText = QStringLiteral("unit Unit1;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n");
const QString FormText = QStringLiteral("object Form1: TForm1\r\n  Left = 192\r\n  Top = 107\r\nend\r\n");

// Gives each test its own folder, named after the test, and its own IDE, so no buffer or file
// carries over from one test to the next.
class KeywordInserterTest : public testing::Test {
protected:
    static void SetUpTestSuite() { qvntest::app(); }

    void SetUp() override
    {
        m_folder = QString::fromStdString(
            qvntest::makeDir(testing::UnitTest::GetInstance()->current_test_info()->name()).string());
        ide = host::Ide::create(host::Profile::named(QStringLiteral("delphi")));
        // QVNConsts() outlives the test, so the old extension is kept here before it is replaced
        // by that of the IDE's profile, and TearDown puts it back.
        m_unitExtension = QVNConsts()->UnitExtension;
        QVNConsts()->UnitExtension = ide->profile().unitExtension;
        write(QStringLiteral("Unit1.pas"), UnitText);
        write(QStringLiteral("Unit1.dfm"), FormText);
        write(QStringLiteral("Unit2.pas"), QStringLiteral("unit Unit2;\r\nend.\r\n"));
    }

    void TearDown() override
    {
        // The override is not part of the fixture, so it is cleared here; otherwise a Shift state
        // set by one test would still hold in the next.
        win::setShiftPressedOverride(std::nullopt);
        ide->shutdown();
        ide.reset();
        QVNConsts()->UnitExtension = m_unitExtension;
    }

    QString path(const QString& name) const { return m_folder + QLatin1Char('/') + name; }
    // ASSERT_TRUE needs a function returning void, and a failure leaves only this function: the
    // caller goes on.
    void write(const QString& name, const QString& text) const { ASSERT_TRUE(vcl::writeAnsiFile(path(name), text)); }

    // Opens the unit in an edit window; its buffer.
    std::shared_ptr<host::SourceBuffer> openUnit(bool show = true)
    {
        ide->openFile(path(QStringLiteral("Unit1.pas")), show);
        auto buffer = std::dynamic_pointer_cast<host::SourceBuffer>(TIDEHelper::FindEditor(path(QStringLiteral("Unit1.pas"))));
        // A function that returns a value cannot use ASSERT_TRUE, so the callers assert the buffer
        // again before they use it.
        EXPECT_TRUE(buffer);
        return buffer;
    }

    // Positions are column first, then line. Character columns count from 0 and the end is
    // exclusive: {5, 1} to {10, 1} covers "Unit1" in "unit Unit1;".
    static void select(IOTASourceEditor& source, TOTACharPos start, TOTACharPos after)
    {
        source.SetBlockStart(start);
        source.SetBlockAfter(after);
        source.SetBlockVisible(true);
    }

    void insert(const char* keyword) const
    {
        TQVNKeywordInserter(path(QStringLiteral("Unit1.pas"))).Insert(QString::fromLatin1(keyword));
    }

    std::shared_ptr<host::Ide> ide;

private:
    QString m_folder;
    QString m_unitExtension;
};

} // namespace

TEST_F(KeywordInserterTest, AtTheCursorOrOverTheSelection)
{
    const struct {
        const char* what;
        const char* keyword;
        bool shift;
        // Edit columns count from 1, unlike the character columns of the selection: {6, 1} is the
        // place before "Unit1", which a selection would call {5, 1}.
        TOTAEditPos cursor;
        std::optional<std::pair<TOTACharPos, TOTACharPos>> selection;
        QString expected;
    } cases[] = {
        {"cursor on an empty line", "Archive", false, {1, 2}, {},
         QStringLiteral("unit Unit1;\r\n$Archive: $\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n")},
        {"cursor inside a line", "Revision", false, {6, 1}, {},
         QStringLiteral("unit $Revision: $Unit1;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n")},
        {"cursor at the end of the buffer", "History", false, {5, 7}, {},
         QStringLiteral("unit Unit1;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.$History: $\r\n")},
        {"cursor with Shift held", "JustDate", true, {1, 3}, {},
         QStringLiteral("unit Unit1;\r\n\r\n$JustDate:: $interface\r\n\r\nimplementation\r\n\r\nend.\r\n")},
        {"selection in a line", "Revision", false, {1, 1}, {{{5, 1}, {10, 1}}},
         QStringLiteral("unit $Revision: $;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n")},
        {"selection with Shift held", "Revision", true, {1, 1}, {{{5, 1}, {10, 1}}},
         QStringLiteral("unit $Revision:: $;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n")},
        {"selection over line breaks", "Header", false, {1, 1}, {{{4, 1}, {9, 3}}},
         QStringLiteral("unit$Header: $\r\n\r\nimplementation\r\n\r\nend.\r\n")},
    };
    // One buffer serves all the cases, so each case must first set the text, the selection and the
    // cursor again.
    const auto buffer = openUnit();
    ASSERT_TRUE(buffer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        buffer->setText(UnitText);
        buffer->SetBlockVisible(false);
        // The cursor is placed before the selection is made, because moving the caret drops a
        // selection. In the selection cases it stays at {1, 1} or goes where the selection puts
        // it, yet the keyword is expected in place of the selected text.
        buffer->GetTopView()->SetCursorPos(c.cursor);
        if (c.selection)
            select(*buffer, c.selection->first, c.selection->second);
        win::setShiftPressedOverride(c.shift);
        insert(c.keyword);
        EXPECT_EQ(buffer->text(), c.expected);
    }
}

TEST_F(KeywordInserterTest, ASelectionNoLongerShownStaysInTheText)
{
    const auto buffer = openUnit();
    ASSERT_TRUE(buffer);
    select(*buffer, {5, 1}, {10, 1});
    buffer->GetTopView()->SetCursorPos({1, 3}); // moving the caret drops the selection
    // Makes sure the case is really set up: the block's positions were given, but it is no longer
    // visible. The keyword must then go to the cursor before "interface", and "Unit1" must remain.
    ASSERT_FALSE(buffer->GetBlockVisible());

    insert("Author");
    EXPECT_EQ(buffer->text(),
              QStringLiteral("unit Unit1;\r\n\r\n$Author: $interface\r\n\r\nimplementation\r\n\r\nend.\r\n"));
}

TEST_F(KeywordInserterTest, OneUndoRestoresTheText)
{
    const auto buffer = openUnit();
    ASSERT_TRUE(buffer);
    select(*buffer, {0, 3}, {9, 3});
    insert("Modtime");
    ASSERT_EQ(buffer->text(),
              QStringLiteral("unit Unit1;\r\n\r\n$Modtime: $\r\n\r\nimplementation\r\n\r\nend.\r\n"));

    ide->editWindow()->undo();
    EXPECT_EQ(buffer->text(), UnitText) << "the deletion and the insertion are one step";
}

TEST_F(KeywordInserterTest, NothingWithoutASourceEditor)
{
    const auto buffer = openUnit();
    ASSERT_TRUE(buffer);
    // The form's file name leads to a FormEditor, not a SourceBuffer, so this is a file that is
    // open and still has no source text to insert into.
    const auto form = std::dynamic_pointer_cast<host::FormEditor>(TIDEHelper::FindEditor(path(QStringLiteral("Unit1.dfm"))));
    ASSERT_TRUE(form);
    const QString formText = form->text();
    const struct {
        const char* what;
        QString file;
    } cases[] = {
        {"a file that is not open", path(QStringLiteral("Unit2.pas"))},
        {"a form file (its designer)", path(QStringLiteral("Unit1.dfm"))},
        {"a file that does not exist", path(QStringLiteral("Missing.pas"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NO_THROW(TQVNKeywordInserter(c.file).Insert(QStringLiteral("Archive")));
        // Unit1.pas is the only source open in a window, so its buffer shows whether the keyword
        // went to the wrong file.
        EXPECT_EQ(buffer->text(), UnitText);
        EXPECT_FALSE(buffer->GetModified());
    }
    EXPECT_FALSE(ide->moduleOfFile(path(QStringLiteral("Unit2.pas")))) << "the file is not opened for it";

    // Unit2.pas has no buffer to look at, so its bytes on disk are compared.
    QFile unit2(path(QStringLiteral("Unit2.pas")));
    ASSERT_TRUE(unit2.open(QIODevice::ReadOnly));
    EXPECT_EQ(unit2.readAll(), QByteArray("unit Unit2;\r\nend.\r\n"));
    EXPECT_EQ(form->text(), formText);
    EXPECT_FALSE(form->GetModified());
}

TEST_F(KeywordInserterTest, ABufferInNoEditWindowIsAnAssertion)
{
    // Opening without showing gives a source buffer that has no view, and so no cursor to insert
    // at. Unlike the cases above, which pass quietly, this one must throw, and before the text is
    // changed.
    const auto buffer = openUnit(false);
    ASSERT_TRUE(buffer);
    ASSERT_FALSE(buffer->GetTopView());
    EXPECT_THROW(insert("Archive"), EAssertionFailed);
    EXPECT_EQ(buffer->text(), UnitText);
}
