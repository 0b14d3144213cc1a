// The update check as start-up and the Web menu run it, against an updater
// program in the add-in's folder; and the tip window's button and result rules.
#include "SpineFixture.h"

#include "uFrmTip.h"
#include "uQVNFormFactory.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"
#include "uQVNWebCommands.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QThread>

namespace {

class WebCommands : public SpineFixture {
protected:
    void SetUp() override
    {
        SpineFixture::SetUp();
        QDir().mkpath(AddInFolder());
        m_argumentsFile = QString::fromStdString(qvntest::makeDir("updater").string()) + QStringLiteral("/arguments");
        QFile::remove(m_argumentsFile);
        QFile::remove(updater());
    }

    static QString updater() { return AddInFolder() + QStringLiteral("/QVNUpd.exe"); }

    // An updater that writes its arguments, one a line, and ends.
    void installUpdater() const
    {
        QFile file(updater());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                       .arg(m_argumentsFile)
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The updater's arguments once it has written them (it runs on after
    // the check stops waiting for it).
    QStringList updaterArguments() const
    {
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(m_argumentsFile) && waited.elapsed() < 20000)
            QThread::msleep(10);
        QFile file(m_argumentsFile);
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("(the updater did not run)")};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString m_argumentsFile;
};

} // namespace

TEST_F(WebCommands, UpdateCheckRunsTheUpdaterAndAQuietOneRecordsTheDay)
{
    struct Case {
        bool quiet;
        bool updaterInstalled;
        bool lastCheckWritten;
        const char* error; // shown, or nullptr
    };
    const Case cases[] = {
        {true, true, true, nullptr},
        {true, false, false, nullptr},
        {false, true, false, nullptr},
        {false, false, false, "^Can not run '.*/QVNUpd\\.exe'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quiet " << c.quiet << ", updater " << c.updaterInstalled);
        writeInt("Options", "LastCheck", 12);
        QFile::remove(m_argumentsFile);
        QFile::remove(updater());
        if (c.updaterInstalled)
            installUpdater();
        if (c.error)
            m_prompts->expectMessageBox(QString::fromLatin1(c.error), vcl::IDOK);

        TQVNWebCommands().CheckUpdates(c.quiet);

        EXPECT_EQ(readInt("Options", "LastCheck"), c.lastCheckWritten ? TRegOptions::TodayDayNumber() : 12);
        if (c.updaterInstalled) {
            QStringList expected{QStringLiteral("Delphi\\5.0"), QStringLiteral("QVND5")};
            if (c.quiet)
                expected << QStringLiteral("Quiet");
            EXPECT_EQ(updaterArguments(), expected);
        }
    }
}

TEST_F(WebCommands, TipButtonAndResult)
{
    std::unique_ptr<TFrmTip> tip(QVNFormFactory->CreateTip());
    tip->ShowTip(QStringLiteral("Text"), QStringLiteral("Caption"), nullptr, nullptr, QStringLiteral("Go"));
    EXPECT_EQ(tip->lblAdvanced->text(), QStringLiteral("Advanced"));
    EXPECT_FALSE(tip->lblAdvanced->isEnabled());
    EXPECT_EQ(tip->windowTitle(), QStringLiteral("Caption"));
    EXPECT_EQ(tip->lblTip->text(), QStringLiteral("Text"));

    QObject context;
    QObject* calledWith = nullptr;
    tip->ShowTip(QStringLiteral("Text"), QStringLiteral("Caption"), [&](QObject* c) { calledWith = c; }, &context,
                 QStringLiteral("Go"));
    EXPECT_EQ(tip->lblAdvanced->text(), QStringLiteral("Go"));
    EXPECT_TRUE(tip->lblAdvanced->isEnabled());

    struct Case {
        bool tick;
        bool useAction;
        int result;
    };
    const Case cases[] = {{false, false, vcl::mrCancel}, {true, false, vcl::mrOk}, {false, true, vcl::mrCancel},
                          {true, true, vcl::mrOk}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ticked " << c.tick << ", action " << c.useAction);
        calledWith = nullptr;
        vcl::ScopedModalHandler modal([&](QDialog*) {
            tip->chkbDontShow->setChecked(c.tick);
            (c.useAction ? tip->lblAdvanced : tip->lblOk)->click();
            EXPECT_FALSE(tip->isVisible());
            return tip->result();
        });
        EXPECT_EQ(vcl::showModal(tip.get()), c.result);
        EXPECT_EQ(calledWith, c.useAction ? &context : nullptr);
    }
}
