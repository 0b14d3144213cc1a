// The add-in's form converter on the component library's reader: binary
// forms become text, text forms are copied as they are, errors carry the
// reader's message and the file's name; dfm2txt runs the same converter.
#include "FormStreamWriter.h"
#include "vcl/FormStreams.h"
#include "TestSupport.h"
#include "uQVNConvert.h"
#include "uQVNUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <ostream>

// Checks form conversion at three levels: the function that works on bytes in memory, the
// converter object that works on files, and the dfm2txt process. Forms are built in memory,
// written to a test folder, converted and read back. The first test ties the in-memory function to
// the library's reader, and the file and process tests then use that function for their expected
// text. The factory tests go through the global QVNConvertFactory, which one of them replaces for
// a single call.
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << '"' << bytes.toStdString() << '"'; }

namespace {

QByteArray readAll(const QString& fileName)
{
    // A file that cannot be opened reads as empty, so a missing output fails any comparison with
    // non-empty text.
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& fileName, const QByteArray& contents)
{
    QFile file(fileName);
    // A failed assertion leaves only this helper, and the calling test runs on. The file is closed
    // on return, so a converter started next finds the whole contents.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

} // namespace

TEST(DfmConvert, GivesTheReadersTextAndRaisesItsError)
{
    const QByteArray stream = richForm();
    EXPECT_EQ(QVNFormBinaryToText(stream), vcl::ObjectBinaryToText(stream));
    // The expected text comes from the bare stream, so the resource wrapping must leave no trace
    // in the result.
    EXPECT_EQ(QVNFormBinaryToText(resource(stream)), vcl::ObjectBinaryToText(stream));
    const struct {
        const char* name;
        QByteArray input;
        const char* error;
    } cases[] = {
        {"cut stream", stream.chopped(1), "Unexpected end of form file"},
        {"cut resource", resource(stream).chopped(1), "Unexpected end of form file"},
        {"no stream", "text", "Invalid stream format"},
    };
    for (const auto& c : cases) {
        try {
            QVNFormBinaryToText(c.input);
            // Reached only when nothing was thrown; without it, input wrongly accepted would pass
            // unnoticed.
            ADD_FAILURE() << "accepted: " << c.name;
        } catch (const EQVNException& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.error)) << c.name;
        }
    }
}

// ---------------------------------------------------------------- files

class DfmConvertFiles : public testing::Test {
protected:
    QString path(const char* name) const { return QDir(QString::fromStdString(FDir.string())).filePath(name); }

    // GoogleTest builds a new fixture object for each test, so makeDir runs once per test.
    std::filesystem::path FDir = qvntest::makeDir("forms");
};

TEST_F(DfmConvertFiles, ConvertsBinaryFormsAndCopiesTextFormsUnchanged)
{
    writeAll(path("Binary.dfm"), resource(richForm()));
    TQVNDfmConvert binary(path("Binary.dfm"));
    // The source is binary and the answer is still false, so IsBinary does not describe the
    // input's format.
    EXPECT_FALSE(binary.IsBinary());
    binary.ConvertTo(path("Binary.txt"));
    EXPECT_EQ(readAll(path("Binary.txt")), QVNFormBinaryToText(richForm()));

    // Not rewritten in any way: line ends, encoding and all.
    const QByteArray text("object Form1: TForm1\n  Caption = 'caf\xe9'\r\nend\r\n\x1a");
    // The text mixes a bare LF with CRLF, has a byte that is not valid UTF-8 and ends in 0x1A, so
    // decoding it or translating its line ends would show.
    writeAll(path("Text.dfm"), text);
    TQVNDfmConvert(path("Text.dfm")).ConvertTo(path("Text.txt"));
    EXPECT_EQ(readAll(path("Text.txt")), text);
}

TEST_F(DfmConvertFiles, ReportsFilesItCanNotReadConvertOrWrite)
{
    // Construction and conversion both happen inside the try, so an error from either is returned;
    // an empty string means success.
    const auto errorOf = [](const QString& source, const QString& target) {
        try {
            TQVNDfmConvert(source).ConvertTo(target);
        } catch (const EQVNException& e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_TRUE(errorOf(path("Missing.dfm"), path("out.txt")).startsWith("Cannot open file " + path("Missing.dfm")));

    writeAll(path("Cut.dfm"), resource(richForm()).chopped(3));
    // A conversion error names the file without its folder, while the open and create errors give
    // the full path.
    EXPECT_EQ(errorOf(path("Cut.dfm"), path("out.txt")), "Cut.dfm: Unexpected end of form file");
    EXPECT_FALSE(QFile::exists(path("out.txt")));

    writeAll(path("Good.dfm"), resource(richForm()));
    EXPECT_TRUE(errorOf(path("Good.dfm"), path("no-such-folder/out.txt"))
                    .startsWith("Cannot create file " + path("no-such-folder/out.txt")));
}

TEST(DfmConvertFactory, FindsAConverterForFormFilesOnly)
{
    // None of these files is created here, so the name alone must decide: letter case is ignored,
    // and Main.dfm.bak fails because only the last extension counts.
    const struct {
        const char* file;
        bool found;
    } cases[] = {
        {"/app/Main.dfm", true}, {"/app/MAIN.DFM", true}, {"/app/x.y/Main.Dfm", true},
        {"/app/Main.pas", false}, {"/app/Maindfm", false}, {"/app/Main.dfm.bak", false},
    };
    for (const auto& c : cases) {
        const auto converter = QVNConvertFactory->FindConverter(QString::fromUtf8(c.file));
        EXPECT_EQ(converter != nullptr, c.found) << c.file;
        if (converter) {
            const auto* dfm = dynamic_cast<TQVNDfmConvert*>(converter.get());
            ASSERT_NE(dfm, nullptr);
            EXPECT_EQ(dfm->FileName(), QString::fromUtf8(c.file));
        }
    }
}

TEST(DfmConvertFactory, ADerivedFactoryInTheGlobalMakesTheConverters)
{
    // Answers true where TQVNDfmConvert answers false, which tells the two apart at the end.
    struct Marked : TQVNFileConverter {
        using TQVNFileConverter::TQVNFileConverter;
        bool IsBinary() override { return true; }
        void ConvertTo(const QString&) override {}
    };
    struct Factory : TQVNConvertFactory {
        std::unique_ptr<TQVNConvert> CreateConverter(const QString& FileName) override
        {
            return std::make_unique<Marked>(FileName);
        }
    } factory;
    TQVNConvertFactory* const saved = QVNConvertFactory;
    QVNConvertFactory = &factory;
    const auto converter = QVNConvertFactory->FindConverter(QStringLiteral("Unit1.dfm"));
    // Put back before the assertions, because a failing ASSERT_NE returns at once and would leave
    // the global pointing at a destroyed local.
    QVNConvertFactory = saved;
    ASSERT_NE(converter, nullptr);
    EXPECT_TRUE(converter->IsBinary());
}

// ---------------------------------------------------------------- dfm2txt

class Dfm2Txt : public DfmConvertFiles {
protected:
    struct Run {
        int exitCode;
        QByteArray errors;
    };
    static Run run(const QStringList& arguments)
    {
        QProcess process;
        process.start(QString::fromLocal8Bit(qgetenv("QVN_BUILD_DIR")) + "/bin/dfm2txt", arguments);
        // A timeout is recorded without ending the test; ASSERT_TRUE cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), process.readAllStandardError()};
    }
};

TEST_F(Dfm2Txt, ConvertsAndReportsErrorsWithExitCodeOne)
{
    writeAll(path("Form.dfm"), resource(richForm()));
    Run ok = run({path("Form.dfm"), path("Form.txt")});
    EXPECT_EQ(ok.exitCode, 0) << ok.errors.toStdString();
    EXPECT_EQ(readAll(path("Form.txt")), QVNFormBinaryToText(richForm()));

    writeAll(path("Bad.dfm"), "\xFF\x0A");
    const struct {
        const char* name;
        QStringList arguments;
        QByteArray error;
    } failures[] = {
        {"no arguments", {}, "Usage: dfm2txt IN OUT\n"},
        {"one argument", {path("Form.dfm")}, "Usage: dfm2txt IN OUT\n"},
        {"bad form", {path("Bad.dfm"), path("Bad.txt")}, "dfm2txt: Bad.dfm: Invalid stream format\n"},
        {"missing input", {path("None.dfm"), path("None.txt")}, "dfm2txt: Cannot open file " + path("None.dfm").toUtf8()},
    };
    for (const auto& f : failures) {
        const Run r = run(f.arguments);
        EXPECT_EQ(r.exitCode, 1) << f.name;
        // Only the start is compared, so the missing-input message may go on after the path.
        EXPECT_TRUE(r.errors.startsWith(f.error)) << f.name << ": " << r.errors.toStdString();
    }
}
