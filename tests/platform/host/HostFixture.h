#pragma once
// An IDE in the test process (offscreen), over a small Delphi project written
// into a fresh folder: Project1.dpr with Unit1 (form Form1) and Unit2.
#include "vcl/AnsiText.h"
#include "host/Ide.h"
#include "TestApp.h"
#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

class HostFixture : public testing::Test {
protected:
    void SetUp() override
    {
        qvntest::app();
        m_folder = QString::fromStdString(qvntest::makeDir(testing::UnitTest::GetInstance()->current_test_info()->name()).string());
        write(QStringLiteral("Project1.dpr"),
              QStringLiteral("program Project1;\r\n\r\nuses\r\n  Forms,\r\n  Unit1 in 'Unit1.pas' {Form1},\r\n"
                             "  Unit2 in 'Unit2.pas';\r\n\r\n{$R *.RES}\r\n\r\nbegin\r\n  Application.Initialize;\r\n"
                             "  Application.CreateForm(TForm1, Form1);\r\n  Application.Run;\r\nend.\r\n"));
        write(QStringLiteral("Unit1.pas"), QStringLiteral("unit Unit1;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n"));
        write(QStringLiteral("Unit1.dfm"),
              QStringLiteral("object Form1: TForm1\r\n  Left = 192\r\n  Top = 107\r\n  Caption = 'Form1'\r\nend\r\n"));
        write(QStringLiteral("Unit2.pas"), QStringLiteral("unit Unit2;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n"));
        m_ide = host::Ide::create(host::Profile::named(QStringLiteral("delphi")));
    }

    void TearDown() override
    {
        if (m_ide)
            m_ide->shutdown();
        m_ide.reset();
    }

    QString path(const QString& name) const { return m_folder + QLatin1Char('/') + name; }
    void write(const QString& name, const QString& text) const { ASSERT_TRUE(vcl::writeAnsiFile(path(name), text)); }
    QString read(const QString& name) const
    {
        QString text;
        vcl::readAnsiFile(path(name), text);
        return text;
    }

    QString m_folder;
    std::shared_ptr<host::Ide> m_ide;
};
