// `orvalink maps from-mib`: map files from MIB modules. Reads the modules
// with MibReader, writes the lines with MapWriter, to standard output or a
// file, and the labels of the same elements when asked.
//
// The generator needs libsmi and is built on Linux only; on Windows the
// command exists and says so. Runs on the caller's thread; writes only the
// files the command line names.
#pragma once

#include <string>
#include <vector>

namespace orvalink::cli::mib {

enum class FromMibResult {
  kOk,          // written, perhaps with warnings
  kUsage,       // the command line is wrong, or its id range too small
  kUnreadable,  // a module could not be read at all
  kFailed,      // an output file could not be written; or no generator here
};

// Runs the command on args (what follows "maps from-mib"). mapsDir is the
// folder whose map files hold the ids to keep clear of when --maps-dir is
// not given (the provider module's). Map lines without --out go to *out;
// messages ("file:line: message" for each fault of a module) to *err.
FromMibResult RunMapsFromMib(const std::vector<std::string>& args, const std::string& mapsDir,
                             std::string* out, std::string* err);

// The command's --help text.
std::string MapsFromMibHelp();

}  // namespace orvalink::cli::mib
