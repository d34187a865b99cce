// orvalink: the command-line host of the element provider. See
// `orvalink --help` and the README; the commands live in orvalink_cli.
#include <string>
#include <vector>

#include "commands.h"
#include "console.h"

#ifdef _WIN32
#include <windows.h>

#include "paths/path_text.h"
#endif

namespace {

// The arguments after the program's name, as path text: on Windows UTF-8
// from the wide command line (argv holds them in the ANSI code page, which
// cannot spell every folder's name), elsewhere as they came.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(orvalink::Utf8Text(wide[i]));
    LocalFree(wide);
    return args;
  }
#endif
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
  orvalink::cli::UseUtf8Console();
  return orvalink::cli::Run(Arguments(argc, argv));
}
