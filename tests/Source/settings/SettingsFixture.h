#pragma once
// A registry store emptied of everything the settings classes touch, so each
// test starts from the defaults; plus a QApplication for widgets and prompts.
#include "win/Registry.h"
#include "uQVNConsts.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <filesystem>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

class SettingsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { qvntest::app(); }

    void SetUp() override
    {
        for (win::RootKey root : {win::RootKey::CurrentUser, win::RootKey::LocalMachine}) {
            store().setReadOnly(root, false);
            store().deleteKey(root, "Software");
        }
        QVNConsts()->VSSVersion = 0;
    }

    void TearDown() override
    {
        store().setReadOnly(win::RootKey::LocalMachine, false);
        QVNConsts()->VSSVersion = 0;
    }

    static win::Registry& store() { return win::Registry::instance(); }

    static void put(win::RootKey root, const QString& key, const QString& name, const win::RegValue& value)
    {
        store().setValue(root, key.toStdString(), name.toStdString(), value);
    }
    static void putString(const QString& key, const QString& name, const QString& text,
                          win::RootKey root = win::RootKey::CurrentUser)
    {
        put(root, key, name, win::RegValue::fromString(text.toStdString()));
    }
    static void putInt(const QString& key, const QString& name, int number,
                       win::RootKey root = win::RootKey::CurrentUser)
    {
        put(root, key, name, win::RegValue::fromDWord(static_cast<std::uint32_t>(number)));
    }
    static std::optional<win::RegValue> stored(const QString& key, const QString& name,
                                               win::RootKey root = win::RootKey::CurrentUser)
    {
        return store().value(root, key.toStdString(), name.toStdString());
    }

    // Writes (or replaces) a file and gives its path.
    static QString writeFile(const std::filesystem::path& path, const QByteArray& content)
    {
        std::filesystem::create_directories(path.parent_path());
        QFile file(QString::fromStdString(path.string()));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return file.fileName();
    }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
