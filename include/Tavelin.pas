{ Tavelin's four operations for Delphi and Free Pascal hosts.

  Each operation takes two NUL-terminated UTF-16 paths, the source and the target, and returns
  a result code. WideChar is one UTF-16 code unit in Delphi and in Free Pascal on every
  platform, so PWideChar(S) of a UnicodeString S is what the library takes.

  On Windows the operations are stdcall, exported undecorated by Tavelin.dll, a 32-bit DLL:
  only a 32-bit program (Delphi's or Free Pascal's Win32 target) can load it. The declarations
  bind the program to the first Tavelin.dll Windows finds, beginning with the program's own
  folder, so the program belongs in the installation folder. A program elsewhere loads the
  library by its full path instead: LoadLibraryExW(PWideChar(Folder + '\Tavelin.dll'), 0,
  LOAD_WITH_ALTERED_SEARCH_PATH), then GetProcAddress(Module, 'DataEncrypt_Export') as a
  TTavelinOperation; the key device and the output library beside the DLL are then found too.
  On Linux the operations use the C convention and the program links libtavelin.so.

  The operations may be called from several threads at once (the key device's steps are
  serialised inside the library). Relative paths are resolved against the process's current
  folder. The result code is all a host gets: the reasons for a failure go to the
  installation's output library.

  Usable as it is from Delphi and from Free Pascal (in its Delphi mode, which it selects). }
unit Tavelin;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

interface

const
  RESULT_OK = 0;                { the target was written }
  RESULT_FAILED = 1;            { any failure, including a missing source of an encrypting
                                  operation }
  RESULT_ALREADY_PROTECTED = 2; { an encrypting operation got a source that is a container }
  RESULT_NOT_PROTECTED = 3;     { a decrypting operation got a source that is no container,
                                  a missing source included (this test comes first) }

{$IFDEF MSWINDOWS}
type
  { One operation, for a host that resolves it with GetProcAddress. }
  TTavelinOperation = function(Source, Target: PWideChar): LongInt; stdcall;

{ Seals the source for both enterprises (container version 2). }
function DataEncrypt_Export(Source, Target: PWideChar): LongInt; stdcall;
  external 'Tavelin.dll';
{ Opens a version-2 container with the current enterprise's key container. }
function DataDecrypt_Export(Source, Target: PWideChar): LongInt; stdcall;
  external 'Tavelin.dll';
{ Signs and seals the source for the current enterprise (container version 1). }
function DataEncrypt_Import(Source, Target: PWideChar): LongInt; stdcall;
  external 'Tavelin.dll';
{ Verifies and opens a version-1 container. }
function DataDecrypt_Import(Source, Target: PWideChar): LongInt; stdcall;
  external 'Tavelin.dll';
{$ELSE}
type
  { One operation, for a host that resolves it with dlsym. }
  TTavelinOperation = function(Source, Target: PWideChar): LongInt; cdecl;

function DataEncrypt_Export(Source, Target: PWideChar): LongInt; cdecl; external 'tavelin';
function DataDecrypt_Export(Source, Target: PWideChar): LongInt; cdecl; external 'tavelin';
function DataEncrypt_Import(Source, Target: PWideChar): LongInt; cdecl; external 'tavelin';
function DataDecrypt_Import(Source, Target: PWideChar): LongInt; cdecl; external 'tavelin';
{$ENDIF}

implementation

end.
