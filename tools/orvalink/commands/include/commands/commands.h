// The commands of `orvalink`, one file each (read_command.cpp,
// set_command.cpp, ...); main.cpp parses the command line and hands it to
// the command it names.
//
// A command takes the parsed options, prints its result on stdout and its
// failures on stderr (command_output.h), and returns the program's exit
// code. The program's one thread.
#pragma once

#include <string>
#include <vector>

#include "commands/command_line.h"
#include "device/configuration.h"
#include "device/device.h"

namespace orvalink::cli {

// Gives an opened device the settings of the command line for address and
// auth (null for none; DeviceSettingsFor). kExitOk, else the exit code after
// saying why.
ExitCode Connect(const Options& options, const std::string& address, const Auth* auth,
                 Device* device);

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

}  // namespace orvalink::cli
