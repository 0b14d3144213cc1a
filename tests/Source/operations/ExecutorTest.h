#pragma once
// Set-up of the tests of the real executors: the operations fixture, every
// execute log shown kept line by line, Joe's own session on the database,
// and what a local file and SourceSafe hold.
#include "OperationsFixture.h"

#include "vcl/ModalRunner.h"
#include "QVNDBManagerImpl.h"
#include "QVNExecute.h"
#include "QVNGlobals.h"
#include "QVNItemsManagerImpl.h"
#include "uFrmExecuteLog.h"
#include "uFrmExecuteProgress.h"
#include "vss/vssengine.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QRegularExpression>

// Found by argument-dependent lookup for QString, also inside containers.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace operationstest {

// A prompt's text exactly as given, as a pattern of the scripted prompts.
inline QString exactly(const QString& text)
{
    return QLatin1Char('^') + QRegularExpression::escape(text) + QLatin1Char('$');
}

class ExecutorTest : public OperationsTest {
protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        vcl::setModalHandler([this](QDialog* form) {
            auto* log = qobject_cast<TFrmExecuteLog*>(form);
            EXPECT_NE(log, nullptr) << "only the execute log is shown: " << form->windowTitle().toStdString();
            if (log)
                logs << log->mmLog->toPlainText().split('\n');
            return vcl::mrOk;
        });
    }

    // Runs Executor over the named files of Admin's working folder; Done
    // gets each item's outcome.
    void run(TQVNExecute& Executor, const QStringList& names, const QString& comment = QString())
    {
        run(Executor, items(names), comment);
    }
    void run(TQVNExecute& Executor, const TQVNItemList& list, const QString& comment = QString())
    {
        done.clear();
        Executor.OnItemDone = [this](int index, bool isDone) { done.append({index, isDone}); };
        Executor.Run(list, comment);
    }
    // Admin's item of a SourceSafe path, as the builders find it in a project.
    std::shared_ptr<IQVNItem> itemOf(const QString& spec)
    {
        std::shared_ptr<IQVNItem> result;
        ItemsManager->GetItem(spec, ini, result, false);
        return result;
    }

    // Sets a SrcSafe.ini option; Admin's next session reads it.
    void setIniOption(const std::string& key, const std::string& value)
    {
        joe()->setIniOption(key, value);
        reopenDatabases();
    }
    // Admin's next session reads SrcSafe.ini again.
    void reopenDatabases()
    {
        dbManager = std::make_unique<TQVNDBManagerImpl>();
        DBManager = dbManager.get();
    }

    // SourceSafe's own working folder of $/Proj for Admin becomes Admin's
    // folder, where the files of the project tree are fetched to.
    void setAdminWorkingFolder() const
    {
        vss::Database admin(ini.toStdString());
        admin.logOn("Admin", "");
        admin.setWorkingFolder(admin.item("$/Proj", false), adminFolder.toStdString());
    }

    std::unique_ptr<vss::Database> joe() const
    {
        auto db = std::make_unique<vss::Database>(ini.toStdString());
        db->logOn("Joe", "secret");
        return db;
    }
    vss::Item vssItem(const vss::Database& db, const QString& name) const
    {
        return db.item("$/Proj/" + name.toStdString(), false);
    }
    // The newest version's text as stored.
    QString stored(const QString& name) const
    {
        const auto db = joe();
        const auto bytes = db->content(vssItem(*db, name));
        return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    int latest(const QString& name) const
    {
        const auto db = joe();
        return db->versionNumber(vssItem(*db, name));
    }
    std::vector<vss::Checkout> checkouts(const QString& name) const
    {
        const auto db = joe();
        return db->checkouts(vssItem(*db, name));
    }

    // The progress windows shown right now: each caption with "running" or
    // "paused" after it, as its animation is.
    static QStringList progressShown()
    {
        QStringList shown;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<TFrmExecuteProgress*>(window); progress && progress->isVisible())
                shown << progress->windowTitle() + (progress->aniCopying->Active() ? " running" : " paused");
        return shown;
    }

    // One entry per execute log shown: its lines.
    QList<QStringList> logs;
    QList<QPair<int, bool>> done;
};

} // namespace operationstest
