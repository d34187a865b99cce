# The interface contract: dse_interfaces.h and the one definition of every
# identifier. Everything that implements or calls the interfaces links
# provider_contract and includes "com/dse_interfaces.h".
add_library(provider_contract STATIC
  ${CMAKE_CURRENT_LIST_DIR}/guids.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dse_interfaces.h)
target_include_directories(provider_contract PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(provider_contract PUBLIC platform)
