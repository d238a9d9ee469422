// A .NET program that uses the Tavelin.Interop assembly as a NuGet user's does, compiled
// against the assembly the package installed (check_nuget_package.sh).
//
//   consumer.exe INSTALL_A INSTALL_B WORK_DIR
//
// A file with a CJK name goes from A to B with the export operations and back with the import
// operations; then the errors a user meets. Each check prints "ok: WHAT" or "FAILED: WHAT";
// the exit status is 1 when any failed.
using System;
using System.IO;
using System.Linq;
using Tavelin;

static class Consumer {
  static int failures = 0;

  static void Check(bool passed, string what) {
    Console.WriteLine((passed ? "ok: " : "FAILED: ") + what);
    if (!passed) failures++;
  }

  // Runs `action`, which should throw a T whose message holds `words` (when given).
  static void Throws<T>(Action action, string words, string what) where T : Exception {
    try {
      action();
      Check(false, what + " (nothing thrown)");
    } catch (T error) {
      Check(words == null || error.Message.Contains(words),
            what + " (" + error.GetType().Name + ": " + error.Message + ")");
    } catch (Exception error) {
      Check(false, what + " (" + error.GetType().Name + ": " + error.Message + ")");
    }
  }

  static int Main(string[] args) {
    string a = args[0], b = args[1], work = args[2];
    byte[] content = new byte[70000];
    new Random(7).NextBytes(content);
    content[0] = (byte)'P';  // not the container's mark
    string plain = Path.Combine(work, "報告書_テスト.txt");
    File.WriteAllBytes(plain, content);
    string exported = Path.Combine(work, "報告書.tvl"), opened = Path.Combine(work, "開いた.txt");
    string imported = Path.Combine(work, "返信.tvl"), back = Path.Combine(work, "戻り.txt");

    using (TavelinLibrary atA = TavelinLibrary.Load(a))
    using (TavelinLibrary atB = TavelinLibrary.Load(b)) {
      Check(atA.LibraryPath == Path.Combine(Path.GetFullPath(a), "libtavelin.so"),
            "the library is A's: " + atA.LibraryPath);
      Check(atA.ExportEncrypt(plain, exported) == TavelinResult.Success, "ExportEncrypt at A");
      Check(atB.ExportDecrypt(exported, opened) == TavelinResult.Success, "ExportDecrypt at B");
      Check(atB.ImportEncrypt(opened, imported) == TavelinResult.Success, "ImportEncrypt at B");
      Check(atA.ImportDecrypt(imported, back) == TavelinResult.Success, "ImportDecrypt at A");
      Check(File.Exists(opened) && File.ReadAllBytes(opened).SequenceEqual(content),
            "B opened the original bytes");
      Check(File.Exists(back) && File.ReadAllBytes(back).SequenceEqual(content),
            "A got the original bytes back");
      byte[] sealedBytes = File.ReadAllBytes(exported), signedBytes = File.ReadAllBytes(imported);
      Check(sealedBytes[0] == 'V' && sealedBytes[1] == 2, "ExportEncrypt made a version-2 container");
      Check(signedBytes[0] == 'V' && signedBytes[1] == 1, "ImportEncrypt made a version-1 container");

      // The result codes other than success, as the enum names them.
      Check(atA.ExportEncrypt(exported, Path.Combine(work, "again.tvl")) ==
                TavelinResult.AlreadyProtected, "a container sealed again is AlreadyProtected");
      Check(atB.ExportDecrypt(plain, Path.Combine(work, "never.txt")) ==
                TavelinResult.NotProtected, "a plain file to ExportDecrypt is NotProtected");
      Check(atA.ExportEncrypt(Path.Combine(work, "missing.txt"), Path.Combine(work, "m.tvl")) ==
                TavelinResult.Failed, "a missing source to ExportEncrypt is Failed");

      // Paths that would reach the library as another name, or none.
      Throws<ArgumentNullException>(() => atA.ExportEncrypt(null, exported), "source",
                                    "a null source");
      // Read up to the NUL, this target would be cut.tvl.
      string cut = Path.Combine(work, "cut.tvl");
      Throws<ArgumentException>(() => atA.ExportEncrypt(plain, cut + "\0.txt"), "NUL",
                                "a target holding a NUL");
      Check(!File.Exists(cut), "nothing was written for the target holding a NUL");
    }

    // Disposed: no call reaches the unloaded library.
    TavelinLibrary disposed = TavelinLibrary.Load(a);
    disposed.Dispose();
    Throws<ObjectDisposedException>(() => disposed.ExportEncrypt(plain, exported), null,
                                    "a call after Dispose");
    // Loaded again after it was unloaded, it works.
    using (TavelinLibrary again = TavelinLibrary.Load(a)) {
      Check(again.ExportEncrypt(plain, Path.Combine(work, "reloaded.tvl")) ==
                TavelinResult.Success, "the library loaded again after Dispose");
    }

    string missing = Path.Combine(work, "no-such-installation");
    Throws<DllNotFoundException>(() => TavelinLibrary.Load(missing),
                                 Path.Combine(missing, "libtavelin.so"),
                                 "a missing folder, its library's path named");
    Throws<ArgumentException>(() => TavelinLibrary.Load(""), null, "an empty folder name");
    return failures == 0 ? 0 : 1;
  }
}
