// The four operations declared statically, for a Windows host that lives in the installation
// folder beside Tavelin.dll. The runtime looks for "Tavelin.dll" first in the program's own
// folder, so a program elsewhere would get another installation's library, or none: such a
// host loads the library by its full path instead (TavelinLibrary in the Tavelin.Interop
// assembly), as Host.cs does.
//
//   TavelinResult result =
//       TavelinDll.DataEncrypt_Export(@"C:\data\report.txt", @"C:\data\report.tvl");
//
// TavelinResult is the result codes' enum of the Tavelin.Interop assembly. The program must
// run as a 32-bit process (Platform target x86).
//
// VB.NET, the same declaration:
//   <DllImport("Tavelin.dll", CallingConvention:=CallingConvention.StdCall,
//              CharSet:=CharSet.Unicode, ExactSpelling:=True)>
//   Public Shared Function DataEncrypt_Export(source As String, target As String) As Integer
//   End Function
using System.Runtime.InteropServices;
using Tavelin;

static class TavelinDll {
  const string Library = "Tavelin.dll";

  [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode,
             ExactSpelling = true)]
  public static extern TavelinResult DataEncrypt_Export(string source, string target);

  [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode,
             ExactSpelling = true)]
  public static extern TavelinResult DataDecrypt_Export(string source, string target);

  [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode,
             ExactSpelling = true)]
  public static extern TavelinResult DataEncrypt_Import(string source, string target);

  [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode,
             ExactSpelling = true)]
  public static extern TavelinResult DataDecrypt_Import(string source, string target);
}
