unit Main;

{ The demo's main window: a memo and a few buttons. }

interface

uses
  Windows, Messages, SysUtils, Classes, Graphics, Controls, Forms, Dialogs,
  StdCtrls, ExtCtrls;

type
  TMainForm = class(TForm)
    pnlButtons: TPanel;
    btnHello: TButton;
    btnAbout: TButton;
    mmLog: TMemo;
    procedure btnHelloClick(Sender: TObject);
    procedure btnAboutClick(Sender: TObject);
  private
    FCount: Integer;
  public
  end;

var
  MainForm: TMainForm;

implementation

uses About, Utils;

{$R *.DFM}

procedure TMainForm.btnHelloClick(Sender: TObject);
begin
  Inc(FCount);
  mmLog.Lines.Add(Greeting('world', FCount));
end;

procedure TMainForm.btnAboutClick(Sender: TObject);
begin
  AboutBox.ShowModal;
end;

end.
