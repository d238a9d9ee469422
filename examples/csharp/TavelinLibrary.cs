// Tavelin's system library loaded by its full path from an installation folder, for C# (and,
// by the same declarations, VB.NET) hosts. Copy this file into a host.
//
// Each operation takes two NUL-terminated UTF-16 paths and returns a result code:
//   int32_t Operation(const char16_t* source, const char16_t* target)
// A .NET string is UTF-16 text, and CharSet.Unicode on the delegates below passes it as such
// on every runtime, Mono on Linux included (with CharSet.Ansi, the default, Mono on Linux
// would pass UTF-8 bytes, and the library would look for another file). On Windows the
// operations are __stdcall and exported by their undecorated names (DataEncrypt_Export, ...);
// on Linux they use the C convention.
//
// The operations may be called from several threads at once (the key device's steps are
// serialised inside the library). Relative paths are resolved against the process's current
// folder. The result code is all a host gets: the reasons for a failure go to the
// installation's output library.
using System;
using System.IO;
using System.Runtime.InteropServices;

// The operations' result codes (tavelin.h).
static class TavelinResult {
  public const int Ok = 0;               // the target was written
  public const int Failed = 1;           // any failure
  public const int AlreadyProtected = 2; // an encrypting operation got a container
  public const int NotProtected = 3;     // a decrypting operation got no container
}

class TavelinLibraryException : Exception {
  public TavelinLibraryException(string message) : base(message) {}
}

sealed class TavelinLibrary {
  // What a host calls: the operation behind one export, with either platform's convention.
  public delegate int Operation(string source, string target);

  [UnmanagedFunctionPointer(CallingConvention.StdCall, CharSet = CharSet.Unicode)]
  delegate int WindowsOperation(string source, string target);

  [UnmanagedFunctionPointer(CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
  delegate int PosixOperation(string source, string target);

  public static readonly bool OnWindows =
      Environment.OSVersion.Platform == PlatformID.Win32NT;

  readonly string path_;
  readonly IntPtr module_;

  TavelinLibrary(string path, IntPtr module) {
    path_ = path;
    module_ = module;
  }

  // INSTALL_DIR's library, by its full path: a host that names its installation uses that
  // installation's library, key device and keys, wherever the program itself lies.
  public static TavelinLibrary Load(string installDir) {
    string folder = Path.GetFullPath(installDir);
    if (OnWindows) {
      string path = Path.Combine(folder, "Tavelin.dll");
      // LOAD_WITH_ALTERED_SEARCH_PATH: the DLL's own dependencies (the key device and the
      // output library of the installation) are looked for in the DLL's folder first, not in
      // the program's.
      IntPtr module =
          Windows.LoadLibraryExW(path, IntPtr.Zero, Windows.LoadWithAlteredSearchPath);
      if (module == IntPtr.Zero) {
        int error = Marshal.GetLastWin32Error();
        string words = new System.ComponentModel.Win32Exception(error).Message;
        throw new TavelinLibraryException(
            "could not load " + path + ": " + words + " (system error " + error + ")");
      }
      return new TavelinLibrary(path, module);
    } else {
      string path = Path.Combine(folder, "libtavelin.so");
      // A path with a slash: dlopen takes the file itself rather than searching. RTLD_NOW
      // resolves every symbol at once, so a broken library fails here, not in a call.
      IntPtr module = Posix.Open(path);
      if (module == IntPtr.Zero) {
        throw new TavelinLibraryException("could not load " + path + ": " + Posix.LastError());
      }
      return new TavelinLibrary(path, module);
    }
  }

  // The operation exported as `exportName`.
  public Operation Resolve(string exportName) {
    IntPtr address = OnWindows ? Windows.GetProcAddress(module_, exportName)
                               : Posix.dlsym(module_, exportName);
    if (address == IntPtr.Zero) {
      throw new TavelinLibraryException(path_ + " exports no " + exportName);
    }
    if (OnWindows) {
      var call = (WindowsOperation)Marshal.GetDelegateForFunctionPointer(
          address, typeof(WindowsOperation));
      return (source, target) => call(source, target);
    } else {
      var call = (PosixOperation)Marshal.GetDelegateForFunctionPointer(
          address, typeof(PosixOperation));
      return (source, target) => call(source, target);
    }
  }

  static class Windows {
    public const uint LoadWithAlteredSearchPath = 0x00000008;

    [DllImport("kernel32.dll", CharSet = CharSet.Unicode, ExactSpelling = true,
               SetLastError = true)]
    public static extern IntPtr LoadLibraryExW(string path, IntPtr reserved, uint flags);

    // The export names are ASCII; GetProcAddress has no wide form.
    [DllImport("kernel32.dll", CharSet = CharSet.Ansi, ExactSpelling = true,
               SetLastError = true)]
    public static extern IntPtr GetProcAddress(IntPtr module, string name);
  }

  // glibc's dynamic loader. Since glibc 2.34 these live in libc itself, and libdl.so.2 remains
  // for programs that name it, so the name works before and after. Mono marshals these
  // strings (CharSet.Ansi) as UTF-8, the Linux file names' encoding.
  static class Posix {
    const int RtldNow = 2;

    [DllImport("libdl.so.2")]
    static extern IntPtr dlopen(string path, int flags);

    [DllImport("libdl.so.2")]
    public static extern IntPtr dlsym(IntPtr module, string name);

    [DllImport("libdl.so.2")]
    static extern IntPtr dlerror();

    public static IntPtr Open(string path) {
      // The runtime binds a DllImport at its first call, through the loader, which clears the
      // loader's last message: dlerror is bound here, before dlopen, so that the message of a
      // failing dlopen is still there when LastError asks for it.
      dlerror();
      return dlopen(path, RtldNow);
    }

    public static string LastError() {
      IntPtr text = dlerror();
      return text == IntPtr.Zero ? "unknown error" : Marshal.PtrToStringAnsi(text);
    }
  }
}
