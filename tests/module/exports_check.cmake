# cmake -DNM=<nm> -DMODULE=<module> -P exports_check.cmake
#
# Fails unless the module's dynamic symbol table defines exactly the four
# entry points of a COM server: nothing of the libraries linked into it may
# leak out.
execute_process(COMMAND "${NM}" -D --defined-only "${MODULE}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)
set(expected DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "${MODULE} exports:\n  ${names}\nexpected exactly:\n  ${expected}")
endif()
message(STATUS "${MODULE} exports exactly: ${names}")
