# cmake -DBUILD_DIR=... -DWORK_DIR=... -DOUT_DIR=... -DARCH=x64|x86
#       -DVERSION=... -DPRODUCT=... -DVENDOR=... -DUPGRADE_CODE=...
#       -DCOMPONENT_NAMESPACE=... -DMODULE=bin/orvalink_provider.dll
#       -DWIXL=... -DREGISTRY_TOOL=... -DTEMPLATE=orvalink.wxs.in
#       -P make_packages.cmake
#
# The Windows packages of one build: installs the build (`cmake --install`,
# stripped) into WORK_DIR/orvalink-VERSION-ARCH, zips that folder into
# OUT_DIR/orvalink-VERSION-ARCH.zip, and builds the installer
# OUT_DIR/orvalink-VERSION-ARCH.msi with wixl from the same files: every
# installed file is a component of its own under Program Files\Orvalink
# (Program Files (x86)\Orvalink for x86), every folder is removed at
# uninstall, and the module's component carries the registry keys of the
# provider's classes that REGISTRY_TOOL prints (the keys DllRegisterServer
# writes), so the installer writes them at install and removes them at
# uninstall.
foreach(required BUILD_DIR WORK_DIR OUT_DIR ARCH VERSION PRODUCT VENDOR UPGRADE_CODE
                 COMPONENT_NAMESPACE MODULE WIXL REGISTRY_TOOL TEMPLATE)
  if(NOT ${required})
    message(FATAL_ERROR "make_packages.cmake: -D${required}=... is required")
  endif()
endforeach()
if(ARCH STREQUAL "x64")
  set(PROGRAM_FILES ProgramFiles64Folder)
  set(win64 yes)
elseif(ARCH STREQUAL "x86")
  set(PROGRAM_FILES ProgramFilesFolder)
  set(win64 no)
else()
  message(FATAL_ERROR "make_packages.cmake: ARCH is x64 or x86, not ${ARCH}")
endif()

set(name "orvalink-${VERSION}-${ARCH}")
set(stage "${WORK_DIR}/${name}")
set(msi "${OUT_DIR}/${name}.msi")
set(zip "${OUT_DIR}/${name}.zip")
file(REMOVE_RECURSE "${WORK_DIR}")
file(REMOVE "${msi}" "${zip}")
file(MAKE_DIRECTORY "${WORK_DIR}" "${OUT_DIR}")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${stage}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed (exit ${result})")
endif()
if(NOT EXISTS "${stage}/${MODULE}")
  message(FATAL_ERROR "the install of ${BUILD_DIR} holds no ${MODULE}")
endif()

# The zip: the installed folder as it is.
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip "${name}"
  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "could not write ${zip} (exit ${result})")
endif()

# An installer identifier for a path below the install folder: letters,
# digits and underscores after a kind letter, at most 72 characters.
function(installer_id kind relative out)
  string(MAKE_C_IDENTIFIER "${relative}" id)
  set(id "${kind}_${id}")
  string(LENGTH "${id}" length)
  if(length GREATER 72)
    string(MD5 hash "${relative}")
    set(id "${kind}_${hash}")
  endif()
  set(${out} "${id}" PARENT_SCOPE)
endfunction()

function(xml_text text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

installer_id(f "${MODULE}" module_id)
execute_process(COMMAND "${REGISTRY_TOOL}" "${module_id}"
  OUTPUT_VARIABLE registry RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR registry STREQUAL "")
  message(FATAL_ERROR "${REGISTRY_TOOL} failed (exit ${result})")
endif()

set(component_refs "")
# The elements of the folder `relative` (empty: the install folder itself,
# whose Directory element the template holds): a component for the folder,
# one for each file, then its folders.
function(folder_contents relative indent out)
  if(relative STREQUAL "")
    set(path "${stage}")
  else()
    set(path "${stage}/${relative}")
  endif()
  file(GLOB entries LIST_DIRECTORIES true RELATIVE "${path}" "${path}/*")
  list(SORT entries)
  set(files "")
  set(folders "")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${path}/${entry}")
      list(APPEND folders "${entry}")
    else()
      list(APPEND files "${entry}")
    endif()
  endforeach()
  if(relative STREQUAL "")
    set(prefix "")
  else()
    set(prefix "${relative}/")
  endif()
  set(xml "")
  set(refs "${component_refs}")
  # The folder itself: made at install, removed at uninstall once what is
  # in it has gone.
  installer_id(r "${relative}" remove_id)
  installer_id(c "${relative}/" component_id)
  string(UUID guid NAMESPACE "${COMPONENT_NAMESPACE}" NAME "${ARCH}/${relative}/" TYPE SHA1 UPPER)
  string(APPEND xml "${indent}<Component Id=\"${component_id}\" Guid=\"${guid}\" Win64=\"${win64}\">\n")
  string(APPEND xml "${indent}  <CreateFolder/>\n")
  string(APPEND xml "${indent}  <RemoveFolder Id=\"${remove_id}\" On=\"uninstall\"/>\n")
  string(APPEND xml "${indent}</Component>\n")
  string(APPEND refs "      <ComponentRef Id=\"${component_id}\"/>\n")
  foreach(file IN LISTS files)
    set(file_path "${prefix}${file}")
    installer_id(c "${file_path}" component_id)
    installer_id(f "${file_path}" file_id)
    string(UUID guid NAMESPACE "${COMPONENT_NAMESPACE}" NAME "${ARCH}/${file_path}" TYPE SHA1 UPPER)
    xml_text("${file}" file_name)
    # wixl takes sources relative to the folder it runs in.
    xml_text("${name}/${file_path}" source)
    string(APPEND xml "${indent}<Component Id=\"${component_id}\" Guid=\"${guid}\" Win64=\"${win64}\">\n")
    string(APPEND xml "${indent}  <File Id=\"${file_id}\" Name=\"${file_name}\" Source=\"${source}\" KeyPath=\"yes\"/>\n")
    if(file_path STREQUAL MODULE)
      string(REPLACE "\n<" "\n${indent}  <" lines "\n${registry}")
      string(STRIP "${lines}" lines)
      string(APPEND xml "${indent}  ${lines}\n")
    endif()
    string(APPEND xml "${indent}</Component>\n")
    string(APPEND refs "      <ComponentRef Id=\"${component_id}\"/>\n")
  endforeach()
  foreach(folder IN LISTS folders)
    set(folder_path "${prefix}${folder}")
    installer_id(d "${folder_path}" folder_id)
    xml_text("${folder}" folder_name)
    set(component_refs "${refs}")
    folder_contents("${folder_path}" "${indent}  " inner)
    set(refs "${component_refs}")
    string(APPEND xml "${indent}<Directory Id=\"${folder_id}\" Name=\"${folder_name}\">\n")
    string(APPEND xml "${inner}${indent}</Directory>\n")
  endforeach()
  set(component_refs "${refs}" PARENT_SCOPE)
  set(${out} "${xml}" PARENT_SCOPE)
endfunction()

folder_contents("" "          " DIRECTORIES)
string(STRIP "${component_refs}" COMPONENT_REFS)
set(COMPONENT_REFS "      ${COMPONENT_REFS}")
string(REGEX REPLACE "\n$" "" DIRECTORIES "${DIRECTORIES}")
set(wxs "${WORK_DIR}/${name}.wxs")
configure_file("${TEMPLATE}" "${wxs}" @ONLY)
execute_process(COMMAND "${WIXL}" -a "${ARCH}" -o "${msi}" "${wxs}"
  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT EXISTS "${msi}")
  message(FATAL_ERROR "wixl could not build ${msi} (exit ${result}):\n${errors}")
endif()
message(STATUS "Windows packages: ${msi}, ${zip}")
