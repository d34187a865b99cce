# platform_embed_resource(<target> TYPE <type-name> ID <n> FILE <path>)
#
# Builds the file's bytes into <target> so that FindResourceA(module,
# MAKEINTRESOURCEA(<n>), "<type-name>") finds them, as a .rc line
# `<n> <type-name> "<path>"` does on Windows. A numeric TYPE is an integer
# type (10 is RT_RCDATA); a non-numeric ID is a string name. The file may be
# produced by the build; the target is rebuilt when it changes. The generated
# source exports nothing. On Windows this does nothing: the module's .rc file
# carries its resources.
function(platform_embed_resource target)
  cmake_parse_arguments(ARG "" "TYPE;ID;FILE" "" ${ARGN})
  if(NOT ARG_TYPE OR ARG_ID STREQUAL "" OR NOT ARG_FILE)
    message(FATAL_ERROR "platform_embed_resource(${target}): TYPE, ID and FILE are required")
  endif()
  if(WIN32)
    return()
  endif()
  get_filename_component(input "${ARG_FILE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  string(MAKE_C_IDENTIFIER "${ARG_TYPE}_${ARG_ID}" suffix)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_resource_${suffix}.cpp")
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_resource.cmake")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} "-DINPUT=${input}" "-DOUTPUT=${output}"
            "-DTYPE=${ARG_TYPE}" "-DID=${ARG_ID}"
            -P "${script}"
    DEPENDS "${input}" "${script}"
    COMMENT "Embedding ${ARG_TYPE} ${ARG_ID} from ${ARG_FILE} into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
