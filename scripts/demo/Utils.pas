unit Utils;

interface

function Greeting(const Name: string; Count: Integer): string;

implementation

uses SysUtils;

function Greeting(const Name: string; Count: Integer): string;
begin
  Result := Format('Hello, %s! (%d)', [Name, Count]);
end;

end.
