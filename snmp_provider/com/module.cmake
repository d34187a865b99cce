# The loadable module orvalink_provider (orvalink_provider.so on Linux,
# orvalink_provider.dll on Windows, no "lib" prefix): the four exports, the
# class factories, the provider object, the standalone element, and every
# provider library linked in, with the type library as resource TYPELIB 1.
# It exports exactly DllGetClassObject, DllCanUnloadNow, DllRegisterServer
# and DllUnregisterServer: a version script on Linux, exports.def on
# Windows, and hidden visibility for everything else. The default map files
# are copied beside it in the build tree (maps/, target default_maps) and
# installed beside it.
add_library(orvalink_provider MODULE
  ${CMAKE_CURRENT_LIST_DIR}/module_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/class_factory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/class_factory.h
  ${CMAKE_CURRENT_LIST_DIR}/provider_object.cpp
  ${CMAKE_CURRENT_LIST_DIR}/provider_object.h
  ${CMAKE_CURRENT_LIST_DIR}/standalone_element.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standalone_element.h)
set_target_properties(orvalink_provider PROPERTIES PREFIX "")
target_include_directories(orvalink_provider PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
# platform_module_entry last, so that DllMain runs once the module's own
# objects are built.
target_link_libraries(orvalink_provider PRIVATE
  provider_elements provider_engine provider_snmp provider_schema provider_value_helpers
  provider_value_text provider_contract provider_module_state common_registry common_paths
  platform
  platform_module_entry)

if(WIN32)
  target_sources(orvalink_provider PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports.def)
else()
  set(orvalink_exports_map ${CMAKE_CURRENT_LIST_DIR}/exports.map)
  target_link_options(orvalink_provider PRIVATE "LINKER:--version-script=${orvalink_exports_map}")
  set_property(TARGET orvalink_provider APPEND PROPERTY LINK_DEPENDS ${orvalink_exports_map})
  # GNU unique symbols would keep the module loaded after its last unload.
  target_compile_options(orvalink_provider PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
endif()

orvalink_add_typelib(orvalink_provider)

# Anything that builds the module finds the map files beside it.
add_dependencies(orvalink_provider default_maps)

install(TARGETS orvalink_provider
  LIBRARY DESTINATION "${ORVALINK_MODULE_INSTALL_DIR}"
  RUNTIME DESTINATION "${ORVALINK_MODULE_INSTALL_DIR}")
