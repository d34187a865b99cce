// The commands of `orvalink`, one file each (read_command.cpp,
// set_command.cpp, ...), and Run, which parses the command line and hands it
// to the command it names.
//
// A command takes the parsed options, prints its result on stdout and its
// failures on stderr (command_output.h), and returns the program's exit
// code. The program's one thread.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"

namespace orvalink::cli {

// `read`: reads the whole tree, or the elements named by id, and prints
// them as text or JSON.
ExitCode RunRead(const Options& options);
// `status`: the device, its supplies, trays and alerts on one screen.
ExitCode RunStatus(const Options& options);
// `set`: checks every ID=VALUE, then writes each and reads it back.
ExitCode RunSet(const Options& options);
// `schema`: prints the element tree with the map files' access and kind.
ExitCode RunSchema(const Options& options);
// `register` and `unregister`: the module's DllRegisterServer or
// DllUnregisterServer.
ExitCode RunRegister(const Options& options);
ExitCode RunUnregister(const Options& options);
// `check-maps`: checks the map files of a folder (default: the module's).
ExitCode RunCheckMaps(const Options& options);
// `maps from-mib`: map lines from MIB modules; args are those after
// "maps from-mib", parsed by the generator itself.
ExitCode RunMapsFromMib(const std::vector<std::string>& args);

// Parses the arguments after the program name and runs what they ask for:
// the help, the version, or a command.
ExitCode Run(const std::vector<std::string>& args);

}  // namespace orvalink::cli
