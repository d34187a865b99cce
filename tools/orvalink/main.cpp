// orvalink: the command-line host of the element provider. See
// `orvalink --help` and the README; the commands live in orvalink_cli.
#include <string>
#include <vector>

#include "commands.h"
#include "console.h"

int main(int argc, char** argv) {
  orvalink::cli::UseUtf8Console();
  std::vector<std::string> args(argv + 1, argv + argc);
  return orvalink::cli::Run(args);
}
