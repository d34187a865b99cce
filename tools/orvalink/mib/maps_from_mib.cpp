/*
 * Runs the `orvalink maps from-mib` command: ParseArguments fills FromMibOptions, the MIB reader
 * loads the modules, ApplyOverrides edits the objects, and WriteMapLines makes the text, which
 * goes to a file or to *out. Each step runs only if the one before succeeded, and output is
 * touched last, so a wrong option, an unreadable module or a range that is too small leaves
 * existing files as they were. Messages are collected in *err, and the returned FromMibResult says
 * which kind of failure ended the run.
 */
#include "mib/maps_from_mib.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>

#include "mib/map_writer.h"
#include "mib/mib_reader.h"
#include "schema/element_definition.h"

namespace orvalink::cli::mib {
namespace {

// One override of what the generator would write for an object.
struct Override {
  // kSyntax and kKind replace a keyword of a value; kIgnore removes the object with its subtree
  // and uses no value.
  enum class What { kSyntax, kKind, kIgnore };
  std::string name;
  What what = What::kIgnore;
  std::string value;   // the keyword for kSyntax and kKind
  std::string source;  // where it was given, for messages
};

// Filled step by step while the arguments are read, so it is complete only when ParseArguments
// returns true without help set.
struct FromMibOptions {
  MibReadRequest read;
  int32_t firstId = 0;
  int32_t lastId = 0;
  // Kept apart from the ids so that a missing --ids gets a message of its own.
  bool idsGiven = false;
  std::string mapsDir;
  std::string outFile;
  std::string labelsFile;
  std::vector<Override> overrides;
  bool quiet = false;
  bool help = false;
};

// A positive id; *tooLarge when it is a number past the largest id.
bool ParseId(std::string_view text, int32_t* id, bool* tooLarge) {
  const char* end = text.data() + text.size();
  auto [stop, fault] = std::from_chars(text.data(), end, *id);
  // from_chars still steps over the digits of a number that does not fit, so 99999999999 sets
  // *tooLarge, while 99999999999x is merely malformed. *tooLarge is never cleared here; the caller
  // starts it at false.
  if (fault == std::errc::result_out_of_range && stop == end) *tooLarge = true;
  return fault == std::errc() && stop == end && *id > 0;
}

// "FIRST-LAST", both positive, FIRST <= LAST.
bool ParseRange(const std::string& text, int32_t* first, int32_t* last, std::string* error) {
  // The first dash splits the text: 5000-5999 gives 5000 and 5999, while 5000--1 leaves -1 as the
  // second id, which ParseId refuses for not being positive. *first and *last form a range only
  // when the result is true.
  size_t dash = text.find('-');
  bool tooLarge = false;
  bool ok = dash != std::string::npos &&
            ParseId(std::string_view(text).substr(0, dash), first, &tooLarge) &&
            ParseId(std::string_view(text).substr(dash + 1), last, &tooLarge) && *first <= *last;
  if (!ok) {
    *error = tooLarge ? "--ids: an id is at most " +
                            std::to_string(std::numeric_limits<int32_t>::max()) + ": " + text
                      : "--ids takes FIRST-LAST, two positive ids, the first not above the last: " +
                            text;
  }
  return ok;
}

// NAME:syntax=KEYWORD, NAME:kind=static|dynamic|fixed or NAME:ignore.
bool ParseOverride(const std::string& text, const std::string& source, Override* override,
                   std::string* error) {
  // Without a colon the whole text becomes the name and the key is empty, so the last fail below
  // reports it.
  size_t colon = text.find(':');
  *override = Override{};
  override->source = source;
  override->name = text.substr(0, colon);
  std::string what = colon == std::string::npos ? "" : text.substr(colon + 1);
  // In sysName:syntax=integer the key is syntax and the value integer. The value is whatever
  // follows the first equals sign.
  size_t equals = what.find('=');
  std::string key = what.substr(0, equals);
  override->value = equals == std::string::npos ? "" : what.substr(equals + 1);
  auto fail = [&](const std::string& why) {
    *error = source + ": " + why + ": " + text;
    return false;
  };
  if (override->name.empty() || override->name.find_first_of(" \t") != std::string::npos)
    return fail(
        "an override is NAME:syntax=KEYWORD, NAME:kind=static|dynamic|fixed or NAME:ignore");
  // ignore takes no value, so NAME:ignore=x falls through to the general message.
  if (key == "ignore" && equals == std::string::npos) {
    override->what = Override::What::kIgnore;
    return true;
  }
  if (key == "syntax") {
    override->what = Override::What::kSyntax;
    // Checked here because the map loader only warns about an unknown keyword and applies a
    // default, which would hide a typing mistake.
    if (!LookupKeyword(SyntaxKeywords(), override->value))
      return fail("unknown syntax keyword \"" + override->value + "\" (maps/README.md lists them)");
    return true;
  }
  if (key == "kind") {
    override->what = Override::What::kKind;
    // table and row are refused because they belong to containers, which ApplyOverrides does not
    // let a kind be set on.
    if (override->value != "static" && override->value != "dynamic" && override->value != "fixed")
      return fail("a value's kind is static, dynamic or fixed");
    return true;
  }
  return fail("an override is NAME:syntax=KEYWORD, NAME:kind=static|dynamic|fixed or NAME:ignore");
}

// One override a line; blank lines and lines starting with # skipped.
bool ReadOverrides(const std::string& path, std::vector<Override>* overrides, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "--overrides: cannot read " + path;
    return false;
  }
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    // Counts skipped lines too, so the PATH:NUMBER in a message matches an editor's.
    ++number;
    // The file is opened in binary mode, so a line ending of CR LF leaves the CR to be removed
    // here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    size_t last = line.find_last_not_of(" \t");
    Override override;
    if (!ParseOverride(line.substr(first, last - first + 1), path + ":" + std::to_string(number),
                       &override, error))
      return false;
    overrides->push_back(std::move(override));
  }
  return true;
}

// Options may come in any order, so what depends on several of them is checked after the loop.
// Options that add to a list may be repeated; for the others the last one given counts.
bool ParseArguments(const std::vector<std::string>& args, FromMibOptions* options,
                    std::string* error) {
  static const char* const kWithValue[] = {"--mib-path", "--ids",    "--root",     "--maps-dir",
                                           "--out",      "--labels", "--override", "--overrides"};
  static const char* const kFlags[] = {"--strict", "--quiet", "--mib-warnings"};
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "--help" || arg == "-h") {
      // Returns at once, skipping later arguments and the checks for required ones, so help works
      // without --ids or a module.
      options->help = true;
      return true;
    }
    // A lone dash is too short to be an option and is taken as a module name.
    if (arg.size() > 1 && arg[0] == '-') {
      std::optional<std::string> inlineValue;
      // Only the first equals sign splits, so --override=sysName:syntax=integer keeps
      // sysName:syntax=integer as its value. arg is shortened to the bare name before it is looked
      // up.
      if (size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
        inlineValue = arg.substr(equals + 1);
        arg.resize(equals);
      }
      bool flag = false, known = false;
      for (const char* name : kFlags) flag = flag || arg == name;
      for (const char* name : kWithValue) known = known || arg == name;
      if (flag) {
        if (inlineValue) {
          *error = arg + " takes no value";
          return false;
        }
        if (arg == "--strict") options->read.strict = true;
        if (arg == "--quiet") options->quiet = true;
        if (arg == "--mib-warnings") options->read.parserWarnings = true;
        continue;
      }
      if (!known) {
        *error = "unknown option " + arg;
        return false;
      }
      // Without this test a value option standing last would make args[++i] read past the end.
      if (!inlineValue && i + 1 >= args.size()) {
        *error = arg + " needs a value";
        return false;
      }
      // ++i consumes the next argument as the value, whatever it starts with, so the loop does not
      // see it again.
      const std::string value = inlineValue ? *inlineValue : args[++i];
      if (arg == "--mib-path") options->read.searchPath.push_back(value);
      if (arg == "--root") {
        // Looks at the text alone; a root that names nothing in the modules comes back from the
        // reader as MibReadFailure::kRoot.
        if (!CheckRootText(value, error)) return false;
        options->read.roots.push_back(value);
      }
      if (arg == "--maps-dir") options->mapsDir = value;
      if (arg == "--out") options->outFile = value;
      if (arg == "--labels") options->labelsFile = value;
      if (arg == "--override") {
        Override override;
        if (!ParseOverride(value, "--override", &override, error)) return false;
        options->overrides.push_back(std::move(override));
      }
      // The file's overrides join the list at this place, so their order relative to --override
      // options is kept, and ApplyOverrides lets a later one win.
      if (arg == "--overrides" && !ReadOverrides(value, &options->overrides, error)) return false;
      if (arg == "--ids") {
        if (!ParseRange(value, &options->firstId, &options->lastId, error)) return false;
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
  std::error_code ignored;
  // An empty mapsDir is allowed: RunMapsFromMib then uses the folder its caller passed.
  if (!options->mapsDir.empty() && !std::filesystem::is_directory(options->mapsDir, ignored)) {
    *error = "--maps-dir " + options->mapsDir + " is not a folder";
    return false;
  }
  // The first comparison works on the text, so ./a.txt and a.txt match even before either file
  // exists. equivalent adds files that exist and are reached by different paths, such as through a
  // link.
  auto samePath = [](const std::string& a, const std::string& b) {
    std::error_code fault;
    return std::filesystem::absolute(a, fault).lexically_normal() ==
               std::filesystem::absolute(b, fault).lexically_normal() ||
           std::filesystem::equivalent(a, b, fault);
  };
  // Both files are written with truncation, the labels second, so one shared path would lose the
  // map lines.
  if (!options->outFile.empty() && !options->labelsFile.empty() &&
      samePath(options->outFile, options->labelsFile)) {
    *error = "--out and --labels name the same file " + options->outFile +
             ": the labels go in a file of their own (VessMap.txt's in VessLabels.txt)";
    return false;
  }
  return true;
}

bool WriteFile(const std::string& path, const std::string& text, std::string* err) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // Closing flushes the buffer, so a write that fails only then is seen by the test below, as is a
  // file that did not open.
  file.close();
  if (!file) {
    *err += "orvalink: cannot write " + path + "\n";
    return false;
  }
  return true;
}

std::string Format(const MibDiagnostic& diagnostic) {
  std::string where = diagnostic.file.empty() ? "orvalink" : diagnostic.file;
  if (diagnostic.line > 0) where += ":" + std::to_string(diagnostic.line);
  return where + (diagnostic.error ? ": error: " : ": warning: ") + diagnostic.message + "\n";
}

bool IsValue(const MibObject& object) {
  return object.kind == MibObjectKind::kScalar || object.kind == MibObjectKind::kColumn;
}

// Strictly below: an object is not below itself, so a container does not count as its own content.
bool Below(const std::vector<uint32_t>& oid, const std::vector<uint32_t>& above) {
  return oid.size() > above.size() && std::equal(above.begin(), above.end(), oid.begin());
}

// Applies the overrides to the objects read; false, with *error, for one
// that names no object or asks what the object cannot take. An ignored
// object goes with everything below it, and a group or table left with
// nothing to hold goes too.
bool ApplyOverrides(const std::vector<Override>& overrides, std::vector<MibObject>* objects,
                    std::string* error) {
  // With nothing to apply the objects stay as read; the removal of empty containers below runs
  // only after overrides.
  if (overrides.empty()) return true;
  // One name can stand for several objects, for instance from different modules; an override then
  // applies to each of them.
  std::map<std::string, std::vector<size_t>> byName;
  for (size_t i = 0; i < objects->size(); ++i) byName[(*objects)[i].name].push_back(i);
  // Objects are only marked at first. Removing them at once would shift the indexes held in byName
  // and hide a name from a later override.
  std::vector<bool> drop(objects->size(), false);
  for (const Override& override : overrides) {
    auto found = byName.find(override.name);
    if (found == byName.end()) {
      *error = override.source + ": the modules define no object " + override.name +
               " under the roots asked for";
      return false;
    }
    for (size_t i : found->second) {
      MibObject& object = (*objects)[i];
      if (override.what == Override::What::kIgnore) {
        drop[i] = true;
        // The list is sorted by OID, so the subtree is one unbroken run after the object and the
        // first OID outside it ends the loop.
        for (size_t j = i + 1; j < objects->size() && Below((*objects)[j].oid, object.oid); ++j)
          drop[j] = true;
        continue;
      }
      // An error rather than a skip, and the run then stops, so objects changed by earlier
      // overrides are not written.
      if (!IsValue(object)) {
        *error = override.source + ": " + override.name +
                 " is a group, table or row: only a scalar or a column has a syntax and a kind";
        return false;
      }
      (override.what == Override::What::kSyntax ? object.syntax : object.kindKeyword) =
          override.value;
    }
  }
  std::vector<MibObject> kept;
  for (size_t i = 0; i < objects->size(); ++i) {
    if (!drop[i]) kept.push_back(std::move((*objects)[i]));
  }
  // Sorted by OID, so what a container holds follows it.
  std::vector<MibObject> result;
  for (size_t i = 0; i < kept.size(); ++i) {
    const MibObject& object = kept[i];
    bool container = object.kind == MibObjectKind::kGroup || object.kind == MibObjectKind::kTable ||
                     object.kind == MibObjectKind::kRow;
    bool holds = false;
    // Looks for a value at any depth, not just one level down. If the only column of a table is
    // ignored, its row, the table and a group holding nothing else all go in this one pass.
    for (size_t j = i + 1; container && !holds && j < kept.size() && Below(kept[j].oid, object.oid);
         ++j)
      holds = IsValue(kept[j]);
    if (container && !holds) continue;
    // Moving is possible here because later rounds look only at entries after their own i.
    result.push_back(std::move(kept[i]));
  }
  *objects = std::move(result);
  return true;
}

std::string Counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The labels file the provider's hosts and check-maps read beside a map
// file NAMEMap.txt is NAMELabels.txt; empty when out is not so named.
std::string ExpectedLabelsFile(const std::string& out) {
  std::filesystem::path path(out);
  std::string name = path.filename().string();
  constexpr std::string_view kSuffix = "Map.txt";
  // The name must be longer than the suffix, so a file called just Map.txt has no labels file.
  if (name.size() <= kSuffix.size() ||
      name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
    return "";
  // out/VessMap.txt gives out/VessLabels.txt: the folder stays and only the suffix changes.
  return (path.parent_path() / (name.substr(0, name.size() - kSuffix.size()) + "Labels.txt"))
      .string();
}

}  // namespace

// Keep this text in step with the option lists in ParseArguments and with the results
// RunMapsFromMib returns, which the exit statuses at its end describe.
std::string MapsFromMibHelp() {
  return "Usage: orvalink maps from-mib [--mib-path DIR]... --ids FIRST-LAST [--root OID|NAME]...\n"
         "                              [--maps-dir DIR] [--out FILE] [--labels FILE]\n"
         "                              [--override NAME:WHAT]... [--overrides FILE]\n"
         "                              [--strict] [--mib-warnings] [--quiet] MODULE...\n"
         "\n"
         "Writes map-file lines for every scalar group, table, row and column the MIB\n"
         "modules define under the roots (default: all they define), ready to stand as\n"
         "one of the five map files (a vendor's: VessMap.txt, ids 5000-5999).\n"
         "\n"
         "  MODULE             a module name found on the MIB path, or a MIB file\n"
         "  --mib-path DIR     a folder of MIB files (repeatable); the modules' imports\n"
         "                     are looked for there too\n"
         "  --ids FIRST-LAST   the ids to use, in OID order; ids the map files of the\n"
         "                     maps folder use, the root's 1 and 994-999 are skipped\n"
         "  --root OID|NAME    only the subtree below this object (repeatable): an OID\n"
         "                     (1.3.6.1.4.1.32473, a leading dot allowed), a name, with\n"
         "                     its module (KESTREL-MIB::kestrelStatus) or sub-identifiers\n"
         "                     below it (kestrelStatus.1); a root inside a table brings\n"
         "                     the table's line and its row's\n"
         "  --maps-dir DIR     the map files whose ids to keep clear of (default: the\n"
         "                     provider module's folder); the --out file itself is not counted\n"
         "  --out FILE         write the map lines to FILE instead of standard output\n"
         "  --labels FILE      also write the labels (enumeration and BITS names) to FILE\n"
         "                     (NAMELabels.txt beside NAMEMap.txt)\n"
         "  --override NAME:syntax=KEYWORD   write this syntax for the object NAME\n"
         "  --override NAME:kind=static|dynamic|fixed   and this kind\n"
         "  --override NAME:ignore           leave NAME out, with what lies below it\n"
         "  --overrides FILE   overrides, one a line (# starts a comment line)\n"
         "  --strict           every fault the MIB parser reports is an error\n"
         "  --mib-warnings     also print the faults the MIB parser goes on past (its\n"
         "                     checks for them take long on very large modules)\n"
         "  --quiet            print errors only\n"
         "\n"
         "A module whose only faults lie in notifications (TRAP-TYPE ::= 0) is written,\n"
         "with a warning; BITS positions beyond 65535 are left out, with a warning.\n"
         "The last line says what was written. See \"Adding a vendor MIB\" in\n"
         "maps/README.md.\n"
         "\n"
         "Exit status: 0 written (perhaps with warnings), 2 wrong command line, a root\n"
         "that names nothing or an id range too small, 4 a module cannot be read (or\n"
         "the MIB reader failed on it), 1 a file cannot be written.\n";
}

// mapsDir is the default folder, used when --maps-dir is absent. Both *out and *err are appended
// to, so what they already hold is kept.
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
  size_t warnings = 0;
  for (const MibDiagnostic& diagnostic : mibs.diagnostics) {
    if (!diagnostic.error) ++warnings;
    // --quiet hides warnings but not errors.
    if (diagnostic.error || !options.quiet) *err += Format(diagnostic);
  }
  if (!mibs.ok) {
    // A root that names nothing is a mistake in the command line; other failures concern the
    // modules themselves.
    return mibs.failure == MibReadFailure::kRoot ? FromMibResult::kUsage
                                                 : FromMibResult::kUnreadable;
  }
  // Must run before WriteMapLines, so that ignored objects take no ids and the new keywords reach
  // the lines.
  if (!ApplyOverrides(options.overrides, &mibs.objects, &error)) {
    *err += "orvalink: " + error + "\n";
    return FromMibResult::kUsage;
  }

  MapWriterOptions writer;
  writer.firstId = options.firstId;
  writer.lastId = options.lastId;
  // The output file is left out so that a second run can use its ids again; otherwise they would
  // count as taken and each run would move on to other ids.
  writer.existing =
      ReadExistingMaps(options.mapsDir.empty() ? mapsDir : options.mapsDir, options.outFile);
  writer.mapFileName = options.outFile.empty()
                           ? "map file"
                           : std::filesystem::path(options.outFile).filename().string();
  WrittenMaps written = WriteMapLines(mibs, writer);
  std::vector<std::string> notes = written.warnings;
  if (!options.labelsFile.empty() && !options.outFile.empty()) {
    std::string expected = ExpectedLabelsFile(options.outFile);
    std::error_code fault;
    // Both paths are made absolute and normalized, so ./VessLabels.txt beside VessMap.txt counts
    // as the expected file. A mismatch is only a warning, and the labels are still written.
    bool named = !expected.empty() &&
                 std::filesystem::absolute(expected, fault).lexically_normal() ==
                     std::filesystem::absolute(options.labelsFile, fault).lexically_normal();
    if (!named) {
      notes.push_back(
          "orvalink: warning: " + options.labelsFile + " will not be read: the labels of " +
          writer.mapFileName + " are read from " +
          (expected.empty() ? "NAMELabels.txt beside a map file NAMEMap.txt" : expected));
    }
  }
  warnings += notes.size();
  if (!options.quiet) {
    // Printed before the result is tested, so the warnings appear even when no map text could be
    // made.
    for (const std::string& warning : notes) *err += warning + "\n";
  }
  // Nothing has been opened for writing yet, so an id range that is too small does not truncate an
  // earlier output file.
  if (!written.ok) {
    *err += "orvalink: " + written.error + "\n";
    return FromMibResult::kUsage;
  }
  if (options.outFile.empty()) {
    *out += written.mapText;
  } else if (!WriteFile(options.outFile, written.mapText, err)) {
    return FromMibResult::kFailed;
  }
  // The map file comes first; if the labels then cannot be written, the run fails but the new map
  // file stays.
  if (!options.labelsFile.empty() &&
      !WriteFile(options.labelsFile, LabelsText(written.labels, writer.mapFileName, mibs.modules),
                 err)) {
    return FromMibResult::kFailed;
  }
  // The closing line goes to *err, so that standard output holds nothing but map lines when there
  // is no --out.
  if (!options.quiet) {
    std::string to = options.outFile.empty() ? "standard output" : writer.mapFileName;
    std::string what = Counted(written.lines, "definition", "definitions");
    if (!options.labelsFile.empty()) {
      what += " and " + Counted(written.labels.size(), "label", "labels");
      to += ", " + std::filesystem::path(options.labelsFile).filename().string();
    }
    *err += "wrote " + what + " to " + to + "; " + Counted(warnings, "warning", "warnings") + "\n";
  }
  return FromMibResult::kOk;
}

}  // namespace orvalink::cli::mib
