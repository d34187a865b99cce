# cmake -DWINE=<wine> -DWINESERVER=<wineserver> -DPREFIX=<folder>
#       [-DLOCALE=<LANG>] -DACTION=setup|cleanup -P wine_prefix.cmake
#
# The Wine prefix of one run of the Windows tests (the wine_prefix fixture).
# setup ends the wineserver of an earlier run's prefix, replaces the folder
# with a new prefix, and starts a wineserver that stays until cleanup, so
# that the test programs do not each wait for one to start. cleanup ends
# that wineserver and leaves the folder for a look after the run. Only the
# wineserver of PREFIX is touched.
foreach(required WINE WINESERVER PREFIX ACTION)
  if(NOT ${required})
    message(FATAL_ERROR "wine_prefix.cmake: -D${required}=... is required")
  endif()
endforeach()

set(ENV{WINEPREFIX} "${PREFIX}")
set(ENV{WINEDEBUG} "-all")
# The prefix takes its Windows locale from LANG when it is made; see
# ORVALINK_WINE_LOCALE in OrvalinkHelpers.cmake.
if(LOCALE)
  set(ENV{LANG} "${LOCALE}")
  unset(ENV{LC_ALL})
endif()
# A fresh prefix would otherwise offer to install Wine's .NET and HTML
# engines, which no test needs.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")

if(EXISTS "${PREFIX}/system.reg")
  execute_process(COMMAND "${WINESERVER}" -k OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND "${WINESERVER}" -w OUTPUT_QUIET ERROR_QUIET)
endif()

if(ACTION STREQUAL "cleanup")
  return()
endif()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${WINE}" wineboot --init
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
# wineboot returns before the prefix's registry is written: wait for it.
execute_process(COMMAND "${WINESERVER}" -w)
if(NOT result EQUAL 0 OR NOT EXISTS "${PREFIX}/system.reg")
  message(FATAL_ERROR "wineboot could not make a prefix in ${PREFIX} (exit ${result}):\n${output}")
endif()
# -p: stays when no program runs, until cleanup ends it.
# Its output goes to files, not to pipes: a pipe it held open would keep
# this script, and ctest, waiting for the server to end.
execute_process(COMMAND "${WINESERVER}" -p RESULT_VARIABLE result
  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wineserver -p failed for ${PREFIX} (exit ${result})")
endif()
# The first program of a session starts Wine's services (services.exe,
# rpcss, plugplay, ...), which inherit its standard streams and live as long
# as the wineserver. Started by a test, they would hold ctest's pipe open
# and the test would never be seen to end: start them here, on files.
execute_process(COMMAND "${WINE}" cmd.exe /c exit 0 RESULT_VARIABLE result
  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Wine could not run cmd.exe in ${PREFIX} (exit ${result})")
endif()
message(STATUS "Wine prefix ready: ${PREFIX}")
