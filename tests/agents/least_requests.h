// The least requests a reader in lockstep needs for a whole read of a
// device with the default map files, computed from what the device holds:
// a recording, or the objects an agent lists. The round-trips benchmark
// prints them beside what a read really sent, and the module's tests hold a
// read to them.
//
// What the map files cover is taken from an element tree (Coverage): the
// scalars of each composite, the columns of each table, and the subtrees
// below the top composite. The counts:
//
//   lockstep SNMPv1  one GetRequest for each composite's scalars (per 64)
//                    and, when the device lacks one, one GetNextRequest for
//                    the others (one more for each of those with nothing
//                    after it); for each table, rows + 1 GetNextRequests
//                    (the longest column's rows), and where a column meets
//                    the end of the device's MIB (noSuchName) one more to
//                    send the others again, or one to confirm the end with
//                    the column furthest on, after which no later table asks
//                    past it;
//   GetBulk          one GetRequest for each composite's scalars (per 64)
//                    and, for each table, one GetBulkRequest for every 64
//                    bindings its columns need: each column's rows and the
//                    one after its end.
//
// Counter64 values are invisible to SNMPv1. Objects a device never answers
// are counted as answered: what they cost is beyond any least count. Plain
// values; the tree is walked on the caller's (the host's) thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "contract/dse_interfaces.h"
#include "snmp_client/oid.h"

namespace agents {

// The scalars of one composite (with .0), or the columns of one table.
struct CoveredGroup {
  bool table = false;
  std::vector<std::string> oids;
};

struct Coverage {
  std::vector<CoveredGroup> groups;                  // in the order a whole read reads them
  std::vector<std::vector<std::string>> composites;  // each composite's scalars, with .0
  std::vector<std::vector<std::string>> tables;      // each table's columns
  std::vector<std::string> subtrees;                 // the OIDs of the top composite's children
};

// What the tree below schema's top composite covers, from the elements'
// IDSE_ELEMENT_INFO. Tables as their iterators offer their row before any
// read.
Coverage CoverageOf(IDSE_EP_ITERATOR* schema);

// The objects a device serves, in OID order, each with whether it is a
// Counter64.
using Objects = std::map<snmp_client::Oid, bool>;

// The objects of the .snmprec recording at path.
Objects ObjectsOfRecording(const std::string& path);
// The objects an agent at address serves with community (all of its MIB,
// as snmpbulkwalk lists them); empty when snmpbulkwalk is missing.
Objects ObjectsOfAgent(const std::string& address, const std::string& community);

struct LeastRequests {
  int lockstepV1 = 0;
  int getBulk = 0;
};

LeastRequests Least(const Coverage& coverage, const Objects& objects);

}  // namespace agents
