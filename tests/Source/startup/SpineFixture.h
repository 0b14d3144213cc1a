#pragma once
// The add-in's start-up and shut-down against a real IDE in the test process
// (offscreen): the prompts are scripted, modal forms answered by a handler,
// and every settings write goes to the sandbox's registry store.
#include "host/Ide.h"
#include "vcl/ModalRunner.h"
#include "vcl/Prompts.h"
#include "win/Registry.h"
#include "win/System.h"
#include "TestApp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

class SpineFixture : public testing::Test {
protected:
    // The settings key of the Delphi host, where the add-in's values live.
    static std::string hostKey(const char* subKey = nullptr)
    {
        std::string key = std::string(qvntest::ProductKey) + "\\Delphi\\5.0";
        if (subKey)
            key += std::string("\\") + subKey;
        return key;
    }
    static void writeInt(const char* subKey, const char* name, int value)
    {
        win::Registry::instance().setValue(win::RootKey::CurrentUser, hostKey(subKey), name,
                                           win::RegValue::fromDWord(static_cast<std::uint32_t>(value)));
    }
    static std::optional<int> readInt(const char* subKey, const char* name)
    {
        const auto value = win::Registry::instance().value(win::RootKey::CurrentUser, hostKey(subKey), name);
        if (!value)
            return std::nullopt;
        return static_cast<int>(value->number);
    }

    void SetUp() override
    {
        qvntest::app();
        m_ide = host::Ide::create(host::Profile::named(QStringLiteral("delphi")));
        m_prompts = std::make_shared<vcl::ScriptedPrompts>();
        m_previousPrompts = vcl::setPrompts(m_prompts);
        // Quiet defaults: no tip, no update check; each test turns on what it looks at.
        writeInt("Tips", "JoinList", 0);
        writeInt("Options", "CheckEvery", 0);
        writeInt("Options", "ShowDisableMessage", 0);
        win::setShiftPressedOverride(false);
    }

    void TearDown() override
    {
        win::setShiftPressedOverride(std::nullopt);
        if (m_ide)
            m_ide->shutdown();
        m_ide.reset();
        EXPECT_TRUE(m_prompts->failures().isEmpty()) << m_prompts->failures().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(m_prompts->pending().isEmpty()) << m_prompts->pending().join(QLatin1Char('\n')).toStdString();
        vcl::setPrompts(m_previousPrompts);
    }

    std::shared_ptr<host::Ide> m_ide;
    std::shared_ptr<vcl::ScriptedPrompts> m_prompts;
    std::shared_ptr<vcl::Prompts> m_previousPrompts;
};
