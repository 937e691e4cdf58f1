# The version resource Windows shows for a program (file properties, "Apps & features", the
# signing dialogs): file and product version are the launcher's version, VEXMOR_LAUNCHER_VERSION
# (cmake/LauncherVersion.cmake).

set(VEXMOR_COMPANY_NAME "Vexmor" CACHE STRING "Company name in the Windows programs' version resource and the installer")

# vexmor_version_resource(TARGET DESCRIPTION): TARGET carries a version resource with DESCRIPTION.
function(vexmor_version_resource target description)
  get_target_property(name ${target} OUTPUT_NAME)
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
  endif()
  # Quotes are doubled inside the resource compiler's strings.
  string(REPLACE "\"" "\"\"" company "${VEXMOR_COMPANY_NAME}")
  string(REPLACE "\"" "\"\"" description "${description}")
  set(file_name ${name}${suffix})
  set(version ${VEXMOR_LAUNCHER_VERSION})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/version.rc.in ${script} @ONLY)
  target_sources(${target} PRIVATE ${script})
endfunction()
