object AboutBox: TAboutBox
  Left = 200
  Top = 108
  BorderStyle = bsDialog
  Caption = 'About'
  ClientHeight = 120
  ClientWidth = 250
  Position = poScreenCenter
  object lblProduct: TLabel
    Left = 16
    Top = 16
    Caption = 'Quorvane Demo'
  end
  object lblVersion: TLabel
    Left = 16
    Top = 40
    Caption = 'Version 1.0 '#169' Brindlecote'
  end
  object btnOK: TButton
    Left = 88
    Top = 80
    Width = 75
    Height = 25
    Caption = 'OK'
    Default = True
    ModalResult = 1
  end
end
