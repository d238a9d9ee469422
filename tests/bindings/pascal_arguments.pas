{ Seals the file its first word names into its second, with the command line read as the
  plainest Pascal host reads it: UnicodeString(ParamStr(I)). Compiled with -dWITH_CWSTRING it
  uses the unit cwstring first, which makes that conversion follow the locale's character set
  (check_pascal_unit.sh compiles it both ways). Prints the result code and exits with it. }
program pascal_arguments;

{$MODE DELPHI}

uses
  {$IFDEF WITH_CWSTRING}cwstring,{$ENDIF}
  SysUtils, Tavelin;

var
  Source, Target: UnicodeString;
  Outcome: LongInt;
begin
  Source := UnicodeString(ParamStr(1));
  Target := UnicodeString(ParamStr(2));
  Outcome := DataEncrypt_Export(PWideChar(Source), PWideChar(Target));
  Writeln(Outcome);
  ExitCode := Outcome;
end.
