// Map-file parsing and loading, and building the definition tree, over
// generated map files of 1,000 and 10,000 lines shaped like the real ones:
// groups of a table, its row and eight columns, and some scalars between.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "schema/definition_tree.h"
#include "schema/map_file_parser.h"
#include "schema/schema_table.h"

namespace orvalink {
namespace {

// Joins fifteen fields with fourteen tabs. The fields a caller doesn't set stay as empty strings,
// because dropping one would shift every later field to the left.
std::string Line(int id, const std::string& oid, const std::string& position, const char* syntax,
                 const char* access, const char* kind, const char* index = "") {
  return "element" + std::to_string(id) + '\t' + std::to_string(id) + '\t' + oid + '\t' + position +
         "\tA description of element " + std::to_string(id) + "\t0\t0\t" + syntax + '\t' + access +
         "\t\t" + kind + '\t' + index + "\t\t\t";
}

// lines definition lines: a root, then groups of twelve (a table, its row,
// eight columns, two scalars), with a comment before each group.
std::vector<std::string> GeneratedLines(int lines) {
  std::vector<std::string> out;
  out.push_back(Line(1, "1.3.6.1.2.1", "1", "", "not-accessible", "root-OID"));
  int id = 2;
  // The size is tested only between groups, and a group adds 13 lines with its comment, so the
  // loop overshoots. For 1,000 lines it stops after group 77 with 1 + 77 * 13 = 1,002.
  for (int group = 1; static_cast<int>(out.size()) < lines; ++group) {
    std::string table = "1.3.6.1.4.1.2.3." + std::to_string(group);
    std::string position = "1." + std::to_string(group);
    out.push_back("-- group " + std::to_string(group));
    out.push_back(Line(id++, table, position, "", "not-accessible", "table"));
    out.push_back(Line(id++, table + ".1", position + ".1", "", "not-accessible", "row", "1051"));
    for (int column = 1; column <= 8; ++column) {
      out.push_back(Line(id++, table + ".1." + std::to_string(column),
                         position + ".1." + std::to_string(column),
                         column % 2 ? "integer" : "DateAndTime", "read-only", "dynamic"));
    }
    // The offsets of 1000 and 2000 keep scalar positions clear of table positions: at 10,000 lines
    // the groups reach 770, so tables end at 1.770 and these scalars start at 1.1001.
    out.push_back(Line(id++, "1.3.6.1.2.1.1." + std::to_string(group),
                       "1." + std::to_string(group + 1000), "string", "read-write", "static"));
    out.push_back(Line(id++, "1.3.6.1.2.1.25.1." + std::to_string(group),
                       "1." + std::to_string(group + 2000), "timeticks", "read-only", "fixed"));
  }
  // Cuts the last group short. At 10,000 lines, 11 of 10,011 go, which leaves group 770 as a
  // comment and a table without row or columns.
  out.resize(static_cast<size_t>(lines));
  return out;
}

std::string WriteMapFile(int lines) {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("orvalink_schema_bench_" + std::to_string(lines) + ".txt");
  // Binary mode keeps each line end a single '\n' on every platform. The stream's destructor
  // flushes and closes the file before the caller gets the path.
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : GeneratedLines(lines)) out << line << '\n';
  return path.string();
}

// Call it after the timed loop, when iterations() holds the full count. Comment lines count too:
// 1,000 lines over 500 passes in 0.25 s give 2,000,000 per second.
void SetLineRate(benchmark::State& state, int lines) {
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_ParseLine(benchmark::State& state) {
  int lines = static_cast<int>(state.range(0));
  std::vector<std::string> text = GeneratedLines(lines);
  for (auto _ : state) {
    for (const std::string& line : text) {
      if (IsCommentLine(line)) continue;
      benchmark::DoNotOptimize(ParseLine(line));
    }
  }
  SetLineRate(state, lines);
}
BENCHMARK(BM_ParseLine)->Arg(1000)->Arg(10000);

void BM_LoadMapFile(benchmark::State& state) {
  int lines = static_cast<int>(state.range(0));
  std::string path = WriteMapFile(lines);
  for (auto _ : state) {
    // A new table per pass keeps loads from piling up in one; its construction and destruction are
    // timed with the load.
    SchemaTable table;
    if (!table.LoadMapFile(path)) state.SkipWithError("the generated map file did not load");
    benchmark::DoNotOptimize(table.Count());
  }
  SetLineRate(state, lines);
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadMapFile)->Arg(1000)->Arg(10000);

void BM_BuildTree(benchmark::State& state) {
  int lines = static_cast<int>(state.range(0));
  std::string path = WriteMapFile(lines);
  SchemaTable table;
  // An error set before the loop makes the loop run zero passes, so BuildTree is not timed on a
  // table that failed to load.
  if (!table.LoadMapFile(path)) state.SkipWithError("the generated map file did not load");
  std::remove(path.c_str());
  for (auto _ : state) {
    // Each pass builds into an empty root, and freeing the finished tree is part of the measured
    // time.
    DefinitionNode root;
    benchmark::DoNotOptimize(BuildTree(table, &root));
  }
  SetLineRate(state, lines);
}
BENCHMARK(BM_BuildTree)->Arg(1000)->Arg(10000);

}  // namespace
}  // namespace orvalink

// Expands to main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
