#pragma once
// A Qt application for the forms and a registry store without window
// placements, so each test starts from forms that were never saved.
#include "win/Registry.h"
#include "TestApp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QString>

#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

class DialogsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { qvntest::app(); }

    void SetUp() override { store().deleteKey(win::RootKey::CurrentUser, "Software"); }

    static win::Registry& store() { return win::Registry::instance(); }

    // No host in tests: the placements live under the product key.
    static std::string windowKey(const char* form)
    {
        return std::string(qvntest::ProductKey) + "\\Window\\" + form;
    }
    static void putInt(const char* form, const char* name, int number)
    {
        store().setValue(win::RootKey::CurrentUser, windowKey(form), name,
                         win::RegValue::fromDWord(static_cast<std::uint32_t>(number)));
    }
    static std::optional<int> storedInt(const char* form, const char* name)
    {
        const auto value = store().value(win::RootKey::CurrentUser, windowKey(form), name);
        if (!value)
            return std::nullopt;
        return static_cast<int>(value->number);
    }

    static QPoint centred(const QSize& size)
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2};
    }
};
