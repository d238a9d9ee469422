// Tavelin's system library for .NET hosts: loaded by its full path from an installation
// folder, its four operations as methods.
//
// Each operation of the library takes two NUL-terminated UTF-16 paths and returns a result
// code: int32_t Operation(const char16_t* source, const char16_t* target). A .NET string is
// UTF-16 text, and CharSet.Unicode on the delegates below passes it as such on every runtime,
// Mono on Linux included (with CharSet.Ansi, the default, Mono on Linux would pass UTF-8 bytes,
// and the library would look for another file). On Windows the operations are __stdcall and
// exported by their undecorated names; on Linux they use the C convention.
using System;
using System.IO;
using System.Runtime.InteropServices;

namespace Tavelin {

/// <summary>The result code of an operation.</summary>
/// <remarks>
/// The result code is all the library returns. The reasons for a failure are the lines the
/// call adds to the installation's output library (its log), not an exception.
/// </remarks>
public enum TavelinResult {
  /// <summary>The target was written.</summary>
  Success = 0,
  /// <summary>
  /// Any failure: the target could not be written, the key container or its PIN setting is
  /// missing, the container is damaged. An encrypting operation also gives it for a source
  /// that does not exist or cannot be opened, without adding a line to the log: check the
  /// source before the call to tell the user why.
  /// </summary>
  Failed = 1,
  /// <summary>
  /// An encrypting operation got a source that is already a container: a file of 12 bytes or
  /// more whose first byte is the letter V.
  /// </summary>
  AlreadyProtected = 2,
  /// <summary>
  /// A decrypting operation got a source that is no container; a source that does not exist
  /// or is no file gives this too, since that test comes first.
  /// </summary>
  NotProtected = 3,
}

/// <summary>
/// The system library of one installation folder, loaded by its full path, and its four
/// operations.
/// </summary>
/// <remarks>
/// <para>
/// The installation folder holds the system library (<c>Tavelin.dll</c> on Windows,
/// <c>libtavelin.so</c> on Linux) beside the key device, the output library and <c>cer/</c>.
/// Loading by full path makes a host use that installation's library and keys, wherever the
/// program itself lies.
/// </para>
/// <para>
/// <c>Tavelin.dll</c> is a 32-bit DLL: on Windows the host must run as a 32-bit process
/// (Platform target x86, or a .NET program published for <c>win-x86</c>).
/// </para>
/// <para>
/// The operations may be called from several threads at once. Relative paths are resolved
/// against the process's current folder when the call is made. <see cref="Dispose"/> unloads
/// the library once no call of this object is in progress.
/// </para>
/// </remarks>
public sealed class TavelinLibrary : IDisposable {
  [UnmanagedFunctionPointer(CallingConvention.StdCall, CharSet = CharSet.Unicode)]
  delegate int WindowsOperation(string source, string target);

  [UnmanagedFunctionPointer(CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
  delegate int PosixOperation(string source, string target);

  // The library's export names, as the operations below call them.
  const string ExportEncryptName = "DataEncrypt_Export";
  const string ExportDecryptName = "DataDecrypt_Export";
  const string ImportEncryptName = "DataEncrypt_Import";
  const string ImportDecryptName = "DataDecrypt_Import";

  static readonly bool OnWindows = Environment.OSVersion.Platform == PlatformID.Win32NT;

  // The loaded library. Each call holds a reference on it (DangerousAddRef), so Dispose on
  // another thread unloads it only after the last call in progress has returned.
  readonly LibraryHandle library_;
  readonly Func<string, string, int> exportEncrypt_, exportDecrypt_, importEncrypt_,
      importDecrypt_;

  TavelinLibrary(LibraryHandle library) {
    library_ = library;
    exportEncrypt_ = Resolve(ExportEncryptName);
    exportDecrypt_ = Resolve(ExportDecryptName);
    importEncrypt_ = Resolve(ImportEncryptName);
    importDecrypt_ = Resolve(ImportDecryptName);
  }

  /// <summary>Loads the system library of an installation folder by its full path.</summary>
  /// <param name="installationFolder">
  /// The installation folder, absolute or relative to the current folder.
  /// </param>
  /// <returns>The library, ready for calls.</returns>
  /// <exception cref="ArgumentNullException"><paramref name="installationFolder"/> is null.</exception>
  /// <exception cref="ArgumentException"><paramref name="installationFolder"/> is empty or not a valid path.</exception>
  /// <exception cref="PlatformNotSupportedException">
  /// The process is a 64-bit Windows process, which cannot load the 32-bit <c>Tavelin.dll</c>.
  /// </exception>
  /// <exception cref="DllNotFoundException">
  /// The library cannot be loaded: the message names its path and the system's reason.
  /// </exception>
  /// <exception cref="EntryPointNotFoundException">The library lacks one of the operations.</exception>
  public static TavelinLibrary Load(string installationFolder) {
    if (installationFolder == null) throw new ArgumentNullException("installationFolder");
    if (installationFolder.Length == 0) {
      throw new ArgumentException("the installation folder is empty (for the current folder " +
                                  "give \".\")", "installationFolder");
    }
    // The loader would refuse a 32-bit DLL in a 64-bit process with an error that does not say
    // why (BadImageFormatException, Windows error 193): say it before trying.
    if (OnWindows && Environment.Is64BitProcess) {
      throw new PlatformNotSupportedException(
          "this process is a 64-bit process, and Tavelin.dll is a 32-bit DLL that only a " +
          "32-bit process can load: build the host for x86 (Platform target x86, mcs " +
          "-platform:x86, or publish for win-x86)");
    }
    string folder = Path.GetFullPath(installationFolder);
    LibraryHandle library = OnWindows ? Windows.Load(folder) : Posix.Load(folder);
    try {
      return new TavelinLibrary(library);
    } catch {
      library.Dispose();
      throw;
    }
  }

  /// <summary>The full path of the loaded system library.</summary>
  public string LibraryPath { get { return library_.Path; } }

  /// <summary>
  /// Seals <paramref name="source"/> for both enterprises into <paramref name="target"/>
  /// (a version-2 container).
  /// </summary>
  /// <param name="source">The file to seal.</param>
  /// <param name="target">The container to write; an existing file is replaced.</param>
  /// <returns>
  /// <see cref="TavelinResult.Success"/>, <see cref="TavelinResult.Failed"/> (also for a
  /// missing source, with no line in the log), or <see cref="TavelinResult.AlreadyProtected"/>.
  /// </returns>
  /// <exception cref="ArgumentNullException">A path is null.</exception>
  /// <exception cref="ArgumentException">A path holds a NUL character.</exception>
  /// <exception cref="ObjectDisposedException">The library was disposed.</exception>
  public TavelinResult ExportEncrypt(string source, string target) {
    return Call(exportEncrypt_, source, target);
  }

  /// <summary>
  /// Opens the version-2 container <paramref name="source"/> into <paramref name="target"/>
  /// with the current enterprise's key container and its PIN setting.
  /// </summary>
  /// <param name="source">The container to open.</param>
  /// <param name="target">The file to write; an existing file is replaced.</param>
  /// <returns>
  /// <see cref="TavelinResult.Success"/>, <see cref="TavelinResult.Failed"/>, or
  /// <see cref="TavelinResult.NotProtected"/> (also for a missing source).
  /// </returns>
  /// <exception cref="ArgumentNullException">A path is null.</exception>
  /// <exception cref="ArgumentException">A path holds a NUL character.</exception>
  /// <exception cref="ObjectDisposedException">The library was disposed.</exception>
  public TavelinResult ExportDecrypt(string source, string target) {
    return Call(exportDecrypt_, source, target);
  }

  /// <summary>
  /// Signs and seals <paramref name="source"/> for the current enterprise into
  /// <paramref name="target"/> (a version-1 container).
  /// </summary>
  /// <param name="source">The file to seal.</param>
  /// <param name="target">The container to write; an existing file is replaced.</param>
  /// <returns>
  /// <see cref="TavelinResult.Success"/>, <see cref="TavelinResult.Failed"/> (also for a
  /// missing source, with no line in the log), or <see cref="TavelinResult.AlreadyProtected"/>.
  /// </returns>
  /// <exception cref="ArgumentNullException">A path is null.</exception>
  /// <exception cref="ArgumentException">A path holds a NUL character.</exception>
  /// <exception cref="ObjectDisposedException">The library was disposed.</exception>
  public TavelinResult ImportEncrypt(string source, string target) {
    return Call(importEncrypt_, source, target);
  }

  /// <summary>
  /// Verifies and opens the version-1 container <paramref name="source"/> into
  /// <paramref name="target"/>.
  /// </summary>
  /// <param name="source">The container to open.</param>
  /// <param name="target">The file to write; an existing file is replaced.</param>
  /// <returns>
  /// <see cref="TavelinResult.Success"/>, <see cref="TavelinResult.Failed"/>, or
  /// <see cref="TavelinResult.NotProtected"/> (also for a missing source).
  /// </returns>
  /// <exception cref="ArgumentNullException">A path is null.</exception>
  /// <exception cref="ArgumentException">A path holds a NUL character.</exception>
  /// <exception cref="ObjectDisposedException">The library was disposed.</exception>
  public TavelinResult ImportDecrypt(string source, string target) {
    return Call(importDecrypt_, source, target);
  }

  /// <summary>
  /// Unloads the library once no call of this object is in progress; later calls throw
  /// <see cref="ObjectDisposedException"/>. The output library the system loaded stays loaded
  /// until the process ends.
  /// </summary>
  public void Dispose() { library_.Dispose(); }

  static void CheckPath(string path, string name) {
    if (path == null) throw new ArgumentNullException(name);
    // The library reads up to the first NUL: a path with one would name another file.
    if (path.IndexOf('\0') >= 0) {
      throw new ArgumentException("the path holds a NUL character, which ends it early", name);
    }
  }

  TavelinResult Call(Func<string, string, int> operation, string source, string target) {
    CheckPath(source, "source");
    CheckPath(target, "target");
    bool held = false;
    try {
      try {
        library_.DangerousAddRef(ref held);
      } catch (ObjectDisposedException) {
        throw new ObjectDisposedException(typeof(TavelinLibrary).FullName,
                                          "the library was disposed: load it again");
      }
      return (TavelinResult)operation(source, target);
    } finally {
      if (held) library_.DangerousRelease();
    }
  }

  Func<string, string, int> Resolve(string exportName) {
    IntPtr address = OnWindows ? Windows.GetProcAddress(library_, exportName)
                               : Posix.dlsym(library_, exportName);
    if (address == IntPtr.Zero) {
      throw new EntryPointNotFoundException(library_.Path + " exports no " + exportName);
    }
    if (OnWindows) {
      var call = (WindowsOperation)Marshal.GetDelegateForFunctionPointer(
          address, typeof(WindowsOperation));
      return (source, target) => call(source, target);
    }
    var posixCall = (PosixOperation)Marshal.GetDelegateForFunctionPointer(
        address, typeof(PosixOperation));
    return (source, target) => posixCall(source, target);
  }

  // A loaded library, unloaded when the last reference to it is released.
  sealed class LibraryHandle : SafeHandle {
    public LibraryHandle() : base(IntPtr.Zero, true) {}

    public string Path { get; set; }

    public override bool IsInvalid { get { return handle == IntPtr.Zero; } }

    protected override bool ReleaseHandle() {
      return OnWindows ? Windows.FreeLibrary(handle) : Posix.dlclose(handle) == 0;
    }
  }

  static class Windows {
    const uint LoadWithAlteredSearchPath = 0x00000008;

    // LOAD_WITH_ALTERED_SEARCH_PATH: the DLL's own dependencies (the key device and the output
    // library of the installation) are looked for in the DLL's folder first, not in the
    // program's.
    public static LibraryHandle Load(string folder) {
      string path = System.IO.Path.Combine(folder, "Tavelin.dll");
      LibraryHandle library = LoadLibraryExW(path, IntPtr.Zero, LoadWithAlteredSearchPath);
      if (library.IsInvalid) {
        int error = Marshal.GetLastWin32Error();
        string words = new System.ComponentModel.Win32Exception(error).Message;
        throw new DllNotFoundException("could not load " + path + ": " + words +
                                       " (system error " + error + ")");
      }
      library.Path = path;
      return library;
    }

    [DllImport("kernel32.dll", CharSet = CharSet.Unicode, ExactSpelling = true,
               SetLastError = true)]
    static extern LibraryHandle LoadLibraryExW(string path, IntPtr reserved, uint flags);

    // The export names are ASCII; GetProcAddress has no wide form.
    [DllImport("kernel32.dll", CharSet = CharSet.Ansi, ExactSpelling = true)]
    public static extern IntPtr GetProcAddress(LibraryHandle module, string name);

    [DllImport("kernel32.dll", ExactSpelling = true)]
    [return: MarshalAs(UnmanagedType.Bool)]
    public static extern bool FreeLibrary(IntPtr module);
  }

  // glibc's dynamic loader. Since glibc 2.34 these live in libc itself, and libdl.so.2 remains
  // for programs that name it, so the name works before and after. Mono marshals these
  // strings (CharSet.Ansi) as UTF-8, the Linux file names' encoding.
  static class Posix {
    const int RtldNow = 2;

    // A path with a slash: dlopen takes the file itself rather than searching. RTLD_NOW
    // resolves every symbol at once, so a broken library fails here, not in a call.
    public static LibraryHandle Load(string folder) {
      string path = System.IO.Path.Combine(folder, "libtavelin.so");
      // The runtime binds a DllImport at its first call, through the loader, which clears the
      // loader's last message: dlerror is bound here, before dlopen, so that the message of a
      // failing dlopen is still there when it is asked for.
      dlerror();
      LibraryHandle library = dlopen(path, RtldNow);
      if (library.IsInvalid) {
        IntPtr text = dlerror();
        string words = text == IntPtr.Zero ? "unknown error" : Marshal.PtrToStringAnsi(text);
        throw new DllNotFoundException("could not load " + path + ": " + words);
      }
      library.Path = path;
      return library;
    }

    [DllImport("libdl.so.2")]
    static extern LibraryHandle dlopen(string path, int flags);

    [DllImport("libdl.so.2")]
    public static extern IntPtr dlsym(LibraryHandle module, string name);

    [DllImport("libdl.so.2")]
    public static extern int dlclose(IntPtr module);

    [DllImport("libdl.so.2")]
    static extern IntPtr dlerror();
  }
}

}  // namespace Tavelin
