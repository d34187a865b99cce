// SNMP_CLIENT_API marks what the snmp_client shared library exports: its
// classes and the few codec entry points the tests and the fault agent use.
// The library's own sources define SNMP_CLIENT_BUILDING.
#pragma once

#if defined(_WIN32)
#if defined(SNMP_CLIENT_BUILDING)
#define SNMP_CLIENT_API __declspec(dllexport)
#else
#define SNMP_CLIENT_API __declspec(dllimport)
#endif
#else
#define SNMP_CLIENT_API __attribute__((visibility("default")))
#endif
