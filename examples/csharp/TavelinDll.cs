// The four operations declared statically, for a Windows host that lives in the installation
// folder beside Tavelin.dll. The runtime looks for "Tavelin.dll" first in the program's own
// folder, so a program elsewhere would get another installation's library, or none: such a
// host loads the library by its full path instead (TavelinLibrary.cs), as Host.cs does.
//
//   int result = TavelinDll.DataEncrypt_Export(@"C:\data\report.txt", @"C:\data\report.tvl");
//
// The result codes are those of TavelinResult. The program must run as a 32-bit process
// (Platform target x86).
//
// VB.NET, the same declaration:
//   <DllImport("Tavelin.dll", CallingConvention:=CallingConvention.StdCall,
//              CharSet:=CharSet.Unicode, ExactSpelling:=True)>
//   Public Shared Function DataEncrypt_Export(source As String, target As String) As Integer
//   End Function
using System.Runtime.InteropServices;

static class TavelinDll {
  const string Library = "Tavelin.dll";

  [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode,
             ExactSpelling = true)]
  public static extern int DataEncrypt_Export(string source, string target);

  [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode,
             ExactSpelling = true)]
  public static extern int DataDecrypt_Export(string source, string target);

  [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode,
             ExactSpelling = true)]
  public static extern int DataEncrypt_Import(string source, string target);

  [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode,
             ExactSpelling = true)]
  public static extern int DataDecrypt_Import(string source, string target);
}
