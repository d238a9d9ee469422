#include "installation_lookup.h"

#include "paths.h"
#include "system_library.h"

namespace tavelin::cli {
namespace {

const fs::path kConfiguration = fs::path("cer") / "cer.ini";

// What keeps a folder from being an installation, as "holds no libtavelin.so and no
// cer/cer.ini" or "does not exist"; empty when nothing does.
std::string Lacking(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return "does not exist";
  if (!fs::is_directory(folder, error)) return "is not a folder";
  std::string lacking;
  if (!fs::is_regular_file(folder / SystemLibraryFileName(), error)) {
    lacking = std::string("no ") + SystemLibraryFileName();
  }
  if (!fs::is_regular_file(folder / kConfiguration, error)) {
    lacking += (lacking.empty() ? "no " : " and no ") + std::string("cer/cer.ini");
  }
  return lacking.empty() ? lacking : "holds " + lacking;
}

std::string Requirement() {
  return std::string("a folder counts when it holds ") + SystemLibraryFileName() +
         " and cer/cer.ini";
}

std::string Hint(bool named) { return named ? "" : "; name one with --install DIR"; }

}  // namespace

InstallationLookup FindInstallation(const fs::path& given) {
  InstallationLookup lookup;
  lookup.named = !given.empty();
  if (lookup.named) {
    const std::string lacking = Lacking(given);
    if (lacking.empty()) {
      lookup.folder = given;
    } else {
      lookup.tried.push_back("--install names " + Display(given) + ", which " + lacking);
      lookup.miss = InstallationMiss::kInstallOption;
    }
    return lookup;
  }
  const fs::path home = EnvironmentPath("TAVELIN_HOME");
  if (home.empty()) {
    lookup.tried.push_back("TAVELIN_HOME is not set");
  } else if (const std::string lacking = Lacking(home); lacking.empty()) {
    lookup.folder = home;
    return lookup;
  } else {
    lookup.tried.push_back("TAVELIN_HOME names " + Display(home) + ", which " + lacking);
    lookup.miss = InstallationMiss::kTavelinHome;
  }
  const fs::path own = ProgramFolder();
  if (const std::string lacking = Lacking(own); lacking.empty()) {
    lookup.folder = own;
  } else {
    lookup.tried.push_back("this program's folder " + Display(own) + " " + lacking);
  }
  return lookup;
}

std::string InstallationLookup::ProblemLines() const {
  std::string text = "no installation: " + Requirement() + Hint(named) + "\n";
  for (const std::string& line : tried) text += "  " + line + "\n";
  return text;
}

std::string InstallationLookup::Problem() const {
  std::string text = "no installation (";
  for (size_t i = 0; i < tried.size(); ++i) text += (i == 0 ? "" : "; ") + tried[i];
  return text + "; " + Requirement() + ")" + Hint(named);
}

}  // namespace tavelin::cli
