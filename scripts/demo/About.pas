unit About;

interface

uses
  Windows, SysUtils, Classes, Graphics, Forms, Controls, StdCtrls, Buttons, ExtCtrls;

type
  TAboutBox = class(TForm)
    lblProduct: TLabel;
    lblVersion: TLabel;
    btnOK: TButton;
  end;

var
  AboutBox: TAboutBox;

implementation

{$R *.DFM}

end.
