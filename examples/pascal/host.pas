{ A minimal Delphi / Free Pascal host of Tavelin, written as an example to learn from.

    host INSTALL_DIR OPERATION SOURCE TARGET

  OPERATION is export-encrypt, export-decrypt, import-encrypt or import-decrypt. The program
  calls the operation once through the declarations of the unit Tavelin, prints the result
  code with its name and exits with that code:
    0 RESULT_OK, 1 RESULT_FAILED, 2 RESULT_ALREADY_PROTECTED, 3 RESULT_NOT_PROTECTED,
    64 for a usage error, 69 when the library it runs with is not INSTALL_DIR's.

  The declarations are bound by the system's loader before the program starts, to the first
  Tavelin.dll Windows finds, beginning with the program's own folder. So the program belongs
  in the installation folder, and it checks that the library it got is INSTALL_DIR's, since
  any other would work with another installation's keys. The Linux build is linked so that
  libtavelin.so is looked for in the program's own folder first too (RUNPATH $ORIGIN).

  The unit Tavelin is include/Tavelin.pas. From the package's top folder:
  Build (Windows, 32-bit): fpc -Mdelphi -Twin32 -Pi386 -Fuinclude examples/pascal/host.pas,
    or Delphi's Win32 target
  Build (Linux): fpc -Mdelphi -Fuinclude -FlINSTALL_DIR -k-rpath -k'$ORIGIN' examples/pascal/host.pas }
program host;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}
{$IFDEF MSWINDOWS}{$APPTYPE CONSOLE}{$ENDIF}

uses
  {$IFDEF MSWINDOWS}Windows,{$ELSE}dl,{$ENDIF}
  SysUtils, Tavelin;

const
  { Exit statuses of the program itself, beside the result codes (as in sysexits.h). }
  EXIT_USAGE = 64;
  EXIT_UNAVAILABLE = 69;
  { The command-line words, in the order Call takes them. }
  OperationWords: array[0..3] of string =
    ('export-encrypt', 'export-decrypt', 'import-encrypt', 'import-decrypt');

function ResultName(Code: LongInt): string;
begin
  case Code of
    RESULT_OK: Result := 'RESULT_OK';
    RESULT_FAILED: Result := 'RESULT_FAILED';
    RESULT_ALREADY_PROTECTED: Result := 'RESULT_ALREADY_PROTECTED';
    RESULT_NOT_PROTECTED: Result := 'RESULT_NOT_PROTECTED';
  else
    Result := 'unknown result';
  end;
end;

function Usage: Integer;
begin
  Write(ErrOutput, 'usage: host INSTALL_DIR OPERATION SOURCE TARGET'#10,
    '  OPERATION: export-encrypt, export-decrypt, import-encrypt or import-decrypt'#10);
  Result := EXIT_USAGE;
end;

{ Ordinary calls of the unit's declarations. }
function Call(Operation: Integer; const Source, Target: UnicodeString): LongInt;
begin
  case Operation of
    0: Result := DataEncrypt_Export(PWideChar(Source), PWideChar(Target));
    1: Result := DataDecrypt_Export(PWideChar(Source), PWideChar(Target));
    2: Result := DataEncrypt_Import(PWideChar(Source), PWideChar(Target));
  else
    Result := DataDecrypt_Import(PWideChar(Source), PWideChar(Target));
  end;
end;

{$IFDEF MSWINDOWS}
const
  LibraryFile = 'Tavelin.dll';

type
  TWideArguments = array[0..MaxInt div SizeOf(PWideChar) - 1] of PWideChar;
  PWideArguments = ^TWideArguments;

function CommandLineToArgvW(CommandLine: PWideChar; out Count: Integer): PWideArguments;
  stdcall; external 'shell32.dll';

var
  Arguments: array of UnicodeString;

{ The command line as Windows holds it, in UTF-16, whatever the ANSI code page: Free Pascal's
  ParamStr would pass it through that code page, and lose the characters it lacks. }
function ReadArguments: Boolean;
var
  Words: PWideArguments;
  Count, I: Integer;
begin
  Words := CommandLineToArgvW(GetCommandLineW, Count);
  Result := Words <> nil;
  if not Result then Exit;
  SetLength(Arguments, Count);
  for I := 0 to Count - 1 do Arguments[I] := Words^[I];
  LocalFree(HLOCAL(Words));
end;

function ArgumentCount: Integer;
begin
  Result := Length(Arguments) - 1;
end;

function Argument(Index: Integer; out Text: UnicodeString): Boolean;
begin
  Text := Arguments[Index];
  Result := True;
end;

{ Text for the error output, which takes the program's own string type. }
function Shown(const Text: UnicodeString): string;
begin
  Result := string(Text);
end;

{ Whether the Tavelin.dll this process was started with is the one in Folder, and the path of
  the one it was. GetModuleHandleW, given a full path, finds a loaded module by that path
  regardless of case; a Tavelin.dll from anywhere else is another module, or none. }
function LoadedFrom(const Folder: UnicodeString; out Loaded: UnicodeString): Boolean;
var
  Full, Path: array[0..MAX_PATH] of WideChar;
  FilePart: PWideChar;
  Installed: HMODULE;
begin
  Result := False;
  Loaded := '';
  if GetModuleFileNameW(GetModuleHandleW(LibraryFile), @Path[0], MAX_PATH) > 0 then
    Loaded := PWideChar(@Path[0]);
  if GetFullPathNameW(PWideChar(Folder + '\' + LibraryFile), MAX_PATH, @Full[0],
    FilePart) = 0 then Exit;
  Installed := GetModuleHandleW(@Full[0]);
  Result := (Installed <> 0) and (Installed = GetModuleHandleW(LibraryFile));
end;
{$ELSE}
const
  LibraryFile = 'libtavelin.so';

function ReadArguments: Boolean;
begin
  Result := True;
end;

function ArgumentCount: Integer;
begin
  Result := ParamCount;
end;

{ A Linux command line carries UTF-8, which the library takes as UTF-16. Text that is not
  well-formed UTF-8 does not come back unchanged from the conversion there and back. }
function Argument(Index: Integer; out Text: UnicodeString): Boolean;
var
  Bytes, Back: RawByteString;
begin
  Bytes := ParamStr(Index);
  Text := UTF8Decode(Bytes);
  Back := UTF8Encode(Text);
  Result := (Length(Back) = Length(Bytes)) and
    (CompareByte(Pointer(Back)^, Pointer(Bytes)^, Length(Bytes)) = 0);
end;

{ Text for the error output, in UTF-8 as the terminal takes it. }
function Shown(const Text: UnicodeString): RawByteString;
begin
  Result := UTF8Encode(Text);
end;

{ Whether the libtavelin.so this process was started with is the one in Folder, and the path
  of the one it was. Asked not to load (RTLD_NOLOAD), glibc's dlopen finds a loaded library by
  its file, whichever path names it; the soname alone finds the one the program was linked
  with. Each handle found counts once more, and is closed. }
function LoadedFrom(const Folder: UnicodeString; out Loaded: UnicodeString): Boolean;
var
  Installed, Linked: Pointer;
  Info: dl_info;
begin
  Linked := dlopen(LibraryFile, RTLD_NOW or RTLD_NOLOAD);
  Installed := dlopen(PAnsiChar(UTF8Encode(Folder) + '/' + LibraryFile), RTLD_NOW or RTLD_NOLOAD);
  Result := (Installed <> nil) and (Installed = Linked);
  Loaded := '';
  FillChar(Info, SizeOf(Info), 0);
  if (Linked <> nil) and (dladdr(dlsym(Linked, 'DataEncrypt_Export'), @Info) <> 0) then
    Loaded := UTF8Decode(RawByteString(Info.dli_fname));
  if Installed <> nil then dlclose(Installed);
  if Linked <> nil then dlclose(Linked);
end;
{$ENDIF}

function Run: Integer;
var
  Operation: Integer;
  Folder, Verb, Source, Target, Loaded: UnicodeString;
  Outcome: LongInt;
begin
  if not ReadArguments or (ArgumentCount <> 4) then Exit(Usage);
  if not Argument(1, Folder) or (Folder = '') then Exit(Usage); { an empty INSTALL_DIR too }
  Argument(2, Verb);
  Operation := 0;
  while (Operation <= High(OperationWords)) and
    (Verb <> UnicodeString(OperationWords[Operation])) do Inc(Operation);
  if Operation > High(OperationWords) then Exit(Usage);
  if not Argument(3, Source) or not Argument(4, Target) then begin
    Writeln(ErrOutput, 'SOURCE and TARGET must be UTF-8 text');
    Exit(EXIT_USAGE);
  end;

  if not LoadedFrom(Folder, Loaded) then begin
    Writeln(ErrOutput, 'this program runs with ', Shown(Loaded), ', not with the ', LibraryFile,
      ' of INSTALL_DIR ', Shown(Folder));
    Exit(EXIT_UNAVAILABLE);
  end;

  Outcome := Call(Operation, Source, Target);
  Writeln(Outcome, ' ', ResultName(Outcome));
  Flush(Output);
  Result := Outcome;
end;

begin
  ExitCode := Run;
end.
