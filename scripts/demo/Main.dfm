object MainForm: TMainForm
  Left = 192
  Top = 107
  Width = 480
  Height = 320
  Caption = 'Quorvane Demo'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object pnlButtons: TPanel
    Left = 0
    Top = 252
    Width = 472
    Height = 41
    Align = alBottom
    TabOrder = 0
    object btnHello: TButton
      Left = 8
      Top = 8
      Width = 75
      Height = 25
      Caption = '&Hello'
      TabOrder = 0
      OnClick = btnHelloClick
    end
    object btnAbout: TButton
      Left = 88
      Top = 8
      Width = 75
      Height = 25
      Caption = '&About...'
      TabOrder = 1
      OnClick = btnAboutClick
    end
  end
  object mmLog: TMemo
    Left = 0
    Top = 0
    Width = 472
    Height = 252
    Align = alClient
    TabOrder = 1
  end
end
