// A minimal C# host of Tavelin, written as an example to learn from.
//
//   host INSTALL_DIR OPERATION SOURCE TARGET
//
// OPERATION is export-encrypt, export-decrypt, import-encrypt or import-decrypt. The program
// loads the system library from INSTALL_DIR by its full path (TavelinLibrary.cs), calls the
// operation once with the two paths, prints the result code with its name and exits with
// that code:
//   0 RESULT_OK, 1 RESULT_FAILED, 2 RESULT_ALREADY_PROTECTED, 3 RESULT_NOT_PROTECTED,
//   64 for a usage error, 69 when the library or an operation could not be used.
//
// Build (Windows, .NET Framework or Mono): mcs -platform:x86 -out:host.exe *.cs
//   (Visual Studio: Platform target x86.) Tavelin.dll is a 32-bit DLL: only a 32-bit process
//   can load it, and a program built for AnyCPU runs as a 64-bit one on 64-bit Windows.
// Build and run (Linux, Mono): mcs -out:host.exe *.cs && mono host.exe INSTALL_DIR ...
using System;
using System.Collections.Generic;

static class Host {
  // Exit statuses of the program itself, beside the result codes (as in sysexits.h).
  const int ExitUsage = 64;
  const int ExitUnavailable = 69;

  // The command-line words and the names the library exports them under.
  static readonly Dictionary<string, string> Operations = new Dictionary<string, string> {
    { "export-encrypt", "DataEncrypt_Export" },
    { "export-decrypt", "DataDecrypt_Export" },
    { "import-encrypt", "DataEncrypt_Import" },
    { "import-decrypt", "DataDecrypt_Import" },
  };

  static string ResultName(int result) {
    switch (result) {
      case TavelinResult.Ok: return "RESULT_OK";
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
    string exportName;
    if (args.Length != 4 || args[0].Length == 0 ||
        !Operations.TryGetValue(args[1], out exportName)) {
      return Usage();
    }

    // The loader would refuse a 32-bit DLL in a 64-bit process with an error that does not
    // say why (BadImageFormatException, Windows error 193): say it before trying.
    if (TavelinLibrary.OnWindows && Environment.Is64BitProcess) {
      Console.Error.Write(
          "this program runs as a 64-bit process, and Tavelin.dll is a 32-bit DLL that only " +
          "a 32-bit process can load: build it for x86 (mcs -platform:x86; Visual Studio: " +
          "Platform target x86)\n");
      return ExitUnavailable;
    }

    TavelinLibrary library;
    TavelinLibrary.Operation operation;
    try {
      library = TavelinLibrary.Load(args[0]);
      operation = library.Resolve(exportName);
    } catch (TavelinLibraryException error) {
      Console.Error.Write(error.Message + "\n");
      return ExitUnavailable;
    }

    // The paths go to the library as the UTF-16 text a .NET string already is.
    int result = operation(args[2], args[3]);
    Console.Out.Write(result + " " + ResultName(result) + "\n");
    Console.Out.Flush();

    // The library stays loaded until the process ends, as hosts keep it: the key device
    // beside it may hold state (its crypto library's pools) for the whole process.
    GC.KeepAlive(library);
    return result;
  }
}
