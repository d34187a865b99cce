# The type library: orvalink.idl compiled by widl into orvalink.tlb in the
# build tree (for both platforms: widl is a build tool, and the library
# describes the x86-64 interfaces), and
#
#   orvalink_add_typelib(<target>)
#
# which builds it into the module <target> as resource TYPELIB 1, English
# (United States): through orvalink.rc on Windows, through the platform's
# platform_embed_resource elsewhere.
#
# widl comes with mingw-w64-tools (x86_64-w64-mingw32-widl) or Wine (widl);
# the IDL files it imports and the standard OLE library (stdole2.tlb) come
# with Wine's development files (libwine-dev), which mingw-w64 lacks.
find_program(ORVALINK_WIDL NAMES x86_64-w64-mingw32-widl widl REQUIRED)
find_path(ORVALINK_WIDL_IDL_DIR oaidl.idl
  PATHS /usr/include/wine/wine/windows /usr/include/wine/windows
        /usr/local/include/wine/wine/windows /usr/local/include/wine/windows
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(ORVALINK_STDOLE2_DIR stdole2.tlb
  PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows
        /usr/lib64/wine/x86_64-windows /usr/local/lib/wine/x86_64-windows
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT ORVALINK_WIDL_IDL_DIR OR NOT ORVALINK_STDOLE2_DIR)
  message(FATAL_ERROR "The type library needs Wine's IDL files (oaidl.idl) and stdole2.tlb: "
                      "install libwine-dev, or set ORVALINK_WIDL_IDL_DIR and ORVALINK_STDOLE2_DIR")
endif()

set(orvalink_typelib_idl ${CMAKE_CURRENT_LIST_DIR}/orvalink.idl)
set(orvalink_typelib_tlb ${CMAKE_CURRENT_BINARY_DIR}/orvalink.tlb)
add_custom_command(
  OUTPUT ${orvalink_typelib_tlb}
  COMMAND ${ORVALINK_WIDL} -t --win64 -I ${ORVALINK_WIDL_IDL_DIR} -L ${ORVALINK_STDOLE2_DIR}
          -o ${orvalink_typelib_tlb} ${orvalink_typelib_idl}
  DEPENDS ${orvalink_typelib_idl}
  COMMENT "Compiling the type library orvalink.tlb"
  VERBATIM)
add_custom_target(orvalink_typelib DEPENDS ${orvalink_typelib_tlb})

set_property(GLOBAL PROPERTY ORVALINK_TYPELIB_FILE ${orvalink_typelib_tlb})
set_property(GLOBAL PROPERTY ORVALINK_TYPELIB_RC ${CMAKE_CURRENT_LIST_DIR}/orvalink.rc)
if(WIN32)
  enable_language(RC)
endif()

function(orvalink_add_typelib target)
  get_property(tlb GLOBAL PROPERTY ORVALINK_TYPELIB_FILE)
  get_property(rc GLOBAL PROPERTY ORVALINK_TYPELIB_RC)
  add_dependencies(${target} orvalink_typelib)
  if(WIN32)
    get_filename_component(tlb_dir ${tlb} DIRECTORY)
    target_sources(${target} PRIVATE ${rc})
    target_include_directories(${target} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${tlb_dir}>)
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target}
      PROPERTIES OBJECT_DEPENDS ${tlb})
  elseif(COMMAND platform_embed_resource)
    platform_embed_resource(${target} TYPE TYPELIB ID 1 FILE ${tlb})
  else()
    message(FATAL_ERROR "orvalink_add_typelib(${target}): platform_embed_resource is not defined")
  endif()
endfunction()
