// The map-file generator's time beside libsmi's smidump (and net-snmp's
// snmptranslate, where installed) on the same module: the large vendor
// modules of the field MIB folder and modules this program writes itself,
// of 2.5, 5 and 10 MB, so that the growth with the module's size shows.
// Each program runs 3 times (once on modules past 4 MB, whose parse by
// libsmi takes minutes); the table gives the least CPU time (user and
// system, of the process and its children) of each, and the ratio to
// smidump's. Prints its own table; asserts nothing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string MibFolder() {
  if (const char* folder = std::getenv("ORVALINK_MIBS"); folder != nullptr && *folder != '\0')
    return folder;
  return ORVALINK_SOURCE_DIR "/../shared/mibs";
}

// The CPU seconds of one run of argv with its output thrown away, or a
// negative number when it could not run.
double CpuSeconds(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> environment = env;
  for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int fault = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (fault != 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || WIFSIGNALED(status)) return -1;
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Best(int runs, const std::vector<std::string>& argv,
            const std::vector<std::string>& env = {}) {
  double best = -1;
  for (int run = 0; run < runs; ++run) {
    double t = CpuSeconds(argv, env);
    if (t < 0) return t;
    if (best < 0 || t < best) best = t;
  }
  return best;
}

// A module of tables, each of a row and eight columns of several types
// with their descriptions, until the text is at least bytes long.
std::string WriteModule(const std::filesystem::path& folder, const std::string& name,
                        size_t bytes) {
  std::string text =
      name +
      " DEFINITIONS ::= BEGIN\n"
      "IMPORTS MODULE-IDENTITY, OBJECT-TYPE, Counter32, Gauge32, Integer32, "
      "enterprises FROM SNMPv2-SMI\n"
      "        DisplayString, MacAddress FROM SNMPv2-TC;\n"
      "bench MODULE-IDENTITY LAST-UPDATED \"202601010000Z\" ORGANIZATION \"b\"\n"
      "  CONTACT-INFO \"b\" DESCRIPTION \"A large module.\" ::= { enterprises 32473 }\n";
  const std::string description =
      "    DESCRIPTION \"What this column holds, said at the length a vendor's\n"
      "                 description often has: a sentence or two of what the value\n"
      "                 means, its units and when the device changes it.\"\n";
  const char* const types[] = {"Integer32",     "DisplayString", "Counter32",
                               "Gauge32",       "MacAddress",    "INTEGER { on(1), off(2) }",
                               "DisplayString", "Counter32"};
  for (int t = 1; text.size() < bytes; ++t) {
    std::string table = "b" + std::to_string(t) + "Table";
    std::string entry = "b" + std::to_string(t) + "Entry";
    std::string type = "B" + std::to_string(t) + "Entry";
    text += table + " OBJECT-TYPE SYNTAX SEQUENCE OF " + type +
            " MAX-ACCESS not-accessible STATUS current\n" + description + "    ::= { bench " +
            std::to_string(t) + " }\n";
    text += entry + " OBJECT-TYPE SYNTAX " + type + " MAX-ACCESS not-accessible STATUS current\n" +
            description + "    INDEX { b" + std::to_string(t) + "c1 }\n    ::= { " + table +
            " 1 }\n";
    text += type + " ::= SEQUENCE {";
    for (int c = 1; c <= 8; ++c) {
      std::string column = "b" + std::to_string(t) + "c" + std::to_string(c);
      std::string base = c == 5 ? "MacAddress" : c == 6 ? "INTEGER" : types[c - 1];
      text += (c > 1 ? ", " : " ") + column + " " + base;
    }
    text += " }\n";
    for (int c = 1; c <= 8; ++c) {
      std::string column = "b" + std::to_string(t) + "c" + std::to_string(c);
      text += column + " OBJECT-TYPE SYNTAX " + types[c - 1] + " MAX-ACCESS " +
              (c == 1   ? "read-only"
               : c == 2 ? "read-create"
                        : "read-only") +
              " STATUS current\n" + description + "    ::= { " + entry + " " + std::to_string(c) +
              " }\n";
    }
  }
  text += "END\n";
  std::filesystem::path path = folder / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string mibs = MibFolder();
  if (!std::filesystem::exists(mibs + "/SNMPv2-SMI")) {
    std::printf("no MIB modules at %s (set ORVALINK_MIBS)\n", mibs.c_str());
    return 0;
  }
  const std::string orvalink = ORVALINK_BINARY_DIR "/bin/orvalink";
  std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("orvalink-mib-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  struct Module {
    std::string label;
    std::string folder;  // beside the standard modules
    std::string name;
  };
  std::vector<Module> modules = {
      {"field/hp", mibs + "/field/hp", "HP-LASERJET-COMMON-MIB"},
      {"field/apc", mibs + "/field/apc", "PowerNet-MIB"},
  };
  for (auto [name, size] : {std::pair{"BENCH-2M-MIB", 2500000},
                            {"BENCH-5M-MIB", 5000000},
                            {"BENCH-10M-MIB", 10000000}}) {
    WriteModule(scratch, name, static_cast<size_t>(size));
    modules.push_back({std::string("written ") + name, scratch.string(), name});
  }
  bool translate = CpuSeconds({"snmptranslate", "-V"}, {}) >= 0;

  std::printf("%-24s %9s %12s %12s %8s %14s %8s\n", "module", "MB", "from-mib s", "smidump s",
              "ratio", "snmptranslate", "ratio");
  for (const Module& m : modules) {
    double megabytes = std::filesystem::file_size(m.folder + "/" + m.name) / 1e6;
    std::string path = m.folder + ":" + mibs;
    // libsmi's parse of a module grows with the square of its size: one
    // run each of the largest.
    int runs = megabytes > 4 ? 1 : 3;
    double ours = Best(runs, {orvalink, "maps", "from-mib", "--quiet", "--mib-path", m.folder,
                              "--mib-path", mibs, "--maps-dir", scratch.string(), "--ids",
                              "1-2000000000", "--out", (scratch / "VessMap.txt").string(), m.name});
    double smidump =
        Best(runs, {"smidump", "-k", "-f", "identifiers", m.name}, {"SMIPATH=" + path});
    double snmptranslate =
        translate ? Best(runs, {"snmptranslate", "-M", path, "-m", m.name, "-Tz"}, {}) : -1;
    std::printf("%-24s %9.2f %12.3f %12.3f %8.2f", m.label.c_str(), megabytes, ours, smidump,
                smidump > 0 ? ours / smidump : 0.0);
    if (snmptranslate > 0)
      std::printf(" %14.3f %8.2f\n", snmptranslate, ours / snmptranslate);
    else
      std::printf(" %14s %8s\n", "-", "-");
  }
  if (std::getenv("ORVALINK_BENCH_KEEP") == nullptr) std::filesystem::remove_all(scratch);
  return 0;
}
