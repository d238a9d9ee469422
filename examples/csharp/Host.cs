// A minimal C# host of Tavelin, written as an example to learn from.
//
//   host INSTALL_DIR OPERATION SOURCE TARGET
//
// OPERATION is export-encrypt, export-decrypt, import-encrypt or import-decrypt. The program
// loads the system library from INSTALL_DIR by its full path with the Tavelin.Interop
// assembly (the NuGet package Tavelin.Interop), calls the operation once with the two paths,
// prints the result code with its name and exits with that code:
//   0 RESULT_OK, 1 RESULT_FAILED, 2 RESULT_ALREADY_PROTECTED, 3 RESULT_NOT_PROTECTED,
//   64 for a usage error, 69 when the library could not be used.
//
// Build (Windows, .NET Framework or Mono), with Tavelin.Interop.dll from the package's
// lib/net45/:  mcs -platform:x86 -r:Tavelin.Interop.dll -out:host.exe *.cs
//   (Visual Studio: Platform target x86.) Tavelin.dll is a 32-bit DLL: only a 32-bit process
//   can load it, and a program built for AnyCPU runs as a 64-bit one on 64-bit Windows.
// Build and run (Linux, Mono): mcs -r:Tavelin.Interop.dll -out:host.exe *.cs &&
//   mono host.exe INSTALL_DIR ...   (Tavelin.Interop.dll beside host.exe)
using System;
using System.Collections.Generic;
using Tavelin;

static class Host {
  // Exit statuses of the program itself, beside the result codes (as in sysexits.h).
  const int ExitUsage = 64;
  const int ExitUnavailable = 69;

  // The command-line words and the operations they call.
  static readonly Dictionary<string, Func<TavelinLibrary, string, string, TavelinResult>>
      Operations = new Dictionary<string, Func<TavelinLibrary, string, string, TavelinResult>> {
    { "export-encrypt", (library, source, target) => library.ExportEncrypt(source, target) },
    { "export-decrypt", (library, source, target) => library.ExportDecrypt(source, target) },
    { "import-encrypt", (library, source, target) => library.ImportEncrypt(source, target) },
    { "import-decrypt", (library, source, target) => library.ImportDecrypt(source, target) },
  };

  static string ResultName(TavelinResult result) {
    switch (result) {
      case TavelinResult.Success: return "RESULT_OK";
      case TavelinResult.Failed: return "RESULT_FAILED";
      case TavelinResult.AlreadyProtected: return "RESULT_ALREADY_PROTECTED";
      case TavelinResult.NotProtected: return "RESULT_NOT_PROTECTED";
      default: return "unknown result";
    }
  }

  static int Usage() {
    Console.Error.Write(
        "usage: host INSTALL_DIR OPERATION SOURCE TARGET\n" +
        "  OPERATION: export-encrypt, export-decrypt, import-encrypt or import-decrypt\n");
    return ExitUsage;
  }

  static int Main(string[] args) {
    Func<TavelinLibrary, string, string, TavelinResult> operation;
    if (args.Length != 4 || args[0].Length == 0 || !Operations.TryGetValue(args[1], out operation)) {
      return Usage();
    }

    TavelinLibrary library;
    try {
      library = TavelinLibrary.Load(args[0]);
    } catch (Exception error) when (error is DllNotFoundException ||
                                    error is PlatformNotSupportedException ||
                                    error is EntryPointNotFoundException) {
      Console.Error.Write(error.Message + "\n");
      return ExitUnavailable;
    }

    // The paths go to the library as the UTF-16 text a .NET string already is. The library
    // stays loaded until the process ends, as hosts keep it: the key device beside it may
    // hold state (its crypto library's pools) for the whole process.
    TavelinResult result = operation(library, args[2], args[3]);
    Console.Out.Write((int)result + " " + ResultName(result) + "\n");
    Console.Out.Flush();
    GC.KeepAlive(library);
    return (int)result;
  }
}
