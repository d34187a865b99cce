#include "mib/maps_from_mib.h"

#include <charconv>
#include <filesystem>
#include <fstream>

#include "mib/map_writer.h"
#include "mib/mib_reader.h"

namespace orvalink::cli::mib {
namespace {

struct FromMibOptions {
  MibReadRequest read;
  int32_t firstId = 0;
  int32_t lastId = 0;
  bool idsGiven = false;
  std::string mapsDir;
  std::string outFile;
  std::string labelsFile;
  bool help = false;
};

bool ParseId(std::string_view text, int32_t* id) {
  const char* end = text.data() + text.size();
  auto [stop, fault] = std::from_chars(text.data(), end, *id);
  return fault == std::errc() && stop == end && *id > 0;
}

// "FIRST-LAST", both positive, FIRST <= LAST.
bool ParseRange(const std::string& text, int32_t* first, int32_t* last) {
  size_t dash = text.find('-');
  return dash != std::string::npos && ParseId(std::string_view(text).substr(0, dash), first) &&
         ParseId(std::string_view(text).substr(dash + 1), last) && *first <= *last;
}

bool ParseArguments(const std::vector<std::string>& args, FromMibOptions* options,
                    std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options->help = true;
      return true;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      static const char* const kWithValue[] = {"--mib-path", "--ids", "--root",
                                               "--maps-dir", "--out", "--labels"};
      bool known = false;
      for (const char* name : kWithValue) known = known || arg == name;
      if (!known) {
        *error = "unknown option " + arg;
        return false;
      }
      if (i + 1 >= args.size()) {
        *error = arg + " needs a value";
        return false;
      }
      const std::string& value = args[++i];
      if (arg == "--mib-path") options->read.searchPath.push_back(value);
      if (arg == "--root") options->read.roots.push_back(value);
      if (arg == "--maps-dir") options->mapsDir = value;
      if (arg == "--out") options->outFile = value;
      if (arg == "--labels") options->labelsFile = value;
      if (arg == "--ids") {
        if (!ParseRange(value, &options->firstId, &options->lastId)) {
          *error =
              "--ids takes FIRST-LAST, two positive ids, the first not above the last: " + value;
          return false;
        }
        options->idsGiven = true;
      }
      continue;
    }
    options->read.modules.push_back(arg);
  }
  if (!options->idsGiven) {
    *error =
        "--ids FIRST-LAST is needed: the id range of the map file written (VessMap.txt: 5000-5999)";
    return false;
  }
  if (options->read.modules.empty()) {
    *error = "name at least one MIB module";
    return false;
  }
  return true;
}

bool WriteFile(const std::string& path, const std::string& text, std::string* err) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    *err += "orvalink: cannot write " + path + "\n";
    return false;
  }
  return true;
}

void Report(const MibDiagnostic& diagnostic, std::string* err) {
  std::string where = diagnostic.file.empty() ? "orvalink" : diagnostic.file;
  if (diagnostic.line > 0) where += ":" + std::to_string(diagnostic.line);
  *err += where + (diagnostic.error ? ": error: " : ": warning: ") + diagnostic.message + "\n";
}

}  // namespace

std::string MapsFromMibHelp() {
  return "Usage: orvalink maps from-mib [--mib-path DIR]... --ids FIRST-LAST [--root OID|NAME]...\n"
         "                              [--maps-dir DIR] [--out FILE] [--labels FILE] MODULE...\n"
         "\n"
         "Writes map-file lines for every scalar group, table, row and column the MIB\n"
         "modules define under the roots (default: all they define), ready to stand as\n"
         "one of the five map files (a vendor's: VessMap.txt, ids 5000-5999).\n"
         "\n"
         "  MODULE             a module name found on the MIB path, or a MIB file\n"
         "  --mib-path DIR     a folder of MIB files (repeatable); the modules' imports\n"
         "                     are looked for there too\n"
         "  --ids FIRST-LAST   the ids to use, in OID order; ids the map files of the\n"
         "                     maps folder use, and 994-999, are skipped\n"
         "  --root OID|NAME    only the subtree below this object (repeatable)\n"
         "  --maps-dir DIR     the map files whose ids to keep clear of (default: the\n"
         "                     provider module's folder); the --out file itself is not counted\n"
         "  --out FILE         write the map lines to FILE instead of standard output\n"
         "  --labels FILE      also write the labels (enumeration and BITS names) to FILE\n"
         "\n"
         "Faults in a module that the parser can go on past are printed as warnings\n"
         "(file:line: message). See \"Adding a vendor MIB\" in maps/README.md.\n"
         "\n"
         "Exit status: 0 written (perhaps with warnings), 2 wrong command line or an id\n"
         "range too small, 4 a module cannot be read, 1 a file cannot be written.\n";
}

FromMibResult RunMapsFromMib(const std::vector<std::string>& args, const std::string& mapsDir,
                             std::string* out, std::string* err) {
  FromMibOptions options;
  std::string error;
  if (!ParseArguments(args, &options, &error)) {
    *err += "orvalink: " + error + "\nTry 'orvalink maps from-mib --help'.\n";
    return FromMibResult::kUsage;
  }
  if (options.help) {
    *out += MapsFromMibHelp();
    return FromMibResult::kOk;
  }
  MibReadResult mibs = ReadMibModules(options.read);
  for (const MibDiagnostic& diagnostic : mibs.diagnostics) Report(diagnostic, err);
  if (!mibs.ok) return FromMibResult::kUnreadable;

  MapWriterOptions writer;
  writer.firstId = options.firstId;
  writer.lastId = options.lastId;
  writer.existing =
      ReadExistingMaps(options.mapsDir.empty() ? mapsDir : options.mapsDir, options.outFile);
  writer.mapFileName = options.outFile.empty()
                           ? "map file"
                           : std::filesystem::path(options.outFile).filename().string();
  WrittenMaps written = WriteMapLines(mibs, writer);
  for (const std::string& warning : written.warnings) *err += warning + "\n";
  if (!written.ok) {
    *err += "orvalink: " + written.error + "\n";
    return FromMibResult::kUsage;
  }
  if (options.outFile.empty()) {
    *out += written.mapText;
  } else if (!WriteFile(options.outFile, written.mapText, err)) {
    return FromMibResult::kFailed;
  }
  if (!options.labelsFile.empty() &&
      !WriteFile(options.labelsFile, LabelsText(written.labels, writer.mapFileName, mibs.modules),
                 err)) {
    return FromMibResult::kFailed;
  }
  return FromMibResult::kOk;
}

}  // namespace orvalink::cli::mib
